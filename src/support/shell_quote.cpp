/*
 * Quotes words for a shell by wrapping them in single quotes, where only the quote itself needs
 * care. The log form cuts the word at control characters and passes the stretches between them to
 * the plain form.
 */
#include "support/shell_quote.h"

#include <cstdio>

namespace partiva {

std::string ShellQuoted(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ShellQuotedForLog(std::string_view word) {
  std::string quoted;
  size_t run_start = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    const bool c1 = byte == 0xC2 && i + 1 < word.size() && static_cast<unsigned char>(word[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(word[i + 1]) <= 0x9F;
    if (byte >= 0x20 && byte != 0x7F && !c1) continue;
    char escaped[16];
    if (c1) {
      std::snprintf(escaped, sizeof escaped, "$'\\x%02X\\x%02X'", byte, static_cast<unsigned char>(word[i + 1]));
    } else {
      std::snprintf(escaped, sizeof escaped, "$'\\x%02X'", byte);
    }
    // The stretch before the control character may be empty and then gives ''. A line feed between
    // a and b gives 'a'$'\x0A''b'.
    quoted += ShellQuoted(word.substr(run_start, i - run_start)) + escaped;
    if (c1) ++i;
    run_start = i + 1;
  }
  return quoted + ShellQuoted(word.substr(run_start));
}

}  // namespace partiva
