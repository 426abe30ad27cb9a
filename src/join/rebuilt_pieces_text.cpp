/*
 * Words the log line for a piece's rebuilt stripes and the summary of all rebuilt pieces.
 */
#include "join/rebuilt_pieces_text.h"

#include "recovery/set_damage.h"
#include "set/piece_runs.h"

namespace partiva {

std::string RebuiltStripesLine(const StripeStore& store, int64_t piece, const std::vector<int64_t>& stripes) {
  return "Rebuilt " + store.NameOf(piece) + ", " + StripeStretchesText(store, piece, stripes) +
         ", from the other pieces of its group.";
}

std::string RebuiltPiecesText(const std::vector<std::string>& rebuilt, bool from_par2) {
  // Returns before the suffix is added, so no rebuilt pieces means no text at all.
  if (rebuilt.empty()) return {};
  return RunsText(RunsOfNumbered(rebuilt)) +
         (from_par2 ? " rebuilt from the PAR2 files" : " rebuilt from the recovery pieces");
}

}  // namespace partiva
