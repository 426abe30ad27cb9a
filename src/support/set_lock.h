// The one lock of a set: every run that writes a set (split, join, repair)
// holds it from before its first write to its end, so that two runs never
// write the same set in one folder at once. The lock is the run's work folder
// (see work_folder.h): its marker, locked for the run's life, names the set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/run_error.h"
#include "support/work_folder.h"

namespace partiva {

// The refusal of a run that finds its set being written by another.
class SetBusyError : public RunError {
 public:
  using RunError::RunError;
};

// Makes the run's work folder in folder for the set set_name and holds it as
// the set's lock. The marker is whole before other runs are looked for, so of
// two runs that start together at least one sees the other. Throws
// SetBusyError, naming the set and the other run ("a split, process 1234"),
// when a live run of Partiva writes the set there; nothing is left behind
// then. Throws FileError when the work folder cannot be made.
WorkFolder TakeSetLock(const std::string& folder, std::string_view set_name, std::string_view run);

// The same lock through the kept work folder work_name in folder that an
// interrupted run of the set left for a resume (see WorkFolder::TakeOver):
// nothing when a live run holds that folder. Throws SetBusyError as
// TakeSetLock does.
std::optional<WorkFolder> TakeOverSetLock(const std::string& folder, const std::string& work_name,
                                          std::string_view set_name, std::string_view run);

// "The set 'a.bin' is being written by another run of Partiva (a split,
// process 1234)": the start of every refusal, followed by what to do.
std::string SetBusyText(std::string_view set_name, const std::string& writer);

}  // namespace partiva
