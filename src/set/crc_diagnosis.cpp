/*
 * Weighs up to three witnesses against each other: the CRC-32s read from the pieces, those listed
 * for them, and the manifest's CRC-32 of the whole source. Run first collects the pieces that
 * differ from their listed value, then chooses the faults by which lists exist, whether they agree
 * and whether every piece was read. Piece values are combined in set order to make them comparable
 * with the manifest's single value.
 */
#include "set/crc_diagnosis.h"

#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// Serves one diagnosis: it refers to the caller's set and CRC list without copying them, so both
// must outlive it.
class CrcDiagnosis {
 public:
  CrcDiagnosis(const PieceSet& set, const std::vector<std::optional<uint32_t>>& piece_crcs)
      : set_(set), crcs_(piece_crcs) {}

  std::vector<CrcFinding> Run();

 private:
  bool AllRead() const;
  uint32_t CombinedCrc() const;
  uint32_t CombinedSfvCrc() const;
  void AddDamaged(size_t i, const std::string& witness);
  void AddSfvWrong(size_t i);
  // The finding keeps the raw name for the caller to match on; only the text holds the escaped
  // form.
  void Add(CrcFault fault, const std::string& name, std::string text) {
    findings_.push_back({fault, name, std::move(text)});
  }

  const PieceSet& set_;
  const std::vector<std::optional<uint32_t>>& crcs_;
  std::vector<size_t> off_sfv_;  // pieces whose bytes differ from their SFV line
  std::vector<CrcFinding> findings_;
};

std::string Shown(std::string_view name) { return EscapeControlCharacters(name); }

std::vector<CrcFinding> CrcDiagnosis::Run() {
  for (size_t i = 0; i < set_.pieces.size() && i < crcs_.size(); ++i) {
    const std::optional<uint32_t>& listed = set_.pieces[i].listed_crc;
    // A piece that was not read, or has no listed value, gives no evidence either way and is
    // passed over.
    if (crcs_[i] && listed && *crcs_[i] != *listed) off_sfv_.push_back(i);
  }
  const std::string info = Shown(ExtractFileName(set_.manifest_path));
  const std::string sfv = Shown(ExtractFileName(set_.sfv_path));
  const bool whole = set_.manifest && AllRead();
  // The 0 is a filler: every branch that uses set_crc is reached only when whole is true.
  const uint32_t set_crc = whole ? CombinedCrc() : 0;
  // With no manifest there is no second witness, so each mismatch is laid on the piece.
  if (!set_.manifest) {
    for (size_t i : off_sfv_) AddDamaged(i, "");
  } else if (!set_.HasSfv()) {
    if (whole && set_crc != set_.manifest->source_crc) {
      Add(CrcFault::Damaged, "",
          "The pieces together have CRC-32 " + CrcToHex(set_crc) + " where the manifest gives Source CRC32 " +
              CrcToHex(set_.manifest->source_crc) + ": a piece is damaged; without an SFV file (" + Shown(set_.stem) +
              ".sfv) the damaged piece cannot be named");
    }
  } else if (set_.lists_agree == true) {
    // Two agreeing lists outvote the piece, and the text names them as the reason.
    for (size_t i : off_sfv_) AddDamaged(i, " (" + info + " agrees with " + sfv + ")");
  } else if (!whole) {
    // From here on the lists are not known to agree. Without every piece the tie cannot be broken,
    // so the mismatches are reported and neither list is singled out.
    for (size_t i : off_sfv_) AddDamaged(i, "");
    Add(CrcFault::WrongList, "",
        info + " gives Source CRC32 " + CrcToHex(set_.manifest->source_crc) + " where the CRC-32s in " + sfv +
            " make " + CrcToHex(CombinedSfvCrc()) +
            ": the lists disagree, and with pieces unread it cannot be told which is wrong");
  } else if (set_crc == set_.manifest->source_crc) {
    // The pieces together give the manifest's value, so two witnesses stand against the SFV lines
    // that differ.
    for (size_t i : off_sfv_) AddSfvWrong(i);
  } else if (off_sfv_.empty()) {
    // No piece differs from its SFV line, yet the whole differs from the manifest: here the
    // manifest is outvoted.
    Add(CrcFault::WrongList, ExtractFileName(set_.manifest_path),
        info + " gives Source CRC32 " + CrcToHex(set_.manifest->source_crc) + " where " + sfv +
            " and the pieces give " + CrcToHex(set_crc) + ": " + info + " is wrong");
  } else {
    // Pieces, SFV and manifest all differ, so both the pieces and the disagreement are reported.
    for (size_t i : off_sfv_) AddDamaged(i, "");
    Add(CrcFault::WrongList, ExtractFileName(set_.manifest_path),
        info + " gives Source CRC32 " + CrcToHex(set_.manifest->source_crc) + " where the pieces give " +
            CrcToHex(set_crc) + " and " + sfv + " gives " + CrcToHex(CombinedSfvCrc()) + ": the lists disagree");
  }
  // Moves the findings out, which leaves the object spent: Run is good for one call.
  return std::move(findings_);
}

bool CrcDiagnosis::AllRead() const {
  if (crcs_.size() != set_.pieces.size()) return false;
  for (const std::optional<uint32_t>& crc : crcs_) {
    if (!crc) return false;
  }
  return true;
}

uint32_t CrcDiagnosis::CombinedCrc() const {
  uint32_t crc = 0;  // the CRC-32 of no bytes
  // Combining needs the length of the part being appended, since the earlier CRC is carried over
  // that many bytes. Each crcs_[i] must hold a value, which AllRead has established before the
  // call.
  for (size_t i = 0; i < set_.pieces.size(); ++i) crc = CombineCrc(crc, *crcs_[i], set_.pieces[i].size);
  return crc;
}

uint32_t CrcDiagnosis::CombinedSfvCrc() const {
  uint32_t crc = 0;
  for (const SetPiece& piece : set_.pieces) {
    // Prefers the listed length to the one found, so a piece cut short on disk does not change
    // what the lists add up to.
    crc = CombineCrc(crc, piece.listed_crc.value_or(0), piece.listed_size.value_or(piece.size));
  }
  return crc;
}

// i must come from off_sfv_: both the read and the listed CRC-32 are dereferenced unchecked, and
// only there are both known to exist.
void CrcDiagnosis::AddDamaged(size_t i, const std::string& witness) {
  const SetPiece& piece = set_.pieces[i];
  Add(CrcFault::Damaged, piece.name,
      Shown(piece.name) + ": damaged, CRC-32 " + CrcToHex(*crcs_[i]) + " where " + CrcToHex(*piece.listed_crc) +
          " is listed" + witness);
}

void CrcDiagnosis::AddSfvWrong(size_t i) {
  const SetPiece& piece = set_.pieces[i];
  const std::string sfv = Shown(ExtractFileName(set_.sfv_path));
  Add(CrcFault::WrongList, ExtractFileName(set_.sfv_path),
      sfv + " lists CRC-32 " + CrcToHex(*piece.listed_crc) + " for " + Shown(piece.name) + " where " +
          Shown(ExtractFileName(set_.manifest_path)) + " and the piece give " + CrcToHex(*crcs_[i]) + ": " + sfv +
          " is wrong");
}

}  // namespace

std::vector<CrcFinding> DiagnoseSetCrcs(const PieceSet& set, const std::vector<std::optional<uint32_t>>& piece_crcs) {
  return CrcDiagnosis(set, piece_crcs).Run();
}

}  // namespace partiva
