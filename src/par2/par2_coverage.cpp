/*
 * Lists the pieces that are bad and that the PAR2 files do not describe. Cheap tests on presence
 * and size come first; a CRC-32 handed in spares reading the piece again.
 */
#include "par2/par2_coverage.h"

#include <algorithm>
#include <set>

#include "support/file_checksum.h"

namespace partiva {
namespace {

constexpr int32_t kPieceReadBuffer = 4 << 20;

bool IsBad(const PieceSet& set, const SetPiece& piece, std::optional<uint32_t> crc) {
  if (!piece.found || !piece.regular) return true;
  if (piece.listed_size && piece.size != *piece.listed_size) return true;
  const std::optional<uint32_t> trusted = set.TrustedCrc(piece);
  // Without a trusted CRC-32 there is nothing to compare, so presence and size alone decide.
  if (!trusted) return false;
  if (!crc) {
    const ChecksumResult read = FileCrcChecked(set.folder + piece.name, kPieceReadBuffer);
    if (!read.ok) return true;
    crc = read.crc;
  }
  return *crc != *trusted;
}

}  // namespace

void NoteUncoveredPieces(Par2SetCheck& check, const PieceSet& set, const std::vector<std::optional<uint32_t>>& crcs) {
  check.uncovered.clear();
  if (!check.usable) return;
  const std::set<std::string> described(check.described.begin(), check.described.end());
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    const SetPiece& piece = set.pieces[i];
    if (described.contains(piece.name)) continue;
    // crcs may be shorter than pieces: with 2 CRCs for 3 pieces, the third is passed as empty.
    if (IsBad(set, piece, i < crcs.size() ? crcs[i] : std::nullopt)) check.uncovered.push_back(piece.name);
  }
}

}  // namespace partiva
