// The pieces a failed run found wrong, summarised as the Join page
// summarises a set's state: "a.0003 damaged", "a.0007 to a.0009 missing".
#pragma once

#include <string>
#include <vector>

namespace partiva {

// One line for the damaged pieces and one for the missing ones, each list
// in the set's order; no line for an empty list.
std::vector<std::string> BadPiecesLines(const std::vector<std::string>& damaged,
                                        const std::vector<std::string>& missing);

}  // namespace partiva
