// Which PAR2 files a run may replace: a file at a name the run would write
// goes only when this program wrote it for pieces of the same set's name.
// Anything else there (a user's own par2 set, another program's volume) is
// left byte for byte, and the run refuses before it writes anything: two
// PAR2 sets under one name make a folder that no par2 client can trust.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace partiva {

// The names of the PAR2 files a run writes for pieces of these sizes at
// percent: NAME.par2 first, then the volumes.
std::vector<std::string> Par2NamesFor(const std::string& stem, const std::vector<int64_t>& piece_sizes, int percent);

// Nothing when every file at one of names in folder ("" or ending in a
// separator) may be replaced; otherwise the refusal for the first that may
// not: "a.bin.par2 exists and was not written by Partiva for this set: move
// it or choose another folder".
std::optional<std::string> ForeignPar2Refusal(const std::string& folder, const std::string& stem,
                                              const std::vector<std::string>& names);

}  // namespace partiva
