// The error that every failed file operation raises: its message names the
// file and the system's reason.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace partiva {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<what> '<path>': <strerror(error_number)>", for example
// "cannot open 'a.bin' for reading: No such file or directory".
[[noreturn]] void ThrowFileError(std::string_view what, std::string_view path, int error_number);

// "<what> '<path>': <reason>", for a reason the system has no number for.
[[noreturn]] void ThrowFileError(std::string_view what, std::string_view path, std::string_view reason);

}  // namespace partiva
