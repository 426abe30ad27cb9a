/*
 * Turns the header of a recovery piece into bytes and back. Reading goes through HeaderReader,
 * which knows its source only as a length and a read function, so bytes in memory and a file on
 * disk meet the same checks. Its Read fills header_ from the fixed fields, has them judged by
 * FixedFieldsProblem and then ListsProblem, and only after that loads the whole header for its
 * CRC, name and table. Writer and reader share the length arithmetic but each spell out the field
 * offsets, so a change to the fields must be made on both sides.
 */
#include "recovery/recovery_header.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "recovery/recovery_code.h"
#include "set/set_limits.h"
#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/file_error.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

constexpr int64_t kFixedPart = 76;  // the fields before the set's name
// The header is padded to a multiple of this, and its length field counts in these units, not in
// bytes.
constexpr int64_t kPage = 4096;
// A file system's longest file name: no set's name is longer.
constexpr uint32_t kLongestName = 255;

// Low byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01. out must
// already reach past at + 3, since nothing is appended.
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

// One CRC for each stripe of each piece, recovery pieces included. Shorter pieces get a full row
// too, which keeps the table rectangular and its index a plain product.
int64_t TableEntries(const RecoveryLayout& layout) {
  return layout.StripeCount() * (layout.data_count + layout.TotalRecoveryPieces());
}

// Bytes up to and including the header's own CRC.
int64_t UsedLength(const RecoveryLayout& layout, int64_t name_length) {
  return kFixedPart + name_length + 4 * TableEntries(layout) + 4;
}

// Rounds up to whole pages. Ten data and two recovery pieces of 1024 stripes with a 5-byte name
// use 76 + 5 + 4 * 12288 + 4 = 49237 bytes, which makes 13 pages or 53248 bytes.
int64_t HeaderLengthFor(const RecoveryLayout& layout, int64_t name_length) {
  return (UsedLength(layout, name_length) + kPage - 1) / kPage * kPage;
}

// Reads a header through read(buffer, count, offset), from a file of
// file_length bytes: the fixed fields first, every figure held against the
// program's limits, the file's length and the lists, and only then the
// name and the table.
class HeaderReader {
 public:
  using ReadAt = std::function<int64_t(uint8_t*, int64_t, int64_t)>;
  // expected is kept by reference and must outlive the reader. read returns the number of bytes it
  // delivered; Read takes a short count as a refusal.
  HeaderReader(const HeaderExpectation& expected, int64_t file_length, ReadAt read)
      : expected_(expected), file_length_(file_length), read_(std::move(read)) {}

  RecoveryHeaderRead Read();

 private:
  std::optional<std::string> FixedFieldsProblem(uint32_t name_length, uint64_t stripe_count) const;
  std::optional<std::string> ListsProblem() const;
  static RecoveryHeaderRead Refused(std::string problem, bool other_split = false) {
    return {std::nullopt, std::move(problem), other_split};
  }

  const HeaderExpectation& expected_;
  int64_t file_length_;
  ReadAt read_;
  RecoveryHeader header_;
};

std::string Claims(const std::string& what) {
  return "its header claims " + what + ": no split of this program makes that";
}

