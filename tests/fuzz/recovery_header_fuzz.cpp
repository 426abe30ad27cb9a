// The recovery header reader on the start of any file. A header whose own
// CRC does not match is refused before its figures count, so the harness
// first puts the right CRC where the figures in the bytes say it lies: the
// fuzzer's inputs then reach the figures behind that check, as a header
// made on purpose would.
#include <algorithm>
#include <string>

#include "fuzz_target.h"
#include "recovery/recovery_header.h"
#include "support/crc32.h"

namespace {

uint64_t LittleEndian(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// The offset of the header's CRC by the format's rules, or 0 when the table
// that the figures describe does not fit in size bytes.
size_t CrcOffset(const uint8_t* data, size_t size) {
  if (size < 80) return 0;
  const uint64_t data_pieces = LittleEndian(data + 48, 8);
  const uint64_t per_group = LittleEndian(data + 56, 4);
  const uint64_t stripes = LittleEndian(data + 64, 8);
  const uint64_t name = LittleEndian(data + 72, 4);
  if (data_pieces == 0 || per_group == 0 || per_group >= 255) return 0;
  if (data_pieces > size || stripes > size || name > size) return 0;  // so that nothing below overflows
  const uint64_t width = std::min<uint64_t>(data_pieces, 255 - per_group);
  const uint64_t groups = (data_pieces + width - 1) / width;
  const uint64_t used = 76 + name + 4 * stripes * (data_pieces + groups * per_group) + 4;
  return used <= size ? static_cast<size_t>(used - 4) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const size_t at = CrcOffset(data, size)) {
    const uint32_t crc = partiva::FinishCrc(partiva::UpdateCrcBlock(bytes.data(), at, partiva::kCrcStart));
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(crc >> (8 * i));
  }
  const partiva::RecoveryHeaderRead read = partiva::ParseRecoveryHeader(bytes);
  if (!read.header) {
    FUZZ_CHECK(!read.problem.empty());
    return 0;
  }
  const partiva::RecoveryHeader& header = *read.header;
  const partiva::RecoveryLayout& layout = header.layout;
  FUZZ_CHECK(header.length <= static_cast<int64_t>(size));
  FUZZ_CHECK(header.own_index >= 0 && header.own_index < layout.TotalRecoveryPieces());
  FUZZ_CHECK(static_cast<int64_t>(header.stripe_crcs.size()) ==
             layout.StripeCount() * (layout.data_count + layout.TotalRecoveryPieces()));
  // The CRC does not cover the padding: a header is whole only with zeros there.
  const size_t used = CrcOffset(data, size) + 4;
  FUZZ_CHECK(used > 4 && bytes.find_first_not_of('\0', used) >= static_cast<size_t>(header.length));
  return 0;
}
