// The header at the start of every recovery piece: the set it belongs to,
// the code's figures, and the CRC-32 of every stripe of every piece of the
// set, data and recovery, so that any one recovery piece can check the
// whole set. The byte layout is written down in docs/recovery-format.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/recovery_layout.h"

namespace partiva {

inline constexpr char kRecoveryMagic[8] = {'P', 'T', 'V', 'R', 'E', 'C', 'O', 'V'};
inline constexpr uint32_t kRecoveryFormatVersion = 1;

struct RecoveryHeader {
  RecoveryLayout layout;
  uint32_t source_crc = 0;  // the CRC-32 of the original file
  std::string set_name;     // the original file's name, the pieces' stem
  int64_t own_index = 0;    // this recovery piece's place in the set (0-based)
  uint32_t matrix_kind = 0;
  // Stripe CRCs, layout.StripeCount() for each piece: the data pieces in
  // order, then the recovery pieces in order.
  std::vector<uint32_t> stripe_crcs;
  int64_t length = 0;  // bytes before the recovery data, padding included

  uint32_t DataStripeCrc(int64_t data_index, int64_t stripe) const;
  uint32_t RecoveryStripeCrc(int64_t recovery_index, int64_t stripe) const;
  // Whether other describes the same set with the same stripes.
  bool SameSetAs(const RecoveryHeader& other) const;
};

// The header's length for a set of this layout and name: a multiple of 4096
// bytes, so the recovery data starts on a page.
int64_t RecoveryHeaderLength(const RecoveryLayout& layout, const std::string& set_name);

// The header's bytes, header.length of them (padding included).
std::vector<uint8_t> EncodeRecoveryHeader(const RecoveryHeader& header);

// What the set's lists say of the original, as far as they say it. A
// header that differs from them was made for another split, and is refused
// from its fixed fields, before its name or table is read.
struct HeaderExpectation {
  std::optional<int64_t> original_size;  // the manifest's
  std::optional<int64_t> piece_size;     // the manifest's
  std::optional<uint32_t> source_crc;    // the manifest's
  std::optional<std::string> set_name;   // the manifest's original file name
  std::optional<int64_t> data_count;     // the pieces the manifest or SFV lists
};

// The header at the start of a file, or why there is none that can be
// trusted: not a recovery piece, another format version or code, a figure
// beyond what any split of this program makes or that does not fit the
// file's length, a header CRC that does not match, stripe CRCs that do not
// make its Source CRC32. Every figure is checked before anything is
// allocated or read beyond the fixed fields, so a refused header costs no
// more than those. other_split: a whole header that the lists contradict.
struct RecoveryHeaderRead {
  std::optional<RecoveryHeader> header;
  std::string problem;
  bool other_split = false;
};

// bytes: the start of a file that is bytes.size() long. Never throws.
RecoveryHeaderRead ParseRecoveryHeader(std::string_view bytes, const HeaderExpectation& expected = {});

// The same for the file at path. Never throws.
RecoveryHeaderRead ReadRecoveryHeader(const std::string& path, const HeaderExpectation& expected = {});

}  // namespace partiva
