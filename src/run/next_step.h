// What the user can do about a run that failed, as a typed value that the
// run fills in where it knows: the window's bar and the terminal say it in
// their own words.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

struct NextStep {
  enum class Kind {
    kNone,
    kRepair,     // repair can rebuild what is wrong, from the recovery pieces or the PAR2 files
    kCommand,    // a command rebuilds it (a par2 client's repair)
    kFreeSpace,  // the folder's file system needs room
  };
  Kind kind = Kind::kNone;
  std::string command;  // kCommand
  std::string folder;   // kFreeSpace, as the user gave it
  int64_t bytes = 0;    // kFreeSpace: the bytes to free; 0 when not known
};

// "Repair can rebuild them.", "Repair with: par2 r ...", "Free 180 MB on
// /media/stick." (or "Free space on /media/stick." without a count); empty
// for kNone.
std::string NextStepText(const NextStep& step, char decimal_separator = '.');

}  // namespace partiva
