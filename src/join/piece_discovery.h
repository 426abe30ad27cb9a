// Finding the pieces of a split file: every file beside the chosen piece that
// shares its name up to the last dot and ends in a piece number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// An extension passes when TextToInt converts it and the value is not -1
// (-1 is what text that is no number counts as).
bool PassesNumberTest(std::string_view extension);

// The pieces of the set join_source belongs to, as full paths in join order:
// ascending byte order (unsigned bytes, case-sensitive, a prefix before the
// longer path). Empty when join_source is empty, its extension fails the
// number test, or its folder cannot be listed.
std::vector<std::string> FindJoinFiles(const std::string& join_source);

}  // namespace partiva
