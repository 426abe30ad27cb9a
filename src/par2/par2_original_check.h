// The joined file against the description that PAR2 files keep of the
// original it was split from: its length and MD5. No par2 client makes this
// check, since their sets protect the original and know nothing of a join.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "par2/par2_set.h"
#include "par2/par2_set_check.h"

namespace partiva {

// The faults of the file at path (shown as name) against original, the
// description read from index_name, as log lines; none when it matches.
// Reads the file whole, polling hooks after each block; nothing when
// cancelled. Raises FileError when the file cannot be read.
std::optional<std::vector<std::string>> CheckAgainstOriginal(const std::string& path, const std::string& name,
                                                             const Par2File& original, const std::string& index_name,
                                                             const Par2CheckHooks& hooks);

}  // namespace partiva
