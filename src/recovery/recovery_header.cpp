#include "recovery/recovery_header.h"

#include <algorithm>
#include <cstring>

#include "recovery/recovery_code.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

constexpr int64_t kFixedPart = 76;  // the fields before the set's name
constexpr int64_t kPage = 4096;
// A header that claims more than this is no header of ours: 65536 stripes
// of 10,000 pieces.
constexpr int64_t kLargestHeader = int64_t{4} << 30;
// Far beyond any set a folder can hold, and small enough that no figure of
// the table overflows.
constexpr int64_t kMostDataPieces = int64_t{1} << 24;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU64(std::vector<uint8_t>& out, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}
uint64_t GetU64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

int64_t TableEntries(const RecoveryLayout& layout) {
  return layout.StripeCount() * (layout.data_count + layout.TotalRecoveryPieces());
}

// Bytes up to and including the header's own CRC.
int64_t UsedLength(const RecoveryLayout& layout, const std::string& set_name) {
  return kFixedPart + static_cast<int64_t>(set_name.size()) + 4 * TableEntries(layout) + 4;
}

uint32_t Crc(const uint8_t* data, size_t length) { return FinishCrc(UpdateCrcBlock(data, length, kCrcStart)); }

// Figures no split of ours writes, or that would make the table absurd.
bool LayoutMakesASet(const RecoveryLayout& layout) {
  if (layout.original_size <= 0 || layout.piece_size <= 0 || layout.stripe_size <= 0) return false;
  if (layout.recovery_count < 1 || layout.recovery_count > kMaxRecoveryPieces) return false;
  if (layout.stripe_size != ChooseStripeSize(layout.piece_size)) return false;
  const int64_t pieces = (layout.original_size - 1) / layout.piece_size + 1;
  return layout.data_count == pieces && pieces <= kMostDataPieces;
}

}  // namespace

uint32_t RecoveryHeader::DataStripeCrc(int64_t data_index, int64_t stripe) const {
  return stripe_crcs[static_cast<size_t>(data_index * layout.StripeCount() + stripe)];
}

uint32_t RecoveryHeader::RecoveryStripeCrc(int64_t recovery_index, int64_t stripe) const {
  return DataStripeCrc(layout.data_count + recovery_index, stripe);
}

bool RecoveryHeader::SameSetAs(const RecoveryHeader& other) const {
  const RecoveryLayout& a = layout;
  const RecoveryLayout& b = other.layout;
  return a.original_size == b.original_size && a.piece_size == b.piece_size && a.stripe_size == b.stripe_size &&
         a.data_count == b.data_count && a.recovery_count == b.recovery_count && source_crc == other.source_crc &&
         set_name == other.set_name && matrix_kind == other.matrix_kind && stripe_crcs == other.stripe_crcs;
}

int64_t RecoveryHeaderLength(const RecoveryLayout& layout, const std::string& set_name) {
  return (UsedLength(layout, set_name) + kPage - 1) / kPage * kPage;
}

std::vector<uint8_t> EncodeRecoveryHeader(const RecoveryHeader& header) {
  const RecoveryLayout& layout = header.layout;
  std::vector<uint8_t> out(static_cast<size_t>(RecoveryHeaderLength(layout, header.set_name)), 0);
  std::memcpy(out.data(), kRecoveryMagic, sizeof kRecoveryMagic);
  PutU32(out, 8, kRecoveryFormatVersion);
  PutU32(out, 12, static_cast<uint32_t>(out.size() / kPage));
  PutU64(out, 16, static_cast<uint64_t>(layout.original_size));
  PutU32(out, 24, header.source_crc);
  PutU32(out, 28, header.matrix_kind);
  PutU64(out, 32, static_cast<uint64_t>(layout.piece_size));
  PutU64(out, 40, static_cast<uint64_t>(layout.stripe_size));
  PutU64(out, 48, static_cast<uint64_t>(layout.data_count));
  PutU32(out, 56, static_cast<uint32_t>(layout.recovery_count));
  PutU32(out, 60, static_cast<uint32_t>(header.own_index));
  PutU64(out, 64, static_cast<uint64_t>(layout.StripeCount()));
  PutU32(out, 72, static_cast<uint32_t>(header.set_name.size()));
  std::memcpy(out.data() + kFixedPart, header.set_name.data(), header.set_name.size());
  size_t at = static_cast<size_t>(kFixedPart) + header.set_name.size();
  for (uint32_t crc : header.stripe_crcs) {
    PutU32(out, at, crc);
    at += 4;
  }
  PutU32(out, at, Crc(out.data(), at));
  return out;
}