// A reader serves for one call: success moves header_ out into the result.
RecoveryHeaderRead HeaderReader::Read() {
  uint8_t fixed[kFixedPart] = {};
  // The length is tested before the read, and a file too short for the fixed fields gets the same
  // answer as one with another magic.
  if (file_length_ < kFixedPart || read_(fixed, kFixedPart, 0) < kFixedPart ||
      std::memcmp(fixed, kRecoveryMagic, 8) != 0) {
    return Refused("it is not a recovery piece");
  }
  if (GetU32(fixed + 8) != kRecoveryFormatVersion) {
    return Refused("its format version " + std::to_string(GetU32(fixed + 8)) + " is not one this program reads");
  }
  RecoveryLayout& layout = header_.layout;
  // Widened before the multiplication, because a 32-bit product would wrap from 2^20 pages on.
  header_.length = int64_t{GetU32(fixed + 12)} * kPage;
  // Figures above 2^63 are kept out of the signed fields: the limits below
  // refuse them all the same.
  auto figure = [](const uint8_t* at) { return static_cast<int64_t>(std::min<uint64_t>(GetU64(at), INT64_MAX)); };
  layout.original_size = figure(fixed + 16);
  header_.source_crc = GetU32(fixed + 24);
  header_.matrix_kind = GetU32(fixed + 28);
  layout.piece_size = figure(fixed + 32);
  layout.stripe_size = figure(fixed + 40);
  layout.data_count = figure(fixed + 48);
  // Capped at one above the limit before narrowing to a signed field: 0x80000001 would turn
  // negative, but becomes kMaxRecoveryPieces + 1 and is still refused below.
  layout.recovery_count = static_cast<int32_t>(std::min<uint32_t>(GetU32(fixed + 56), kMaxRecoveryPieces + 1));
  header_.own_index = GetU32(fixed + 60);
  const uint64_t stripe_count = GetU64(fixed + 64);
  const uint32_t name_length = GetU32(fixed + 72);
  if (header_.matrix_kind != kCauchyMatrix) return Refused("its code is not one this program reads");
  // The order matters: the lists are compared only with figures that already agree among
  // themselves, so a nonsensical header is not reported as belonging to another split.
  if (auto problem = FixedFieldsProblem(name_length, stripe_count)) return Refused(*problem);
  if (auto problem = ListsProblem()) return Refused(*problem, true);

  // Every figure is now that of a set a split could make, and the header
  // fits its file: what is read now is at most what such a set costs.
  const int64_t used = UsedLength(layout, name_length);
  std::vector<uint8_t> bytes(static_cast<size_t>(header_.length));
  // Starts again at offset 0 because the CRC also covers the fixed fields.
  if (read_(bytes.data(), header_.length, 0) < header_.length) return Refused("its header is damaged");
  // used counts the CRC itself, so the CRC sits at used - 4 and covers the bytes before that.
  if (CrcOfBlock(bytes.data(), static_cast<size_t>(used - 4)) != GetU32(bytes.data() + used - 4)) {
    return Refused("its header is damaged");
  }
  // The header's CRC ends before its zero padding: a byte changed there
  // would pass unseen, and a repair would leave it, if the padding did not
  // have to be zero.
  if (std::any_of(bytes.begin() + used, bytes.end(), [](uint8_t byte) { return byte != 0; })) {
    return Refused("its header is damaged");
  }
  header_.set_name.assign(reinterpret_cast<const char*>(bytes.data() + kFixedPart), name_length);
  // The name can be compared only here, after the CRC has vouched for its bytes; the other
  // expectations were settled from the fixed fields.
  if (expected_.set_name && header_.set_name != *expected_.set_name) {
    return Refused("it was made for a split of '" + header_.set_name + "'", true);
  }
  header_.stripe_crcs.resize(static_cast<size_t>(TableEntries(layout)));
  const uint8_t* table = bytes.data() + kFixedPart + name_length;
  for (size_t i = 0; i < header_.stripe_crcs.size(); ++i) header_.stripe_crcs[i] = GetU32(table + 4 * i);
  // The data pieces' stripes are the original, in order.
  const CrcCombiner whole_stripe(layout.stripe_size);
  // 0 is the CRC-32 of no bytes, the right start for joining stripes from the left.
  uint32_t combined = 0;
  for (int64_t d = 0; d < layout.data_count; ++d) {
    for (int64_t stripe = 0; stripe < layout.StripeCount(); ++stripe) {
      // The last data piece may be short, and its stripe lengths must be the real ones or the
      // combined CRC comes out different. With 2.5 MiB in pieces of 2 MiB, piece 1 has stripes of
      // 0.5 MiB and 0 bytes. Full stripes share the one prepared combiner.
      const int64_t length = layout.StripeLengthIn(layout.DataPieceLength(d), stripe);
      const uint32_t crc = header_.DataStripeCrc(d, stripe);
      combined = length == layout.stripe_size ? whole_stripe.Combine(combined, crc) : CombineCrc(combined, crc, length);
    }
  }
  if (combined != header_.source_crc) return Refused("its stripe checksums do not make its Source CRC32");
  return {std::move(header_), "", false};
}

