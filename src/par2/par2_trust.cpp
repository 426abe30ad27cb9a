#include "par2/par2_trust.h"

#include <algorithm>
#include <map>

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
    if (!piece.found || !piece.regular || !crcs[i] || (piece.listed_size && piece.size != *piece.listed_size)) {
      return false;
    }
    combined = CombineCrc(combined, *crcs[i], piece.size);
    total += piece.size;
  }
  return combined == set.manifest->source_crc && total == set.manifest->original_size;
}

// The CRCs of the SFV-listed pieces that findings name and nobody read yet.
void ReadNamedCrcs(const Par2SetCheck& check, const PieceSet& set, std::vector<std::optional<uint32_t>>& crcs) {
  crcs.resize(set.pieces.size());
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    const SetPiece& piece = set.pieces[i];
    if (crcs[i] || !piece.listed_crc || !piece.found || !piece.regular) continue;
    const bool named = std::any_of(check.findings.begin(), check.findings.end(),
                                   [&](const Par2PieceFinding& finding) { return finding.name == piece.name; });
    if (!named) continue;
    const ChecksumResult read = FileCrcChecked(set.folder + piece.name, kPieceReadBuffer);
    if (read.ok) crcs[i] = read.crc;
  }
}

bool Contradicts(const Par2SetCheck& check, const PieceSet& set, const std::vector<bool>& proven) {
  std::map<std::string, bool> listed;  // name: proven good
  for (size_t i = 0; i < set.pieces.size(); ++i) listed[set.pieces[i].name] = proven[i];
  for (const std::string& name : check.described) {
    if (!listed.contains(name)) return true;
  }
  return std::any_of(check.findings.begin(), check.findings.end(), [&](const Par2PieceFinding& finding) {
    auto piece = listed.find(finding.name);
    return piece == listed.end() || piece->second;
  });
}

}  // namespace

std::vector<bool> PiecesProvenGood(const PieceSet& set, const std::vector<std::optional<uint32_t>>& crcs) {
  if (ManifestProvesWhole(set, crcs)) return std::vector<bool>(set.pieces.size(), true);
  std::vector<bool> proven(set.pieces.size(), false);
  for (size_t i = 0; i < set.pieces.size() && i < crcs.size(); ++i) {
    const std::optional<uint32_t> trusted = set.TrustedCrc(set.pieces[i]);
    proven[i] = trusted && crcs[i] == trusted;
  }
  return proven;
}

std::string AnotherVersionText(const std::string& index_name) {
  return EscapeControlCharacters(index_name) + ": made for another version of this set, not used";
}

bool WeighPar2Check(Par2SetCheck& check, const PieceSet& set, std::vector<std::optional<uint32_t>> crcs) {
  if (!set.ListedByCrcs() || !check.usable) return false;
  ReadNamedCrcs(check, set, crcs);
  if (!Contradicts(check, set, PiecesProvenGood(set, crcs))) return false;
  check.usable = false;
  check.findings.clear();
  check.bad_slices = 0;
  check.original.reset();
  check.problems = {AnotherVersionText(check.index_name)};
  return true;
}

}  // namespace partiva
