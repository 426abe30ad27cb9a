// The lenient number rule on any text, against the C library's conversions
// of the same text where the rule says they agree.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "support/text_to_int.h"

namespace {

// Strips only spaces and tabs. A leading newline, which strtoll would also skip, stays and makes
// IsDecimal false.
std::string WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return std::string(text);
}

bool IsDecimal(const std::string& text) {
  // Starting at 1 for empty text as well makes the size test below reject both "" and a lone "+".
  const size_t digits = text.empty() || text[0] == '+' || text[0] == '-' ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = partiva::fuzz::AsText(data, size);
  const std::optional<int32_t> value = partiva::TextToInt(text);
  FUZZ_CHECK(partiva::StrToIntDef(text, -7) == value.value_or(-7));
  const std::string digits = WithoutLeadingBlanks(text);
  if (IsDecimal(digits)) {
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would make fits false.
    errno = 0;
    const long long expected = std::strtoll(digits.c_str(), nullptr, 10);
    // 2147483648 converts without an error but exceeds INT32_MAX, so TextToInt must give no value.
    const bool fits = errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX;
    FUZZ_CHECK(value.has_value() == fits);
    FUZZ_CHECK(!fits || *value == expected);
  }
  return 0;
}
