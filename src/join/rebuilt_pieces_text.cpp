#include "join/rebuilt_pieces_text.h"

#include "set/piece_runs.h"

namespace partiva {

std::string RebuiltPiecesText(const std::vector<std::string>& rebuilt) {
  if (rebuilt.empty()) return {};
  return RunsText(RunsOfNumbered(rebuilt)) + " rebuilt from the recovery pieces";
}

}  // namespace partiva
