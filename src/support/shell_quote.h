// A word as a POSIX shell reads it back unchanged, for a command line that
// the log tells the user to run.
#pragma once

#include <string>
#include <string_view>

namespace partiva {

// 'a b.bin' for a b.bin; a quote inside becomes '\''.
std::string ShellQuoted(std::string_view word);

}  // namespace partiva