// The limits of the program's own splits, and the header's and the
// recovery data's length against the file's.
std::optional<std::string> HeaderReader::FixedFieldsProblem(uint32_t name_length, uint64_t stripe_count) const {
  const RecoveryLayout& layout = header_.layout;
  // The checks in this method build on each other: sizes and counts are bounded before they are
  // multiplied, and recovery_count and stripe_size are settled before the layout's methods or the
  // lines below divide by them.
  if (layout.piece_size < 1 || layout.piece_size > kMaxPieceSize) {
    return Claims("pieces of " + std::to_string(layout.piece_size) + " bytes");
  }
  if (layout.data_count < 1 || layout.data_count > kMaxPieceCount) {
    return Claims(std::to_string(layout.data_count) + " data pieces");
  }
  // data_count ≤ 9999 and piece_size < 2^41: no product overflows.
  if (layout.original_size <= (layout.data_count - 1) * layout.piece_size ||
      layout.original_size > layout.data_count * layout.piece_size) {
    return Claims("an original of " + std::to_string(layout.original_size) + " bytes in " +
                  std::to_string(layout.data_count) + " pieces of " + std::to_string(layout.piece_size) + " bytes");
  }
  if (layout.recovery_count < 1 || layout.recovery_count > kMaxRecoveryPieces) {
    return Claims(std::to_string(layout.recovery_count) + " recovery pieces per group");
  }
  // own_index counts from 0, the text from 1.
  if (header_.own_index >= layout.TotalRecoveryPieces()) {
    return Claims("recovery piece " + std::to_string(header_.own_index + 1) + " of " +
                  std::to_string(layout.TotalRecoveryPieces()));
  }
  if (layout.stripe_size != ChooseStripeSize(layout.piece_size)) {
    return Claims("stripes of " + std::to_string(layout.stripe_size) + " bytes in pieces of " +
                  std::to_string(layout.piece_size));
  }
  if (stripe_count != static_cast<uint64_t>(layout.StripeCount())) {
    return Claims(std::to_string(stripe_count) + " stripes per piece");
  }
  if (name_length < 1 || name_length > kLongestName)
    return Claims("a name of " + std::to_string(name_length) + " bytes");
  // The stored length has to equal the computed one, so the header cannot ask for a larger buffer
  // than its own figures need.
  if (header_.length != HeaderLengthFor(layout, name_length)) {
    return Claims("a header of " + std::to_string(header_.length) + " bytes");
  }
  // Recovery pieces are numbered group by group: with 2 per group, own_index 3 falls in group 1.
  // The group matters because the last one may have shorter columns.
  const int64_t group = header_.own_index / layout.recovery_count;
  const int64_t expected_length = header_.length + layout.ColumnLength(group);
  // An exact match, so a file that was cut off or has bytes appended is refused before its table
  // is read.
  if (file_length_ != expected_length) {
    return "its file has " + std::to_string(file_length_) + " bytes where its header gives it " +
           std::to_string(expected_length);
  }
  return std::nullopt;
}

