#include "join/join_page.h"

#include "recovery/recovery_set.h"
#include "set/piece_set.h"
#include "support/path_parts.h"
#include "support/folder_exists.h"
#include "support/number_format.h"

namespace partiva {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = kKiB * 1024;
constexpr int64_t kGiB = kMiB * 1024;

std::string Scaled(int64_t total, int64_t unit, const char* unit_name, char decimal_separator) {
  return FormatFixed1(static_cast<double>(total) / static_cast<double>(unit), 5, decimal_separator) + " " +
         unit_name;
}

}  // namespace

std::string JoinSizeLabel(int64_t total, char decimal_separator) {
  if (total > kGiB) return Scaled(total, kGiB, "GB", decimal_separator);
  if (total > kMiB) return Scaled(total, kMiB, "MB", decimal_separator);
  if (total > kKiB) return Scaled(total, kKiB, "KB", decimal_separator);
  if (total > 0) return Scaled(total, 1, "Bytes", decimal_separator);
  return "0 Bytes";
}

std::string JoinCountLabel(size_t count) {
  if (count == 0) return "Not a split file!";
  if (count == 1) return "Only 1 file found!";
  return std::to_string(count);
}

std::string JoinTargetFromText(std::string_view text) { return IncludeTrailingSeparator(text); }

JoinPageView ComputeJoinPage(const std::string& join_source, const std::string& join_target,
                             char decimal_separator) {
  JoinPageView view;
  PieceSet set = join_source.empty() ? PieceSet{} : ResolveChosenPiece(join_source);
  view.files = set.Paths();
  for (const SetPiece& piece : set.pieces) view.total += piece.size;
  // One piece found is enough when recovery pieces lie beside it: the run
  // reads their headers and says whether they can rebuild the rest. Their
  // names alone are looked at here, on every keystroke.
  const bool rebuildable = view.files.size() == 1 && !RecoveryPieceNames(set.folder, set.stem).empty();
  view.set = std::move(set);
  view.size_label = JoinSizeLabel(view.total, decimal_separator);
  view.count_label = JoinCountLabel(view.files.size());
  view.join_enabled = (view.files.size() >= 2 || rebuildable) && FolderExists(join_target);
  return view;
}

}  // namespace partiva
