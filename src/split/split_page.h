// What the Split page shows for its settings: the proposed piece size, the
// source size in words, the matching preset, the number of pieces and whether
// Split may be pressed. No Qt here: the window copies these values into its
// controls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "set/set_limits.h"

namespace partiva {

// The proposed piece size for a source: the largest preset strictly smaller
// than it, 1024 for a source of 1 to 1024 bytes, 0 for an empty one.
int64_t DefaultSplitSize(int64_t source_size);

// The custom size typed in KB (text that is no number counts as 0) in bytes.
// It may be negative, which the page shows as invalid.
int64_t CustomSplitSize(std::string_view kb_text);

// The custom-size edit's text for a piece size: whole KB, truncated.
std::string SplitKbText(int64_t split_size);

// "0 KB", "1 KB", or the size in KB, MB, GB ("%3.1f") or TB ("%5.1f"), each
// unit used only above its own size (exactly 2^30 bytes is "1024.0 MB").
std::string SplitSizeLabel(int64_t source_size, char decimal_separator);

// The first preset row of exactly split_size bytes, or -1.
int SplitPresetIndex(int64_t split_size);

// The lines beside a disabled Split button.
inline constexpr char kBadCustomSizeReason[] = "a custom size is a whole number of KB from 1 to 2,147,483,647";
inline constexpr char kTooManyPiecesReason[] = "more than 9,999 pieces";

struct SplitPageView {
  std::string size_label;   // Label3
  int preset_index = -1;    // SplitCombo's selection, -1 for none
  std::string count_label;  // Label8
  bool split_enabled = false;
  // Why Split is disabled, for the line beside it; empty when it is enabled.
  std::string disabled_reason;
};

// The page refresh. The count is the number of pieces the run makes; counts
// of 10000 and more are shown with " TOO MANY!". Split needs a valid piece
// size, a count below 10000 and an existing output folder; the source is not
// tested.
SplitPageView ComputeSplitPage(int64_t source_size, int64_t split_size, const std::string& split_target,
                               char decimal_separator);

// The recovery pieces a split writes besides its data pieces: recovery_pieces
// for each code group. None when it writes no data piece (an empty source, a
// piece size the run refuses) or none is asked for.
int64_t SplitRecoveryPieceCount(int64_t source_size, int64_t split_size, int32_t recovery_pieces);

// The bytes of PAR2 recovery data a split writes for a share of percent:
// whole recovery slices of the size the slice rule chooses for its pieces.
// None when it writes no data piece (an empty source, a piece size or count
// the run refuses) or none is asked for.
int64_t SplitPar2RecoveryBytes(int64_t source_size, int64_t split_size, int32_t percent);

// The words of the recovery count label with %1 where the count goes: "none",
// "= %1 piece" or "= %1 pieces". The window translates them before the number
// goes in.
const char* RecoveryCountPattern(int64_t recovery_count);

}  // namespace partiva
