#include "run/read_back_proof.h"

#include "support/crc_combine.h"

namespace partiva {

uint32_t CrcOfSpans(const std::vector<ReadBackProof>& spans) {
  uint32_t crc = 0;  // the CRC-32 of no bytes, the start of a combination
  for (const ReadBackProof& span : spans) crc = CombineCrc(crc, span.crc, span.size);
  return crc;
}

}  // namespace partiva
