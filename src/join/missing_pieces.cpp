/*
 * Looks up each piece on disk, group by group, and weighs the number missing against the recovery
 * count. The first group that falls short ends the walk, so later groups are neither checked nor
 * logged.
 */
#include "join/missing_pieces.h"

#include <sys/stat.h>

#include <vector>

#include "set/piece_runs.h"

namespace partiva {

std::optional<std::string> MissingPiecesProblem(const StripeStore& stripes, RunHost& host) {
  const RecoveryLayout& layout = stripes.Layout();
  for (int64_t group = 0; group < layout.GroupCount(); ++group) {
    // In the group's order, data pieces first: runs of them summarise a
    // long list.
    std::vector<std::string> names, data_names;
    std::vector<bool> lost, data_lost;
    for (int64_t piece : stripes.GroupPieces(group)) {
      const std::string path = stripes.PathOf(piece);
      struct stat info {};
      // A stat that fails for whatever reason, a denied folder included, counts as missing.
      const bool gone = path.empty() || ::stat(path.c_str(), &info) != 0;
      names.push_back(stripes.NameOf(piece));
      lost.push_back(gone);
      if (!stripes.IsRecovery(piece)) {
        data_names.push_back(names.back());
        data_lost.push_back(gone);
      }
    }
    const std::vector<PieceRun> data_runs = RunsOf(data_names, data_lost);
    // Logged before the count is judged, so the line appears even for a group that then fails.
    if (!data_runs.empty()) host.AddToLog(true, "Missing, to be rebuilt: " + RunsText(data_runs));
    const std::vector<PieceRun> runs = RunsOf(names, lost);
    const int64_t count = static_cast<int64_t>(PiecesIn(runs));
    // Lost recovery pieces count too: with 2 recovery pieces, losing 2 data and 1 recovery gives 3
    // - 2 = 1 more needed; zero or less passes.
    const int64_t more = count - layout.recovery_count;
    if (more > 0) {
      return "Cannot rebuild the set: " + std::to_string(count) + " pieces of " +
             (layout.GroupCount() > 1 ? "group " + std::to_string(group + 1) : "the set") + " are missing (" +
             RunsText(runs) + ") and it has " + std::to_string(layout.recovery_count) + " recovery " +
             (layout.recovery_count == 1 ? "piece" : "pieces") + ": " + std::to_string(more) + " more " +
             (more == 1 ? "piece is" : "pieces are") + " needed.";
    }
  }
  return std::nullopt;
}

}  // namespace partiva
