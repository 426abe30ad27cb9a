// What the Join page shows for its two edits: the pieces found, their total
// size and number, and whether Join may be pressed. No Qt here: the window
// copies these values into its controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "set/piece_set.h"

namespace partiva {

// Label12: "%5.1f" of the total in GB, MB, KB or bytes (strict thresholds, so
// exactly 1024 bytes is still "1024.0 Bytes"), or "0 Bytes".
std::string JoinSizeLabel(int64_t total, char decimal_separator);

// Label14: "Not a split file!", "Only 1 file found!" for one piece where a
// set needs more (fewest_to_join, PieceSet::FewestPiecesToJoin), or the
// number of pieces.
std::string JoinCountLabel(size_t count, size_t fewest_to_join);

// JoinTarget for a typed output-folder text: the text with "/" appended when
// it does not end in one. Empty text gives an empty target, so that Join is
// disabled rather than writing into a folder the page no longer shows.
std::string JoinTargetFromText(std::string_view text);

// The set's state before a run, from names, sizes and lists alone (no
// recovery header is read on a keystroke, and only the PAR2 index that
// lists a set without a manifest or SFV): which pieces are missing or of
// the wrong size, summarised in runs, how many recovery pieces lie beside
// the set, and whether PAR2 files list it or lie beside it (par2_beside):
// "a.0007 missing; 2 recovery pieces beside the set; PAR2 files beside the set".
// Empty when there is nothing to say.
std::string JoinSetStateLine(const PieceSet& set, bool par2_beside);

struct JoinPageView {
  std::vector<std::string> files;  // JoinFileList
  int64_t total = 0;
  std::string size_label;   // the original's size (the list's, else the pieces' total) and output_name
  std::string output_name;  // the file the join makes (JoinOutputName)
  std::string count_label;
  bool join_enabled = false;
  std::string state_line;       // JoinSetStateLine
  std::string disabled_reason;  // beside a Join button that enough pieces would enable
  PieceSet set;                 // the set the files come from
};

// The page refresh: discovery, total size, both labels and the Join button,
// which needs two pieces or more (one when the set's list names just one,
// or one with recovery pieces beside it) and an existing output folder.
JoinPageView ComputeJoinPage(const std::string& join_source, const std::string& join_target, char decimal_separator);

}  // namespace partiva
