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

// A write that the file system had no room for (no space, over the quota
// or the file-size limit): the message names the file once and the reason,
// "'a.vol03+04.par2': No space left on device".
class OutOfRoomError : public FileError {
 public:
  using FileError::FileError;
};

// "<what> '<path>': <strerror(error_number)>", for example
// "cannot open 'a.bin' for reading: No such file or directory".
[[noreturn]] void ThrowFileError(std::string_view what, std::string_view path, int error_number);

// "<what> '<path>': <reason>", for a reason the system has no number for.
[[noreturn]] void ThrowFileError(std::string_view what, std::string_view path, std::string_view reason);

}  // namespace partiva
