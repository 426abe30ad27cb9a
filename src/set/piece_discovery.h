// Finding the pieces of a split file: the set of the chosen piece (see
// piece_set.h) as the list of paths a join copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// An extension passes when TextToInt converts it and the value is not -1
// (-1 is what text that is no number counts as).
bool PassesNumberTest(std::string_view extension);

// The pieces of the set join_source belongs to that are there, as full paths
// in join order, the order of the pieces' numbers (equal numbers by their
// bytes); when the folder holds the set's manifest or SFV, only the pieces
// they list. Empty when
// join_source is empty, its extension fails the number test, or its folder
// cannot be listed.
std::vector<std::string> FindJoinFiles(const std::string& join_source);

}  // namespace partiva
