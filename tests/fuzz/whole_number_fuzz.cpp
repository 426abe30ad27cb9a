// The command line's number rule on any text: a value only for decimal
// digits alone, and then the value that the digits write.
#include <string>

#include "cli/number_argument.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = partiva::fuzz::AsText(data, size);
  const std::optional<int64_t> value = partiva::cli::ParseWholeNumber(text);
  if (!value) return 0;
  FUZZ_CHECK(!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos);
  FUZZ_CHECK(*value >= 0);
  const std::string written = std::to_string(*value);
  const size_t zeros = text.size() - written.size();
  FUZZ_CHECK(text.size() >= written.size() && text.substr(zeros) == written &&
             text.substr(0, zeros).find_first_not_of('0') == std::string_view::npos);
  return 0;
}
