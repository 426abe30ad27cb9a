/*
 * Finds the set a named file belongs to and decides which recovery pieces beside it may be used.
 * OpenSet goes from the file to its folder and stem, then to the pieces and lists, then to
 * TrustedRecoveryPieces. There each header must first fit its file's name and the lists; the
 * headers left then vote, and those that disagree with the winner are refused. Each refused file
 * is kept with a reason. SfvWitness lives for one such pass and remembers verdicts and piece CRCs,
 * so that repeated headers cost no second read.
 */
#include "recovery/set_opening.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "recovery/recovery_layout.h"
#include "recovery/set_address.h"
#include "support/crc_combine.h"
#include "support/file_checksum.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

constexpr int32_t kPieceReadBuffer = 4 << 20;

// A recovery piece whose header has passed the checks on its own and now takes part in the vote.
struct FoundHeader {
  std::string name;
  std::string path;
  RecoveryHeader header;
};

// What the lists say of the original, for the headers' fixed fields.
HeaderExpectation ExpectationOf(const PieceSet& set) {
  HeaderExpectation expected;
  // Without a list nothing is expected of a header. With a list but no manifest only the piece
  // count is set, since the sizes and the source CRC are taken from the manifest.
  if (!set.Listed()) return expected;
  expected.data_count = static_cast<int64_t>(set.pieces.size());
  if (set.manifest) {
    expected.original_size = set.manifest->original_size;
    expected.piece_size = set.manifest->split_size;
    expected.source_crc = set.manifest->source_crc;
  }
  return expected;
}

// Holds headers against the set's SFV. Where a header and the SFV differ on
// a piece, the piece itself decides: a piece that has the SFV's CRC proves
// the header another split's; one that has the header's proves the SFV line
// wrong. Each piece is read at most once, and only where they differ.
class SfvWitness {
 public:
  // Keeps a reference to the set and pointers into its pieces, so the set must outlive this object
  // and its piece list must not change meanwhile.
  explicit SfvWitness(const PieceSet& set) : set_(set) {
    for (const SetPiece& piece : set.pieces) listed_[piece.name] = &piece;
  }

  // Every recovery piece of a split carries the same table: it is held
  // against the SFV once.
  bool Contradicts(const RecoveryHeader& header) {
    for (const auto& [seen, verdict] : seen_) {
      if (seen.SameSetAs(header)) return verdict;
    }
    const bool verdict = Weigh(header);
    seen_.emplace_back(header, verdict);
    return verdict;
  }

 private:
  // True means the header is contradicted. The walk stops at the first data piece that decides
  // against it; pieces that cannot decide are passed over.
  bool Weigh(const RecoveryHeader& header) {
    // Made once for the full stripe length and shared by all the pieces below.
    const CrcCombiner whole_stripe(header.layout.stripe_size);
    for (int64_t d = 0; d < header.layout.data_count; ++d) {
      auto listed = listed_.find(DataPieceName(set_.stem, d));
      if (listed == listed_.end()) return true;  // the SFV lists other pieces
      const SetPiece& piece = *listed->second;
      // A piece without a listed CRC says nothing against the header, and equal CRCs settle the
      // matter without reading the file.
      if (!piece.listed_crc || HeaderPieceCrc(header, d, whole_stripe) == *piece.listed_crc) continue;
      // listed_crc has a value here, so a piece that could not be read compares unequal and does
      // not condemn the header. Neither does a piece whose CRC matches neither side.
      if (std::optional<uint32_t> crc = PieceCrc(piece); crc == piece.listed_crc) return true;
    }
    return false;
  }

  std::optional<uint32_t> PieceCrc(const SetPiece& piece) {
    if (!piece.found || !piece.regular) return std::nullopt;
    auto known = read_.find(piece.name);
    if (known != read_.end()) return known->second;
    const ChecksumResult result = FileCrcChecked(set_.folder + piece.name, kPieceReadBuffer);
    std::optional<uint32_t> crc = result.ok ? std::optional<uint32_t>(result.crc) : std::nullopt;
    // A failed read is stored too, as an empty value, so a bad file is not tried again for the
    // next header.
    read_.emplace(piece.name, crc);
    return crc;
  }

  const PieceSet& set_;
  std::map<std::string, const SetPiece*> listed_;
  std::map<std::string, std::optional<uint32_t>> read_;
  std::vector<std::pair<RecoveryHeader, bool>> seen_;
};

// The header most pieces agree on; the first of them on a tie.
const FoundHeader* CommonHeader(const std::vector<FoundHeader>& found) {
  const FoundHeader* best = nullptr;
  size_t best_votes = 0;
  for (const FoundHeader& candidate : found) {
    // Each candidate also counts itself, so a list that is not empty always yields a winner. For
    // headers A, B, B the votes are 1, 2, 2, and the strict comparison below keeps the first B.
    size_t votes = std::count_if(found.begin(), found.end(),
                                 [&](const FoundHeader& other) { return other.header.SameSetAs(candidate.header); });
    if (votes > best_votes) {
      best = &candidate;
      best_votes = votes;
    }
  }
  return best;
}

}  // namespace

