// A listing beside the pieces that this split did not write: an SFV file of
// the same set name left by an earlier split would describe other pieces,
// and verify and join would then take a correct set for a damaged one.
#pragma once

#include <string>
#include <vector>

#include "run/read_back_proof.h"
#include "run/run_host.h"

namespace partiva {

// When this split writes no SFV file and one of the set's name lies in the
// output folder: one that Partiva wrote (it begins with Partiva's banner) is
// removed, and the log says so; one that another program wrote is left
// alone, and the log names it when it does not list exactly these pieces
// (piece_paths, with the CRC-32 values of proofs).
void HandleStaleListings(RunHost& host, const std::string& target, const std::string& source, bool writes_sfv,
                         const std::vector<ReadBackProof>& proofs, const std::vector<std::string>& piece_paths);

// Whether a listing's text begins with a banner line of Partiva's.
bool WrittenByPartiva(const std::string& listing_text);

}  // namespace partiva