RecoveryHeaderRead ReadRecoveryHeader(const std::string& path) {
  try {
    RawFile file = RawFile::OpenForReading(path);
    const int64_t file_length = file.Length();
    uint8_t fixed[kFixedPart] = {};
    if (file.ReadAt(fixed, kFixedPart, 0) < kFixedPart || std::memcmp(fixed, kRecoveryMagic, 8) != 0) {
      return {std::nullopt, "it is not a recovery piece"};
    }
    if (GetU32(fixed + 8) != kRecoveryFormatVersion) {
      return {std::nullopt, "its format version " + std::to_string(GetU32(fixed + 8)) + " is not one this program reads"};
    }
    RecoveryHeader header;
    RecoveryLayout& layout = header.layout;
    header.length = int64_t{GetU32(fixed + 12)} * kPage;
    layout.original_size = static_cast<int64_t>(GetU64(fixed + 16) & 0x7fffffffffffffffULL);
    header.source_crc = GetU32(fixed + 24);
    header.matrix_kind = GetU32(fixed + 28);
    layout.piece_size = static_cast<int64_t>(GetU64(fixed + 32) & 0x7fffffffffffffffULL);
    layout.stripe_size = static_cast<int64_t>(GetU64(fixed + 40) & 0x7fffffffffffffffULL);
    layout.data_count = static_cast<int64_t>(GetU64(fixed + 48) & 0x7fffffffffffffffULL);
    layout.recovery_count = static_cast<int32_t>(std::min<uint32_t>(GetU32(fixed + 56), 1u << 30));
    header.own_index = GetU32(fixed + 60);
    const uint64_t stripe_count = GetU64(fixed + 64);
    const uint32_t name_length = GetU32(fixed + 72);
    const std::string damaged = "its header is damaged";
    // The header's own CRC first: any figure in a damaged header may be wrong.
    const int64_t tables = layout.recovery_count < 1 || layout.recovery_count > kMaxRecoveryPieces ||
                                   layout.data_count < 1 || layout.data_count > kMostDataPieces ||
                                   stripe_count > 65536
                               ? -1
                               : static_cast<int64_t>(stripe_count) * (layout.data_count + layout.TotalRecoveryPieces());
    const int64_t used = kFixedPart + name_length + 4 * tables + 4;
    if (tables < 0 || name_length > 4096 || header.length > kLargestHeader || used > header.length ||
        header.length > file_length) {
      return {std::nullopt, damaged};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(used));
    if (file.ReadAt(bytes.data(), used, 0) < used) return {std::nullopt, damaged};
    if (Crc(bytes.data(), static_cast<size_t>(used - 4)) != GetU32(bytes.data() + used - 4)) {
      return {std::nullopt, damaged};
    }
    if (!LayoutMakesASet(layout) || stripe_count != static_cast<uint64_t>(layout.StripeCount()) ||
        header.own_index >= layout.TotalRecoveryPieces()) {
      return {std::nullopt, "its header describes no set this program writes"};
    }
    if (header.matrix_kind != kCauchyMatrix) return {std::nullopt, "its code is not one this program reads"};
    header.set_name.assign(reinterpret_cast<const char*>(bytes.data() + kFixedPart), name_length);
    header.stripe_crcs.resize(static_cast<size_t>(TableEntries(layout)));
    const uint8_t* table = bytes.data() + kFixedPart + name_length;
    for (size_t i = 0; i < header.stripe_crcs.size(); ++i) header.stripe_crcs[i] = GetU32(table + 4 * i);
    return {std::move(header), ""};
  } catch (const FileError& error) {
    return {std::nullopt, error.what()};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, "its header is too large to read"};
  }
}

}  // namespace partiva
