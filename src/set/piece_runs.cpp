/*
 * Groups neighbouring piece names into runs and writes the runs as short text. RunsOf goes by a
 * flag for each name, RunsOfNumbered by the numbers in the names themselves; both rely on the
 * caller's order and sort nothing. The text functions show a limited number of runs and sum up the
 * others as a count of pieces.
 */
#include "set/piece_runs.h"

#include <optional>

#include "support/path_parts.h"
#include "support/shown_text.h"
#include "support/text_to_int.h"

namespace partiva {
namespace {

// The name's number, when its extension is one.
std::optional<int32_t> PieceNumber(const std::string& name) {
  const std::string extension = ExtractFileExt(name);
  if (extension.empty()) return std::nullopt;
  return TextToInt(extension);
}

// The name without its extension.
std::string_view Stem(const std::string& name) {
  return std::string_view(name).substr(0, name.size() - ExtractFileExt(name).size());
}

// Numbers are compared by value, not by their digits, so "a.6" follows "a.0005"; "b.0006" does
// not, because the stems differ.
bool Follows(const std::string& name, const std::string& before) {
  const std::optional<int32_t> number = PieceNumber(name);
  const std::optional<int32_t> number_before = PieceNumber(before);
  return number && number_before && *number == *number_before + 1 && Stem(name) == Stem(before);
}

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
    // A cleared flag ends the run: flags 1, 0, 1 give two runs of one name, even though the first
    // is still at the back of the list.
    if (!flags[i]) {
      in_run = false;
      continue;
    }
    // Starts at 0 because the lines below count the first name like those after it.
    if (!in_run) runs.push_back({names[i], names[i], 0});
    runs.back().last = names[i];
    ++runs.back().count;
    in_run = true;
  }
  return runs;
}

std::vector<PieceRun> RunsOfNumbered(const std::vector<std::string>& names) {
  std::vector<PieceRun> runs;
  for (const std::string& name : names) {
    if (runs.empty() || !Follows(name, runs.back().last)) runs.push_back({name, name, 0});
    runs.back().last = name;
    ++runs.back().count;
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
  // The remainder is counted in pieces, not runs: two runs left over, of 3 and 4 pieces, read "and
  // 7 more".
  if (shown < runs.size()) {
    const std::vector<PieceRun> rest(runs.begin() + static_cast<std::ptrdiff_t>(shown), runs.end());
    text += ", and " + std::to_string(PiecesIn(rest)) + " more";
  }
  return text;
}

// The line for the rest comes on top of most_lines, so a limit of 10 can give 11 lines.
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