// The figures the set's lists give, as far as they give them.
std::optional<std::string> HeaderReader::ListsProblem() const {
  const RecoveryLayout& layout = header_.layout;
  const HeaderExpectation& lists = expected_;
  // An expectation that is not set passes. The first contradiction found is the one reported.
  if ((lists.original_size && layout.original_size != *lists.original_size) ||
      (lists.piece_size && layout.piece_size != *lists.piece_size)) {
    return "it was made for a split of " + std::to_string(layout.original_size) + " bytes in pieces of " +
           std::to_string(layout.piece_size);
  }
  if (lists.data_count && layout.data_count != *lists.data_count) {
    return "it was made for a split into " + std::to_string(layout.data_count) + " pieces";
  }
  if (lists.source_crc && header_.source_crc != *lists.source_crc) {
    return "it was made for a split of an original with CRC-32 " + CrcToHex(header_.source_crc);
  }
  return std::nullopt;
}

}  // namespace

// The table runs piece by piece: with 4 stripes each, stripe 1 of piece 2 is entry 2 * 4 + 1 = 9.
// Both indexes must be in range.
uint32_t RecoveryHeader::DataStripeCrc(int64_t data_index, int64_t stripe) const {
  return stripe_crcs[static_cast<size_t>(data_index * layout.StripeCount() + stripe)];
}

// Recovery pieces follow the data pieces in the same table, so recovery piece 0 of a set with 3
// data pieces is row 3.
uint32_t RecoveryHeader::RecoveryStripeCrc(int64_t recovery_index, int64_t stripe) const {
  return DataStripeCrc(layout.data_count + recovery_index, stripe);
}

// own_index is left out because it differs between pieces of one set. length is left out too:
// layout and name determine it.
bool RecoveryHeader::SameSetAs(const RecoveryHeader& other) const {
  const RecoveryLayout& a = layout;
  const RecoveryLayout& b = other.layout;
  return a.original_size == b.original_size && a.piece_size == b.piece_size && a.stripe_size == b.stripe_size &&
         a.data_count == b.data_count && a.recovery_count == b.recovery_count && source_crc == other.source_crc &&
         set_name == other.set_name && matrix_kind == other.matrix_kind && stripe_crcs == other.stripe_crcs;
}

int64_t RecoveryHeaderLength(const RecoveryLayout& layout, const std::string& set_name) {
  return HeaderLengthFor(layout, static_cast<int64_t>(set_name.size()));
}

// The length is computed afresh from layout and name; header.length is not consulted. stripe_crcs
// must hold exactly TableEntries(layout) values, since the buffer is sized for that many and the
// reader looks for the CRC right behind them.
std::vector<uint8_t> EncodeRecoveryHeader(const RecoveryHeader& header) {
  const RecoveryLayout& layout = header.layout;
  // Filled with zeros, which leaves the padding as the reader demands it.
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
  // at now stands just past the table, so the CRC covers everything written so far and not itself.
  PutU32(out, at, CrcOfBlock(out.data(), at));
  return out;
}

// bytes.size() is taken as the file's length and checked against header plus recovery data, so the
// header alone is refused.
RecoveryHeaderRead ParseRecoveryHeader(std::string_view bytes, const HeaderExpectation& expected) {
  const int64_t length = static_cast<int64_t>(bytes.size());
  return HeaderReader(expected, length,
                      [&](uint8_t* out, int64_t count, int64_t offset) -> int64_t {
                        // Gives a short count at the end of the bytes, as a file read would.
                        const int64_t got = std::clamp<int64_t>(length - offset, 0, count);
                        std::memcpy(out, bytes.data() + offset, static_cast<size_t>(got));
                        return got;
                      })
      .Read();
}

RecoveryHeaderRead ReadRecoveryHeader(const std::string& path, const HeaderExpectation& expected) {
  try {
    RawFile file = RawFile::OpenForReading(path);
    return HeaderReader(expected, file.Length(),
                        [&](uint8_t* out, int64_t count, int64_t offset) { return file.ReadAt(out, count, offset); })
        .Read();
  } catch (const FileError& error) {
    // A failed open or read becomes the problem text, with other_split left false.
    return {std::nullopt, error.what()};
  }
}

}  // namespace partiva
