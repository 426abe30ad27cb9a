#include "join/join_page.h"

#include <algorithm>

#include "join/join_output_path.h"
#include "par2/par2_listing.h"
#include "par2/par2_set_check.h"
#include "recovery/recovery_set.h"
#include "set/piece_runs.h"
#include "set/piece_set.h"
#include "support/folder_exists.h"
#include "support/number_format.h"
#include "support/path_parts.h"
#include "support/shown_text.h"
#include "support/text_to_int.h"

namespace partiva {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = kKiB * 1024;
constexpr int64_t kGiB = kMiB * 1024;

std::string Scaled(int64_t total, int64_t unit, const char* unit_name, char decimal_separator) {
  return FormatFixed1(static_cast<double>(total) / static_cast<double>(unit), 5, decimal_separator) + " " + unit_name;
}

// Without a list the pieces' numbers tell which are missing: the gaps, named
// as their neighbours are written ("a.0007" between "a.0006" and "a.0008").
std::vector<PieceRun> GapRuns(const PieceSet& set) {
  std::vector<PieceRun> runs;
  int64_t expected = 1;
  for (size_t i = 0; i < set.pieces.size(); ++i) {
    const std::string extension = ExtractFileExt(set.pieces[i].name);
    const int64_t number = TextToInt(extension).value_or(-1);
    if (i == 0 && number == 0) expected = 0;
    if (number > expected) {
      auto name = [&](int64_t n) {
        std::string digits = std::to_string(n);
        if (digits.size() < extension.size()) digits.insert(0, extension.size() - digits.size(), '0');
        return set.stem + "." + digits;
      };
      runs.push_back({name(expected), name(number - 1), static_cast<size_t>(number - expected)});
    }
    expected = std::max(expected, number + 1);
  }
  return runs;
}

std::vector<PieceRun> WrongSizeRuns(const PieceSet& set) {
  std::vector<std::string> names;
  std::vector<bool> wrong;
  for (const SetPiece& piece : set.pieces) {
    names.push_back(piece.name);
    wrong.push_back(std::any_of(set.findings.begin(), set.findings.end(), [&](const PieceFinding& finding) {
      return finding.name == piece.name &&
             (finding.fault == PieceFault::Short || finding.fault == PieceFault::Long ||
              finding.fault == PieceFault::NotAFile || finding.fault == PieceFault::UnequalSize);
    }));
  }
  return RunsOf(names, wrong);
}

// The size the set's list gives the original, where it has one: the pieces
// found fall short of it when one is missing. The name says which file the
// join will make.
std::string OriginalSizeLabel(const JoinPageView& view, char decimal_separator) {
  const int64_t size = view.set.manifest ? view.set.manifest->original_size : view.total;
  std::string label = JoinSizeLabel(size, decimal_separator);
  if (!view.output_name.empty()) label += " (" + EscapeControlCharacters(view.output_name) + ")";
  return label;
}

}  // namespace

std::string JoinSetStateLine(const PieceSet& set, bool par2_beside) {
  std::vector<std::string> parts;
  const std::vector<PieceRun> missing = set.Listed() ? set.MissingRuns() : GapRuns(set);
  if (!missing.empty()) parts.push_back(RunsText(missing) + " missing");
  if (const std::vector<PieceRun> wrong = WrongSizeRuns(set); !wrong.empty()) {
    parts.push_back(RunsText(wrong) + " of the wrong size");
  }
  if (const size_t count = set.recovery_names.size(); count > 0) {
    parts.push_back(std::to_string(count) + (count == 1 ? " recovery piece" : " recovery pieces") + " beside the set");
  }
  if (!set.par2_path.empty()) {
    parts.push_back("PAR2 files list the set");
  } else if (par2_beside) {
    parts.push_back("PAR2 files beside the set");
  }
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : "; ") + part;
  return line;
}

std::string JoinSizeLabel(int64_t total, char decimal_separator) {
  if (total > kGiB) return Scaled(total, kGiB, "GB", decimal_separator);
  if (total > kMiB) return Scaled(total, kMiB, "MB", decimal_separator);
  if (total > kKiB) return Scaled(total, kKiB, "KB", decimal_separator);
  if (total > 0) return Scaled(total, 1, "Bytes", decimal_separator);
  return "0 Bytes";
}

std::string JoinCountLabel(size_t count, size_t fewest_to_join) {
  if (count == 0) return "Not a split file!";
  if (count == 1 && fewest_to_join > 1) return "Only 1 file found!";
  return std::to_string(count);
}

std::string JoinTargetFromText(std::string_view text) { return IncludeTrailingSeparator(text); }

JoinPageView ComputeJoinPage(const std::string& join_source, const std::string& join_target, char decimal_separator) {
  JoinPageView view;
  PieceSet set = join_source.empty() ? PieceSet{} : ResolveChosenPiece(join_source);
  // Without a manifest or SFV, the PAR2 files' descriptions are the list:
  // read only then (the index, or the smallest volume where it is gone).
  ListByPar2(set);
  view.files = set.Paths();
  for (const SetPiece& piece : set.pieces) view.total += piece.size;
  // One piece found is enough when recovery pieces lie beside it: the run
  // reads their headers and says whether they can rebuild the rest. Their
  // names alone are looked at here, on every keystroke.
  const bool rebuildable = view.files.size() == 1 && !set.recovery_names.empty();
  // The PAR2 index that verify would check the set against, by its name:
  // one look at the folder, nothing read, where another list decides. A
  // set that its PAR2 files list has been looked at already.
  const bool par2_beside = set.par2_path.empty() && !set.pieces.empty() && HasPar2Index(set.folder, set.stem);
  view.state_line = JoinSetStateLine(set, par2_beside);
  const size_t fewest = set.FewestPiecesToJoin();
  view.set = std::move(set);
  if (!view.files.empty()) view.output_name = JoinOutputName(view.files.front());
  view.size_label = OriginalSizeLabel(view, decimal_separator);
  view.count_label = JoinCountLabel(view.files.size(), fewest);
  const bool enough = view.files.size() >= fewest || rebuildable;
  view.join_enabled = enough && FolderExists(join_target);
  if (enough && !view.join_enabled) view.disabled_reason = kNoOutputFolderReason;
  return view;
}

}  // namespace partiva
