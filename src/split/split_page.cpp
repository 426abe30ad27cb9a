/*
 * Computes the values of the Split page as plain functions that keep no state between calls.
 * ComputeSplitPage is the refresh: it takes a piece size such as DefaultSplitSize or
 * CustomSplitSize yields, and turns a bad one away before pieces are counted. The recovery figures
 * are asked for separately and put the piece size to the same validity test.
 */
#include "split/split_page.h"

#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_slice_size.h"
#include "recovery/recovery_layout.h"
#include "split/split_presets.h"
#include "support/folder_exists.h"
#include "support/number_format.h"
#include "support/text_to_int.h"

namespace partiva {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = kKiB * 1024;
constexpr int64_t kGiB = kMiB * 1024;
constexpr int64_t kTiB = kGiB * 1024;

std::string Scaled(int64_t size, int64_t unit, int width, const char* unit_name, char decimal_separator) {
  return FormatFixed1(static_cast<double>(size) / static_cast<double>(unit), width, decimal_separator) + " " +
         unit_name;
}

}  // namespace

int64_t DefaultSplitSize(int64_t source_size) {
  if (source_size <= 0) return 0;
  for (const SplitSizePreset& preset : SplitSizePresets) {
    // Strictly smaller, so a source of exactly 1048576 bytes passes the 1 MB row and gets 102400.
    if (preset.bytes < source_size) return preset.bytes;
  }
  // Only sources of 1 to 1024 bytes get here, and one piece of this size holds them whole.
  return 1024;
}

// Widened before the multiplication: 2147483647 KB is 2199023254528 bytes, which 32 bits cannot
// hold.
int64_t CustomSplitSize(std::string_view kb_text) { return int64_t{StrToIntDef(kb_text, 0)} * 1024; }

// Truncation loses the odd bytes: 2147483640 shows as 2097151, which typed back means 2147482624
// and no longer matches the preset.
std::string SplitKbText(int64_t split_size) { return std::to_string(split_size / 1024); }

std::string SplitSizeLabel(int64_t source_size, char decimal_separator) {
  if (source_size > kTiB) return Scaled(source_size, kTiB, 5, "TB", decimal_separator);
  if (source_size > kGiB) return Scaled(source_size, kGiB, 3, "GB", decimal_separator);
  if (source_size > kMiB) return Scaled(source_size, kMiB, 3, "MB", decimal_separator);
  if (source_size > kKiB) return Scaled(source_size, kKiB, 3, "KB", decimal_separator);
  if (source_size > 0) return "1 KB";
  return "0 KB";
}

int SplitPresetIndex(int64_t split_size) {
  for (size_t row = 0; row < SplitSizePresets.size(); ++row) {
    if (SplitSizePresets[row].bytes == split_size) return static_cast<int>(row);
  }
  return -1;
}

SplitPageView ComputeSplitPage(int64_t source_size, int64_t split_size, const std::string& split_target,
                               char decimal_separator) {
  SplitPageView view;
  view.size_label = SplitSizeLabel(source_size, decimal_separator);
  view.preset_index = SplitPresetIndex(split_size);
  // The early return leaves split_enabled at its default of false, while the size label and preset
  // row are already filled in.
  if (!IsValidSplitSize(split_size)) {
    view.count_label.push_back('0');  // not = "0", which GCC 12 wrongly flags with -Wrestrict
    view.disabled_reason = kBadCustomSizeReason;
    return view;
  }
  const int64_t count = SplitPieceCount(source_size, split_size);
  view.count_label = std::to_string(count);
  if (count > kMaxPieceCount) view.count_label.append(" TOO MANY!");
  const bool folder_exists = FolderExists(split_target);
  view.split_enabled = count <= kMaxPieceCount && folder_exists;
  // One reason is shown at a time, and too many pieces goes before a missing folder.
  if (count > kMaxPieceCount) {
    view.disabled_reason = kTooManyPiecesReason;
  } else if (!folder_exists) {
    view.disabled_reason = kNoOutputFolderReason;
  }
  return view;
}

int64_t SplitRecoveryPieceCount(int64_t source_size, int64_t split_size, int32_t recovery_pieces) {
  if (!IsValidSplitSize(split_size) || recovery_pieces <= 0) return 0;
  return MakeRecoveryLayout(source_size, split_size, recovery_pieces).TotalRecoveryPieces();
}

int64_t SplitPar2RecoveryBytes(int64_t source_size, int64_t split_size, int32_t percent) {
  if (!IsValidSplitSize(split_size) || percent <= 0 || source_size <= 0) return 0;
  const int64_t count = SplitPieceCount(source_size, split_size);
  // Tested before the piece sizes are listed for the slice rule, so a count over the limit ends
  // here.
  if (count > kMaxPieceCount) return 0;
  const int64_t slice_size = ChoosePar2SliceSize(SplitPieceSizes(source_size, split_size), percent);
  return Par2RecoverySliceCount(source_size, slice_size, percent) * slice_size;
}

const char* RecoveryCountPattern(int64_t recovery_count) {
  if (recovery_count <= 0) return "none";
  return recovery_count == 1 ? "= %1 piece" : "= %1 pieces";
}

}  // namespace partiva
