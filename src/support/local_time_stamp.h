// The time stamp of a log line, the same in the window and on the terminal:
// the local date and time in the C library's locale forms ("%x %X"), which
// follow LC_TIME once the program has called setlocale(LC_TIME, "").
#pragma once

#include <ctime>
#include <string>

namespace partiva {

std::string LocalTimeStamp(std::time_t when);
std::string LocalTimeStamp();

}  // namespace partiva
