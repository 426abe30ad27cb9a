#include "support/shown_text.h"

#include <cstdio>

namespace partiva {
namespace {

// The length of the control character at text[i] (1, or 2 for a C1
// control in UTF-8), or 0 when there is none.
size_t ControlLength(std::string_view text, size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

std::string EscapeOf(unsigned char code) {
  switch (code) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      return hex;
    }
  }
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = ControlLength(text, i);
    if (length == 0) {
      shown += text[i++];
      continue;
    }
    // A C1 control is shown by its code point, U+0080 to U+009F.
    shown += EscapeOf(length == 1 ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(text[i + 1]));
    i += length;
  }
  return shown;
}

bool HasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (ControlLength(text, i) != 0) return true;
  }
  return false;
}

}  // namespace partiva
