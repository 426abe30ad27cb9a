// How the log speaks of work that interrupted runs kept for a resume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partiva {

// "27.0 GB of 30.0 GB"
std::string DoneOfTotalText(int64_t done, int64_t total);

// One line for each work folder in folder ("" is the current one) that an
// interrupted run kept for a resume: "a resumable split of a.bin in this
// folder: 27.0 GB of 30.0 GB".
std::vector<std::string> KeptWorkLines(const std::string& folder);

}  // namespace partiva
