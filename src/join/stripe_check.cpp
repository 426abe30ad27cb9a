#include "join/stripe_check.h"

#include <algorithm>
#include <utility>

#include "support/crc32.h"

namespace partiva {

BlockCheck StripeCheck(StripeRule rule) {
  return [rule = std::move(rule)](const uint8_t* data, int64_t count, int64_t offset) {
    // Bytes that are not one whole stripe cannot be held against a stripe's CRC.
    const bool whole_stripe = offset % rule.stripe_size == 0 && offset < rule.piece_size &&
                              count == std::min(rule.stripe_size, rule.piece_size - offset);
    if (!whole_stripe || CrcOfBlock(data, static_cast<size_t>(count)) != rule.crc(offset / rule.stripe_size)) {
      rule.refuse(offset, count);
    }
  };
}

}  // namespace partiva
