// What a join that rebuilt pieces says of them where the user looks first:
// "a.0007 rebuilt from the recovery pieces", a long list summarised in runs;
// and the log line of each piece's rebuilt stretches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/stripe_store.h"

namespace partiva {

// "Rebuilt a.0002, bytes 1048576 to 2097151, from the other pieces of its
// group." for the stripes of piece that were rebuilt.
std::string RebuiltStripesLine(const StripeStore& store, int64_t piece, const std::vector<int64_t>& stripes);

// rebuilt: the pieces' names in the set's order (RunOutcome::rebuilt), from
// the recovery pieces or, with from_par2, from the PAR2 files. Empty when no
// piece was rebuilt.
std::string RebuiltPiecesText(const std::vector<std::string>& rebuilt, bool from_par2 = false);

}  // namespace partiva
