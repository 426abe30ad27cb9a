/*
 * Turns a size argument into bytes. The preset labels are tried first, then a whole number with an
 * optional unit in powers of 1024; both ways ignore the case of ASCII letters.
 */
#include "cli/size_argument.h"

#include <string>

#include "cli/number_argument.h"
#include "split/split_presets.h"

namespace partiva::cli {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = Upper(c);
  return result;
}

std::string WithoutSpaces(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != ' ') result += c;
  }
  return result;
}

std::optional<int64_t> PresetBytes(std::string_view text) {
  const std::string wanted = UpperCase(text);
  for (const SplitSizePreset& preset : SplitSizePresets) {
    const std::string label = UpperCase(preset.label);
    // A label matches as written or with its spaces left out; spaces in the user's text are not
    // removed.
    if (wanted == label || wanted == WithoutSpaces(label)) return preset.bytes;
  }
  return std::nullopt;
}

// The multiple that a unit stands for, or 0 for no unit.
int64_t UnitMultiple(std::string_view unit) {
  const std::string u = UpperCase(unit);
  if (u.empty() || u == "B") return 1;
  const int shift = u[0] == 'K' ? 10 : u[0] == 'M' ? 20 : u[0] == 'G' ? 30 : 0;
  if (shift == 0) return 0;
  const std::string_view rest = std::string_view(u).substr(1);
  // K, KB and KiB all give 1 << 10 = 1024; any other tail, as in "KX", gives 0.
  return rest.empty() || rest == "B" || rest == "IB" ? int64_t{1} << shift : 0;
}

}  // namespace

std::optional<int64_t> ParseSizeArgument(std::string_view text) {
  if (auto preset = PresetBytes(text)) return preset;
  const size_t digits = text.find_first_not_of("0123456789");
  std::optional<int64_t> number = ParseWholeNumber(text.substr(0, digits));
  if (!number) return std::nullopt;
  // A blank before the unit counts as part of it, so "7 MB" gets this far only when no preset
  // matched, and is refused.
  const int64_t multiple = UnitMultiple(digits == std::string_view::npos ? "" : text.substr(digits));
  // Dividing the limit keeps the test itself from overflowing: with G, 8589934591 passes and
  // 8589934592 is refused. The zero test must come first, as it guards the division.
  if (multiple == 0 || *number > INT64_MAX / multiple) return std::nullopt;
  return *number * multiple;
}

}  // namespace partiva::cli
