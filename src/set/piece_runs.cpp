#include "set/piece_runs.h"

#include "support/shown_text.h"

namespace partiva {
namespace {

std::string RunText(const PieceRun& run) {
  std::string text = EscapeControlCharacters(run.first);
  if (run.count > 1) text += " to " + EscapeControlCharacters(run.last);
  return text;
}

}  // namespace

std::vector<PieceRun> RunsOf(const std::vector<std::string>& names, const std::vector<bool>& flags) {
  std::vector<PieceRun> runs;
  bool in_run = false;
  for (size_t i = 0; i < names.size() && i < flags.size(); ++i) {
    if (!flags[i]) {
      in_run = false;
      continue;
    }
    if (!in_run) runs.push_back({names[i], names[i], 0});
    runs.back().last = names[i];
    ++runs.back().count;
    in_run = true;
  }
  return runs;
}

size_t PiecesIn(const std::vector<PieceRun>& runs) {
  size_t count = 0;
  for (const PieceRun& run : runs) count += run.count;
  return count;
}

std::string RunsText(const std::vector<PieceRun>& runs, size_t most_runs) {
  std::string text;
  size_t shown = 0;
  for (; shown < runs.size() && shown < most_runs; ++shown) text += (shown == 0 ? "" : ", ") + RunText(runs[shown]);
  if (shown < runs.size()) {
    const std::vector<PieceRun> rest(runs.begin() + static_cast<std::ptrdiff_t>(shown), runs.end());
    text += ", and " + std::to_string(PiecesIn(rest)) + " more";
  }
  return text;
}

std::vector<std::string> MissingLines(const std::vector<PieceRun>& runs, size_t most_lines) {
  std::vector<std::string> lines;
  size_t shown = 0;
  for (; shown < runs.size() && shown < most_lines; ++shown) {
    const PieceRun& run = runs[shown];
    lines.push_back(run.count == 1 ? RunText(run) + ": missing" : RunText(run) + " missing");
  }
  if (shown < runs.size()) {
    const std::vector<PieceRun> rest(runs.begin() + static_cast<std::ptrdiff_t>(shown), runs.end());
    lines.push_back("and " + std::to_string(PiecesIn(rest)) + " more pieces missing");
  }
  return lines;
}

}  // namespace partiva
