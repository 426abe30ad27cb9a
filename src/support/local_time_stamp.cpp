/*
 * Formats a given time, or the current one, as local date and time.
 */
#include "support/local_time_stamp.h"

namespace partiva {

std::string LocalTimeStamp(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[128];
  // strftime gives 0 when the text does not fit, which yields an empty stamp.
  size_t length = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, length);
}

std::string LocalTimeStamp() { return LocalTimeStamp(std::time(nullptr)); }

}  // namespace partiva
