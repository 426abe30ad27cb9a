/*
 * Reads a set stripe by stripe through StripeStore, notes for each piece which stripes are bad,
 * and turns those notes into a verdict and its wording. ScanSetDamage runs ScanPiece over all
 * pieces with one shared buffer, and its result is indexed by the store's piece numbers.
 * AssessDamage and BadPiecesIn therefore need the same store that was scanned. The text functions
 * read no files; they only word what was found.
 */
#include "recovery/set_damage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/file_error.h"

namespace partiva {
namespace {

// Ascending order matters here, because SetDamage::Bad looks stripes up by binary search.
std::vector<int64_t> AllStripes(const StripeStore& store) {
  std::vector<int64_t> stripes(static_cast<size_t>(store.Layout().StripeCount()));
  for (size_t s = 0; s < stripes.size(); ++s) stripes[s] = static_cast<int64_t>(s);
  return stripes;
}

}  // namespace

// lstat does not follow links, so a link whose target is gone still counts as there. An empty
// path, which the store gives for a recovery piece it may not use, counts as absent without asking
// the system.
bool PieceIsThere(const std::string& path) {
  struct stat info {};
  return !path.empty() && (::lstat(path.c_str(), &info) == 0 || errno != ENOENT);
}

bool SetDamage::Bad(int64_t piece, int64_t stripe) const {
  const PieceScan& scan = pieces[static_cast<size_t>(piece)];
  return std::binary_search(scan.bad_stripes.begin(), scan.bad_stripes.end(), stripe);
}

int64_t SetDamage::BadPieceCount() const {
  return std::count_if(pieces.begin(), pieces.end(), [](const PieceScan& scan) { return scan.Bad(); });
}

std::optional<PieceScan> ScanPiece(const StripeStore& store, int64_t piece, const std::string& path,
                                   const ScanHooks& hooks, std::vector<uint8_t>& buffer) {
  PieceScan scan;
  if (!PieceIsThere(path)) {
    scan.missing = true;
    scan.bad_stripes = AllStripes(store);
    return scan;
  }
  // Declared outside the try block because the stripe loop below goes on reading from it.
  std::optional<RawFile> file;
  int64_t file_length = 0;
  try {
    file = RawFile::OpenForReading(path, store.PathOf(piece).empty() ? path : store.PathOf(piece));
    file_length = file->Length();
    file->DropCachedPages();
  } catch (const FileError& error) {
    // missing stays false here, so AssessDamage counts such a piece as damaged rather than
    // missing, though every stripe of it is bad.
    scan.read_error = error.what();
    scan.bad_stripes = AllStripes(store);
    return scan;
  }
  uint32_t crc = 0;  // of the bytes so far, combined stripe by stripe
  // A file of the wrong length starts as false and so never gets a piece CRC, even when each
  // expected stripe reads in full, as with extra bytes at its end.
  bool read_whole = file_length == store.ExpectedFileLength(piece);
  for (int64_t stripe = 0; stripe < store.Layout().StripeCount(); ++stripe) {
    const int64_t length = store.StripeLength(piece, stripe);
    StripeRead read;
    try {
      read = store.ReadStripe(piece, stripe, *file, file_length, buffer.data());
    } catch (const FileError& error) {
      // Only the first error text is kept. After a throw, read still has its defaults, so the
      // stripe counts as bad and not whole, and the loop goes on to the next stripe.
      if (scan.read_error.empty()) scan.read_error = error.what();
    }
    if (!read.good) scan.bad_stripes.push_back(stripe);
    read_whole = read_whole && read.whole;
    // After a short read this value no longer describes the piece, but read_whole is then false
    // and it is not handed out.
    crc = CombineCrc(crc, read.crc, length);
    hooks.progress(length);
    if (hooks.cancelled()) return std::nullopt;
  }
  file->DropCachedPages();
  // A recovery piece's CRC would need its header too; nothing asks for it.
  if (read_whole && !store.IsRecovery(piece)) scan.crc = crc;
  return scan;
}

std::optional<SetDamage> ScanSetDamage(const StripeStore& store, const ScanHooks& hooks) {
  SetDamage damage;
  std::vector<uint8_t> buffer(static_cast<size_t>(store.Layout().stripe_size));
  for (int64_t piece = 0; piece < store.PieceCount(); ++piece) {
    // A missing piece reads nothing, so its scan would never look at Cancel.
    if (hooks.cancelled()) return std::nullopt;
    std::optional<PieceScan> scan = ScanPiece(store, piece, store.PathOf(piece), hooks, buffer);
    if (!scan) return std::nullopt;
    damage.pieces.push_back(std::move(*scan));
  }
  return damage;
}

// Skips absent pieces just as ScanPiece does, since those report no progress. Pieces that are
// there count with the length the set gives them, not the length of their file.
int64_t BytesToScan(const StripeStore& store) {
  int64_t bytes = 0;
  for (int64_t piece = 0; piece < store.PieceCount(); ++piece) {
    if (!PieceIsThere(store.PathOf(piece))) continue;
    for (int64_t stripe = 0; stripe < store.Layout().StripeCount(); ++stripe)
      bytes += store.StripeLength(piece, stripe);
  }
  return bytes;
}

// The group's recovery pieces are counted along with its data pieces: a bad recovery piece uses up
// one of the allowed losses just as a bad data piece does.
int64_t BadPiecesIn(const StripeStore& store, const SetDamage& damage, int64_t group, int64_t stripe) {
  const std::vector<int64_t> pieces = store.GroupPieces(group);
  return std::count_if(pieces.begin(), pieces.end(), [&](int64_t piece) { return damage.Bad(piece, stripe); });
}

// Both piece counts cover the whole set and are complete before the search for a stripe that
// cannot be rebuilt, which stops at the first one, by group and then by stripe.
DamageAssessment AssessDamage(const StripeStore& store, const SetDamage& damage) {
  DamageAssessment assessment;
  assessment.bad_pieces = damage.BadPieceCount();
  // A recovery piece that was refused reads as missing, but a file is there.
  for (int64_t piece = 0; piece < store.PieceCount(); ++piece) {
    if (damage.pieces[static_cast<size_t>(piece)].missing && !PieceIsThere(store.FolderPathOf(piece))) {
      ++assessment.missing_pieces;
    }
  }
  const RecoveryLayout& layout = store.Layout();
  for (int64_t group = 0; group < layout.GroupCount(); ++group) {
    for (int64_t stripe = 0; stripe < layout.StripeCount(); ++stripe) {
      const int64_t bad = BadPiecesIn(store, damage, group, stripe);
      // With 2 recovery pieces per group, 2 bad pieces in a stripe still pass and a third makes
      // the set unrepairable.
      if (bad > layout.recovery_count) {
        assessment.repairable = false;
        assessment.group = group;
        assessment.stripe = stripe;
        assessment.bad_in_stripe = bad;
        return assessment;
      }
    }
  }
  return assessment;
}

// Groups and stripes are numbered from 0 in the code and from 1 in the text, so stripe 2 reads as
// "stripe 3".
std::string UnrepairableStripeText(const RecoveryLayout& layout, int64_t group, int64_t stripe, int64_t bad) {
  std::string text = "stripe " + std::to_string(stripe + 1);
  if (layout.GroupCount() > 1) text += " of group " + std::to_string(group + 1);
  return text + " has " + std::to_string(bad) + " bad pieces, " + std::to_string(layout.recovery_count) +
         " recovery pieces";
}

std::string DamageText(const RecoveryLayout& layout, const DamageAssessment& assessment) {
  if (assessment.repairable) {
    // Missing pieces are among the bad ones: 3 bad with 1 missing gives "2 damaged, 1 missing,
    // repairable".
    const int64_t damaged = assessment.bad_pieces - assessment.missing_pieces;
    std::string text;
    // A zero is written only when nothing is missing either, so the text always has at least one
    // count before "repairable".
    if (damaged > 0 || assessment.missing_pieces == 0) text = std::to_string(damaged) + " damaged, ";
    if (assessment.missing_pieces > 0) text += std::to_string(assessment.missing_pieces) + " missing, ";
    return text + "repairable";
  }
  return "not repairable: " +
         UnrepairableStripeText(layout, assessment.group, assessment.stripe, assessment.bad_in_stripe);
}

std::string StripeStretchesText(const StripeStore& store, int64_t piece, const std::vector<int64_t>& stripes) {
  std::vector<std::pair<int64_t, int64_t>> stretches;  // first and last byte
  for (int64_t stripe : stripes) {
    const int64_t length = store.StripeLength(piece, stripe);
    // A piece may end before this stripe; without bytes there is no last byte to name.
    if (length == 0) continue;
    const int64_t first = store.StripeOffset(piece, stripe);
    // Works only for stripes in ascending order. With stripes of 1048576 bytes in a data piece,
    // stripe 1 starts right after byte 1048575, so stripes 0 and 1 become one stretch, 0 to
    // 2097151.
    if (!stretches.empty() && stretches.back().second + 1 == first) {
      stretches.back().second = first + length - 1;
    } else {
      stretches.emplace_back(first, first + length - 1);
    }
  }
  std::string text = "bytes";
  for (size_t i = 0; i < stretches.size(); ++i) {
    text +=
        (i == 0 ? " " : " and ") + std::to_string(stretches[i].first) + " to " + std::to_string(stretches[i].second);
  }
  return text;
}

}  // namespace partiva
