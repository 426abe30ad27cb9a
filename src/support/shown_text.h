// Text from outside (file names, lines of a listing) as the log and the
// terminal show it: a control character in a name must not move the cursor,
// retitle the terminal or clear the screen, nor split one log line in two.
#pragma once

#include <string>
#include <string_view>

namespace partiva {

// text with every control character written as an escape: "\n", "\r", "\t"
// and "\xHH" for the other C0 controls, DEL and the C1 controls (U+0080 to
// U+009F, two bytes in UTF-8). Everything else, backslashes included, stays.
std::string EscapeControlCharacters(std::string_view text);

// Whether text holds a character that EscapeControlCharacters would change.
bool HasControlCharacters(std::string_view text);

}  // namespace partiva
