/*
 * Translates a piece number and a stripe into a file, an offset, a length and a row of the group's
 * code, then reads, checks and rebuilds stripes with that. Rebuild chooses source rows, gets each
 * through ReadGoodStripe, which opens the file on first use and checks it with ReadStripe, and
 * adds it to the outputs. These calls fill the caches of files and codes and share one scratch
 * buffer, so two of them must not run on one store at once. Opened files stay open with the length
 * they had then.
 */
#include "recovery/stripe_store.h"

#include <algorithm>
#include <cstring>

#include "support/crc32.h"
#include "support/file_error.h"

namespace partiva {

// The header must be set, as it is read without a check. Header, folder and paths are copied, so
// pieces need not outlive the store.
StripeStore::StripeStore(const RecoveryPieces& pieces)
    : header_(*pieces.header), folder_(pieces.folder), recovery_paths_(pieces.paths) {}

// Recovery pieces are numbered group after group. With 10 data pieces and 2 recovery pieces per
// group, piece 13 is the recovery piece at 3, and 3 / 2 puts it in group 1.
int64_t StripeStore::GroupOf(int64_t piece) const {
  const RecoveryLayout& layout = Layout();
  return IsRecovery(piece) ? (piece - layout.data_count) / layout.recovery_count : layout.GroupOfData(piece);
}

std::string StripeStore::PathOf(int64_t piece) const {
  if (!IsRecovery(piece)) return folder_ + DataPieceName(header_.set_name, piece);
  return recovery_paths_[static_cast<size_t>(piece - Layout().data_count)];
}

std::string StripeStore::NameOf(int64_t piece) const {
  if (!IsRecovery(piece)) return DataPieceName(header_.set_name, piece);
  return RecoveryPieceName(header_.set_name, piece - Layout().data_count);
}

// Reads the digits after the stem, then writes the name anew from the number and compares, which
// rejects any other spelling of the same number.
std::optional<int64_t> StripeStore::DataPieceOf(const std::string& name) const {
  const std::string prefix = header_.set_name + ".";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  int64_t number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    // Testing the number before it grows by another digit ends a long run of digits early, so it
    // cannot overflow.
    if (name[i] < '0' || name[i] > '9' || number > Layout().data_count) return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  // "a.03" is no name the split gives: the number must be written as it writes it.
  if (number < 1 || number > Layout().data_count || DataPieceName(header_.set_name, number - 1) != name) {
    return std::nullopt;
  }
  return number - 1;
}

int64_t StripeStore::ExpectedFileLength(int64_t piece) const {
  if (!IsRecovery(piece)) return Layout().DataPieceLength(piece);
  // A recovery file holds its header and then one column, whose length depends on the group.
  return header_.length + Layout().ColumnLength(GroupOf(piece));
}

int64_t StripeStore::StripeLength(int64_t piece, int64_t stripe) const {
  const RecoveryLayout& layout = Layout();
  const int64_t data_length = IsRecovery(piece) ? layout.ColumnLength(GroupOf(piece)) : layout.DataPieceLength(piece);
  return layout.StripeLengthIn(data_length, stripe);
}

int64_t StripeStore::StripeOffset(int64_t piece, int64_t stripe) const {
  // In a recovery file the stripes begin after the header, so stripe 0 lies at header_.length.
  return (IsRecovery(piece) ? header_.length : 0) + stripe * Layout().stripe_size;
}

int64_t StripeStore::CodeLength(int64_t group, int64_t stripe) const {
  return Layout().StripeLengthIn(Layout().ColumnLength(group), stripe);
}

// Recovery rows follow the group's own data rows. Piece 13 from the example at GroupOf, in a group
// of 5 data pieces, gets row 5 + 3 % 2 = 6.
int StripeStore::Row(int64_t piece) const {
  const RecoveryLayout& layout = Layout();
  const int64_t group = GroupOf(piece);
  if (!IsRecovery(piece)) return static_cast<int>(piece - layout.FirstDataOf(group));
  return static_cast<int>(layout.DataCountOf(group) + (piece - layout.data_count) % layout.recovery_count);
}

// The inverse of Row within one group; both must keep the same order, since the code knows pieces
// only by row.
int64_t StripeStore::PieceOfRow(int64_t group, int row) const {
  const RecoveryLayout& layout = Layout();
  const int64_t width = layout.DataCountOf(group);
  if (row < width) return layout.FirstDataOf(group) + row;
  return layout.data_count + layout.RecoveryIndex(group, static_cast<int32_t>(row - width));
}

uint32_t StripeStore::ExpectedCrc(int64_t piece, int64_t stripe) const {
  if (!IsRecovery(piece)) return header_.DataStripeCrc(piece, stripe);
  return header_.RecoveryStripeCrc(piece - Layout().data_count, stripe);
}

std::vector<int64_t> StripeStore::GroupPieces(int64_t group) const {
  const RecoveryLayout& layout = Layout();
  const int rows = static_cast<int>(layout.DataCountOf(group) + layout.recovery_count);
  std::vector<int64_t> pieces;
  for (int row = 0; row < rows; ++row) pieces.push_back(PieceOfRow(group, row));
  return pieces;
}

// Groups with the same number of data pieces share one code, built on first use. The reference
// stays valid when other widths are added, because a std::map does not move its entries.
const RecoveryCode& StripeStore::CodeOf(int64_t group) {
  const int64_t width = Layout().DataCountOf(group);
  auto found = codes_.find(width);
  if (found == codes_.end()) {
    found = codes_.emplace(width, RecoveryCode(static_cast<int>(width), Layout().recovery_count)).first;
  }
  return found->second;
}

// Null when the piece cannot be opened. That outcome is stored as well, so a file that appears
// later is not noticed by this store.
StripeStore::OpenPiece* StripeStore::Open(int64_t piece) {
  auto found = files_.find(piece);
  if (found == files_.end()) {
    std::optional<OpenPiece> open;
    const std::string path = PathOf(piece);
    try {
      if (!path.empty()) {
        // The entry exists before the file is opened, so a throw leaves it half filled; the reset
        // in the handler turns it back into nothing.
        open.emplace();
        open->file = RawFile::OpenForReading(path);
        open->length = open->file.Length();
      }
    } catch (const FileError&) {
      open.reset();  // missing or unreadable: every stripe of it is bad
    }
    found = files_.emplace(piece, std::move(open)).first;
  }
  return found->second ? &*found->second : nullptr;
}

StripeRead StripeStore::ReadStripe(int64_t piece, int64_t stripe, RawFile& file, int64_t file_length,
                                   uint8_t* buffer) const {
  const int64_t length = StripeLength(piece, stripe);
  const int64_t code_length = CodeLength(GroupOf(piece), stripe);
  // The code works on stripes of equal length, so a shorter piece counts as if zeros followed it:
  // with 600 bytes of its own and a code length of 1000, bytes 600 to 999 are cleared. It is done
  // before the read, so it holds even when the read throws.
  std::memset(buffer + length, 0, static_cast<size_t>(code_length - length));
  const int64_t offset = StripeOffset(piece, stripe);
  // A piece that has no bytes in this stripe is not read at all and still counts as whole.
  const int64_t got = length == 0 ? 0 : file.ReadAt(buffer, length, offset);
  StripeRead read;
  read.whole = got == length;
  read.crc = CrcOfBlock(buffer, static_cast<size_t>(got));
  const int64_t expected_length = ExpectedFileLength(piece);
  // With stripes of 100 bytes and a piece of 250, stripe 2 ends the piece (200 + 100 >= 250) and
  // stripe 1 does not. Extra bytes at the end of the file thus spoil stripe 2 but not the stripes
  // before it.
  const bool ends_piece = offset + Layout().stripe_size >= expected_length;
  read.good = read.whole && read.crc == ExpectedCrc(piece, stripe) && (!ends_piece || file_length == expected_length);
  return read;
}

bool StripeStore::ReadGoodStripe(int64_t piece, int64_t stripe, uint8_t* buffer) {
  OpenPiece* open = Open(piece);
  if (open == nullptr) {
    const int64_t length = StripeLength(piece, stripe);
    // Clears the tail here because ReadStripe, which otherwise does it, is not reached.
    std::memset(buffer + length, 0, static_cast<size_t>(CodeLength(GroupOf(piece), stripe) - length));
    return false;
  }
  try {
    return ReadStripe(piece, stripe, open->file, open->length, buffer).good;
  } catch (const FileError&) {
    return false;
  }
}

// out must match wanted in number and order. Its contents count only when 0 is returned, as a
// failed attempt may leave partial sums there.
int64_t StripeStore::Rebuild(int64_t stripe, const std::vector<int64_t>& wanted, const std::vector<uint8_t*>& out,
                             const std::vector<int64_t>& skip) {
  if (wanted.empty()) return 0;
  const int64_t group = GroupOf(wanted.front());
  const RecoveryCode& code = CodeOf(group);
  const int k = code.DataCount();
  const int64_t length = CodeLength(group, stripe);
  scratch_.resize(static_cast<size_t>(Layout().stripe_size));

  std::vector<int> wanted_rows;
  for (int64_t piece : wanted) wanted_rows.push_back(Row(piece));
  std::vector<bool> usable(static_cast<size_t>(k + code.RecoveryCount()), true);
  for (int row : wanted_rows) usable[row] = false;
  for (int64_t piece : skip) {
    // Row numbers repeat from group to group, so a skipped piece of another group would otherwise
    // bar the wrong row.
    if (GroupOf(piece) == group) usable[Row(piece)] = false;
  }
  // The first k rows not known bad; a row found bad on the way is dropped
  // and the choice made again without it.
  for (;;) {
    std::vector<int> present;
    // Data rows come first, so recovery pieces fill in only for lost ones. With 4 data and 2
    // recovery pieces and row 1 wanted, the choice is 0, 2, 3, 4; if row 2 then reads bad, it
    // becomes 0, 3, 4, 5.
    for (int row = 0; row < static_cast<int>(usable.size()) && static_cast<int>(present.size()) < k; ++row) {
      if (usable[row]) present.push_back(row);
    }
    if (static_cast<int>(present.size()) < k) {
      // If another of those rows fails as well, 3 usable rows are left of the 4 needed, and the
      // result is 1.
      return k - static_cast<int64_t>(std::count(usable.begin(), usable.end(), true));
    }
    const std::optional<std::vector<uint8_t>> tables = code.RebuildTables(present, wanted_rows);
    if (!tables) return k;  // cannot happen with a Cauchy matrix: every choice inverts
    // AddToRebuilt adds each source to what is already in out, so sums from an abandoned choice
    // must be cleared before the next.
    for (uint8_t* stripe_out : out) std::memset(stripe_out, 0, static_cast<size_t>(length));
    bool all_good = true;
    for (int place = 0; place < k && all_good; ++place) {
      if (!ReadGoodStripe(PieceOfRow(group, present[place]), stripe, scratch_.data())) {
        // Every failed round removes one row, so the loop must end, with a full rebuild or with
        // too few rows.
        usable[present[place]] = false;
        all_good = false;
        break;
      }
      code.AddToRebuilt(static_cast<int>(length), *tables, static_cast<int>(out.size()), place, scratch_.data(),
                        out.data());
    }
    if (all_good) return 0;
  }
}

}  // namespace partiva