// whole_stripe must have been made for this header's stripe size. A piece of two and a half
// stripes uses it twice, and the shorter last stripe is joined by its own length.
uint32_t HeaderPieceCrc(const RecoveryHeader& header, int64_t d, const CrcCombiner& whole_stripe) {
  const RecoveryLayout& layout = header.layout;
  uint32_t crc = 0;
  for (int64_t stripe = 0; stripe < layout.StripeCount(); ++stripe) {
    const int64_t length = layout.StripeLengthIn(layout.DataPieceLength(d), stripe);
    crc = length == layout.stripe_size ? whole_stripe.Combine(crc, header.DataStripeCrc(d, stripe))
                                       : CombineCrc(crc, header.DataStripeCrc(d, stripe), length);
  }
  return crc;
}

// Builds a combiner for this one call; a caller with many pieces does better to make one and pass
// it to the other overload.
uint32_t HeaderPieceCrc(const RecoveryHeader& header, int64_t data_index) {
  return HeaderPieceCrc(header, data_index, CrcCombiner(header.layout.stripe_size));
}

std::string AnotherSplitReason(const std::string& stem) {
  return "made for another split of " + EscapeControlCharacters(stem);
}

RecoveryPieces TrustedRecoveryPieces(const PieceSet& set) {
  RecoveryPieces pieces;
  pieces.folder = set.folder;
  const HeaderExpectation expected = ExpectationOf(set);
  SfvWitness sfv(set);
  std::vector<FoundHeader> found;
  // The last field is stray. It starts false because how many recovery pieces the set has is known
  // only after the vote.
  auto refuse = [&](const std::string& name, std::string reason) {
    pieces.refused.push_back({name, std::move(reason), false});
  };
  for (const std::string& name : set.recovery_names) {
    const std::string path = pieces.folder + name;
    RecoveryHeaderRead read = ReadRecoveryHeader(path, expected);
    if (!read.header) {
      refuse(name, read.other_split ? AnotherSplitReason(set.stem) : read.problem);
    } else if (read.header->set_name != set.stem) {
      refuse(name, "it was made for the set '" + EscapeControlCharacters(read.header->set_name) + "'");
    } else if (RecoveryPieceName(set.stem, read.header->own_index) != name) {
      // own_index chooses the slot in paths further down, so a copy under another number would
      // otherwise take the wrong piece's place.
      refuse(name, "its header gives it another number");
    } else if (set.HasSfv() && sfv.Contradicts(*read.header)) {
      // Tested last because it may read whole data pieces, which the checks above do not need.
      refuse(name, AnotherSplitReason(set.stem));
    } else {
      found.push_back({name, path, std::move(*read.header)});
    }
  }
  // Null when no header passed. The result then has no header and no paths, only the refusals with
  // their first reasons.
  const FoundHeader* common = CommonHeader(found);
  if (common != nullptr) {
    pieces.header = common->header;
    // One slot for each recovery piece of all groups. A slot left empty tells StripeStore that
    // this piece has no usable file.
    pieces.paths.assign(static_cast<size_t>(common->header.layout.TotalRecoveryPieces()), "");
    for (const FoundHeader& piece : found) {
      if (piece.header.SameSetAs(common->header)) {
        pieces.paths[static_cast<size_t>(piece.header.own_index)] = piece.path;
      } else {
        refuse(piece.name, AnotherSplitReason(set.stem));
      }
    }
    // A name past the set's own recovery pieces takes no piece's place.
    for (RefusedRecoveryPiece& refused : pieces.refused) {
      // Replaces whatever reason was given before. In a set with 2 recovery pieces, number 3
      // becomes stray while number 2 keeps its reason.
      if (RecoveryPieceNumber(refused.name, set.stem) > common->header.layout.TotalRecoveryPieces()) {
        refused.reason = kNotPartOfThisSet;
        refused.stray = true;
      }
    }
  }
  // Refusals from the vote were added after those from the reading loop, so the order by number
  // has to be restored.
  std::sort(pieces.refused.begin(), pieces.refused.end(), [&](const auto& a, const auto& b) {
    return RecoveryPieceNumber(a.name, set.stem) < RecoveryPieceNumber(b.name, set.stem);
  });
  return pieces;
}

OpenedSet OpenSet(const std::string& file) {
  OpenedSet opened;
  const SetAddress address = AddressOfSet(file);
  if (!address.error.empty()) {
    opened.error = address.error;
    return opened;
  }
  opened.set = ResolvePieceSet(address.folder, address.stem);
  opened.recovery = TrustedRecoveryPieces(opened.set);
  return opened;
}

}  // namespace partiva
