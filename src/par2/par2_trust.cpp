/*
 * Decides whether a PAR2 check may speak for a set that a manifest or SFV lists. The tests run
 * from cheap to costly: first the names, then whether there are findings at all, and only then the
 * pieces' CRCs, which may mean reading whole pieces. The CRC list is filled in on the way and
 * serves both the verdict and, when the PAR2 files stay in use, the note of uncovered pieces. A
 * verdict against them empties the check down to a single line.
 */
#include "par2/par2_trust.h"

#include <algorithm>
#include <set>

#include "par2/par2_coverage.h"
#include "support/crc_combine.h"
#include "support/file_checksum.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

constexpr int32_t kPieceReadBuffer = 4 << 20;

bool ManifestProvesWhole(const PieceSet& set, const std::vector<std::optional<uint32_t>>& crcs) {
  if (!set.manifest || crcs.size() != set.pieces.size()) return false;
  uint32_t combined = 0;  // the CRC-32 of no bytes
  int64_t total = 0;
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    const SetPiece& piece = set.pieces[i];
    // One piece missing, unread or of the wrong size is enough to fail, since the combined CRC
    // speaks only for all the bytes. A piece without a listed size is not held to one.
    if (!piece.found || !piece.regular || !crcs[i] || (piece.listed_size && piece.size != *piece.listed_size)) {
      return false;
    }
    // The order of the pieces and the length of each enter the result. Pieces of 100 and 50 bytes
    // must also add up to an original size of 150.
    combined = CombineCrc(combined, *crcs[i], piece.size);
    total += piece.size;
  }
  return combined == set.manifest->source_crc && total == set.manifest->original_size;
}

// The CRCs that the lists need to speak of the pieces that findings name,
// where nobody read them yet: with an SFV those pieces' own; with a manifest
// alone every piece's, since only the whole set's CRC can speak.
void ReadMissingCrcs(const Par2SetCheck& check, const PieceSet& set, std::vector<std::optional<uint32_t>>& crcs) {
  // A shorter list is filled up with empty entries, so that indexing by piece is valid and the
  // manifest test finds one entry for each piece.
  crcs.resize(set.pieces.size());
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    const SetPiece& piece = set.pieces[i];
    if (crcs[i] || !piece.found || !piece.regular) continue;
    const bool named = std::any_of(check.findings.begin(), check.findings.end(),
                                   [&](const Par2PieceFinding& finding) { return finding.name == piece.name; });
    if (set.HasSfv() ? !(named && piece.listed_crc) : !set.manifest) continue;
    // The scan took the CRC of every piece it read to its end.
    const auto scanned = check.files_read.find(piece.name);
    // A length other than the piece's size means that this CRC is not of the whole piece as
    // listed, so the piece is read again.
    if (scanned != check.files_read.end() && scanned->second.length == piece.size) {
      crcs[i] = scanned->second.crc;
      continue;
    }
    const ChecksumResult read = FileCrcChecked(set.folder + piece.name, kPieceReadBuffer);
    // A failed read leaves the entry empty, and an empty entry proves nothing.
    if (read.ok) crcs[i] = read.crc;
  }
}

bool DescribesUnlisted(const Par2SetCheck& check, const PieceSet& set) {
  std::set<std::string, std::less<>> listed;
  for (const SetPiece& piece : set.pieces) listed.insert(piece.name);
  auto unlisted = [&](const std::string& name) { return !listed.contains(name); };
  return std::any_of(check.described.begin(), check.described.end(), unlisted) ||
         std::any_of(check.findings.begin(), check.findings.end(),
                     [&](const Par2PieceFinding& finding) { return unlisted(finding.name); });
}

// One finding against one proven piece is enough. If a finding names b and b's CRC matches its SFV
// line, the PAR2 files are at odds with the list; if b's CRC differs, the finding stands.
bool FaultsProvenPiece(const Par2SetCheck& check, const PieceSet& set, const std::vector<bool>& proven) {
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    if (!proven[i]) continue;
    const bool named = std::any_of(check.findings.begin(), check.findings.end(),
                                   [&](const Par2PieceFinding& finding) { return finding.name == set.pieces[i].name; });
    if (named) return true;
  }
  return false;
}

bool OfAnotherVersion(const Par2SetCheck& check, const PieceSet& set, std::vector<std::optional<uint32_t>>& crcs) {
  // A check that is already unusable is not weighed, and keeps the problems it has.
  if (!set.ListedByCrcs() || !check.usable) return false;
  if (DescribesUnlisted(check, set)) return true;
  if (check.findings.empty()) return false;
  ReadMissingCrcs(check, set, crcs);
  return FaultsProvenPiece(check, set, PiecesProvenGood(set, crcs));
}

}  // namespace

std::vector<bool> PiecesProvenGood(const PieceSet& set, const std::vector<std::optional<uint32_t>>& crcs) {
  if (ManifestProvesWhole(set, crcs)) return std::vector<bool>(set.pieces.size(), true);
  std::vector<bool> proven(set.pieces.size(), false);
  for (size_t i = 0; i < set.pieces.size() && i < crcs.size(); ++i) {
    const std::optional<uint32_t> trusted = set.TrustedCrc(set.pieces[i]);
    // An unread CRC is an empty optional and never equals a trusted value. Pieces past the end of
    // crcs stay unproven.
    proven[i] = trusted && crcs[i] == trusted;
  }
  return proven;
}

std::string AnotherVersionText(const std::string& index_name) {
  return EscapeControlCharacters(index_name) + ": made for another version of this set, not used";
}

// Takes crcs by value, so the entries read here do not reach the caller's list.
bool WeighPar2Check(Par2SetCheck& check, const PieceSet& set, std::vector<std::optional<uint32_t>> crcs) {
  if (!OfAnotherVersion(check, set, crcs)) {
    NoteUncoveredPieces(check, set, crcs);
    return false;
  }
  check.usable = false;
  check.findings.clear();
  check.bad_slices = 0;
  check.par2_misses = 0;
  check.uncovered.clear();
  check.original.reset();
  // Replaces the earlier problems instead of adding to them, since those too came from files now
  // set aside.
  check.problems = {AnotherVersionText(check.index_name)};
  return true;
}

}  // namespace partiva
