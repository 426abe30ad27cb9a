/*
 * Throws FileError with the text what 'path': reason; the overload taking an errno value turns it
 * into words first and passes them on.
 */
#include "support/file_error.h"

#include <cstring>

namespace partiva {

void ThrowFileError(std::string_view what, std::string_view path, int error_number) {
  ThrowFileError(what, path, std::string_view(std::strerror(error_number)));
}

void ThrowFileError(std::string_view what, std::string_view path, std::string_view reason) {
  std::string message(what);
  message += " '";
  message += path;
  message += "': ";
  message += reason;
  throw FileError(message);
}

}  // namespace partiva
