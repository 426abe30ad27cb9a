// How the log speaks of work that interrupted runs kept for a resume.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_stamp.h"

namespace partiva {

// "27.0 GB of 30.0 GB"
std::string DoneOfTotalText(int64_t done, int64_t total);

// One line for each work folder in folder ("" is the current one) that an
// interrupted run kept for a resume: "a resumable split of a.bin in this
// folder: 27.0 GB of 30.0 GB".
std::vector<std::string> KeptWorkLines(const std::string& folder);

// Why a resume starts over: the file at path that the interrupted run (run:
// "split", "join") read as what ("source", "piece") is not that file, or not
// as it was; nothing when it is unchanged. "The source 'a.bin' changed since
// the split was interrupted (its size changed from 10 to 14 bytes): the split
// starts over."
std::optional<std::string> ChangedSinceStopText(std::string_view run, std::string_view what, const std::string& path,
                                                const FileStamp& then, const FileStamp& now);

}  // namespace partiva
