// The piece size argument on any text: nothing, one of the Split page's
// preset sizes, or the whole number before the unit times the unit's
// binary multiple.
#include <algorithm>

#include "cli/number_argument.h"
#include "cli/size_argument.h"
#include "fuzz_target.h"
#include "split/split_presets.h"

namespace {

bool IsPresetSize(int64_t bytes) {
  return std::any_of(partiva::SplitSizePresets.begin(), partiva::SplitSizePresets.end(),
                     [bytes](const partiva::SplitSizePreset& preset) { return preset.bytes == bytes; });
}

// The multiple the unit's first letter stands for; 1 for no unit or "B".
int64_t Multiple(std::string_view unit) {
  const char letter = unit.empty() ? 'B' : static_cast<char>(unit[0] & ~0x20);
  return letter == 'K' ? int64_t{1} << 10 : letter == 'M' ? int64_t{1} << 20 : letter == 'G' ? int64_t{1} << 30 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = partiva::fuzz::AsText(data, size);
  const std::optional<int64_t> value = partiva::cli::ParseSizeArgument(text);
  if (!value || IsPresetSize(*value)) return 0;
  const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  const std::optional<int64_t> number = partiva::cli::ParseWholeNumber(text.substr(0, digits));
  FUZZ_CHECK(number.has_value());
  FUZZ_CHECK(*value / Multiple(text.substr(digits)) == *number && *value % Multiple(text.substr(digits)) == 0);
  return 0;
}
