// A word as a POSIX shell reads it back unchanged, for a command line that
// the log tells the user to run.
#pragma once

#include <string>
#include <string_view>

namespace partiva {

// 'a b.bin' for a b.bin; a quote inside becomes '\''.
std::string ShellQuoted(std::string_view word);

// The same word for a line of the log, which must not carry a control
// character raw: each one (C0, DEL, and C1 in UTF-8) stands between the
// quoted runs as $'\xHH', which bash, zsh and ksh read back as that byte.
std::string ShellQuotedForLog(std::string_view word);

}  // namespace partiva
