#include "support/file_error.h"

#include <cstring>

namespace partiva {

void ThrowFileError(std::string_view what, std::string_view path, int error_number) {
  std::string message(what);
  message += " '";
  message += path;
  message += "': ";
  message += std::strerror(error_number);
  throw FileError(message);
}

}  // namespace partiva
