// The pieces that an earlier split of the same name left in the output
// folder. Those beyond this split's own pieces would join into a mix of both
// sets wherever the manifest does not travel with the pieces: the ones the
// earlier manifest proves to be that split's are removed, the others are
// named in a warning.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run/run_host.h"

namespace partiva {

// An earlier split's pieces as the manifest that Partiva wrote for them lists
// them: each piece's file name and the size it must have.
struct EarlierSet {
  std::vector<std::pair<std::string, int64_t>> pieces;
};

// The earlier set of source's name in target, read from its manifest before
// this split's manifest takes that name; empty when there is no manifest, it
// cannot be read, or Partiva did not write it.
EarlierSet ReadEarlierSet(const std::string& target, const std::string& source);

// Removes from target the pieces of source's set that are not among ours
// (this split's piece names) and that earlier lists with the size they have
// now, and logs one line naming them. Gives the names of the set's other
// files that are not ours, which stay where they are.
std::vector<std::string> RemoveEarlierPieces(RunHost& host, const std::string& target, const std::string& source,
                                             const EarlierSet& earlier, const std::vector<std::string>& ours);

// The warning line for pieces left that are not this split's, naming them.
std::string EarlierPiecesWarning(const std::vector<std::string>& left, const std::string& manifest_name);

}  // namespace partiva
