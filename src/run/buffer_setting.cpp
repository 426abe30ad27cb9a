/*
 * Turns the typed megabyte text into a byte count or a refusal, checking the range before
 * multiplying.
 */
#include "run/buffer_setting.h"

#include "support/text_to_int.h"

namespace partiva {

std::optional<int32_t> MaxBufferSizeFromText(std::string_view mb_text, int32_t current_bytes) {
  int32_t mb = StrToIntDef(mb_text, current_bytes / kBytesPerMb);
  if (mb < 1 || mb > kMaxBufferMb) return std::nullopt;
  // 2047 MB gives 2146435072, which still fits int32_t; 2048 would overflow it.
  return mb * kBytesPerMb;
}

std::string BufferSizeError(std::string_view mb_text) {
  return "Invalid buffer size \"" + std::string(mb_text) + "\": enter a whole number of MB from 1 to " +
         std::to_string(kMaxBufferMb) + ".";
}

}  // namespace partiva
