// Long lists of pieces, summarised: a set of 9999 pieces that are all
// missing is one line ("a.0001 to a.9999 missing"), not 9999.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace partiva {

// Pieces next to each other in the set's order: first to last, count of them.
struct PieceRun {
  std::string first;
  std::string last;
  size_t count = 0;
};

// The runs of the names whose flag is set; names in the set's order.
std::vector<PieceRun> RunsOf(const std::vector<std::string>& names, const std::vector<bool>& flags);

// The runs among some pieces of one set, named in the set's order: a name
// joins the run before it when its number follows that run's last
// ("a.0007" after "a.0006").
std::vector<PieceRun> RunsOfNumbered(const std::vector<std::string>& names);

// The pieces of all runs together.
size_t PiecesIn(const std::vector<PieceRun>& runs);

// "a.0007", "a.0001 to a.9999", "a.0001 to a.0004, a.0007": at most
// most_runs runs, then ", and 12 more".
std::string RunsText(const std::vector<PieceRun>& runs, size_t most_runs = 5);

// The log's lines for missing pieces: "a.0003: missing" for a lone piece,
// "a.0001 to a.9999 missing" for a run, at most most_lines of them, then
// one line for the rest ("and 4990 more pieces missing").
std::vector<std::string> MissingLines(const std::vector<PieceRun>& runs, size_t most_lines = 10);

}  // namespace partiva
