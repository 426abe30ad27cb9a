// The pieces of a set with recovery pieces that are not there at all: a
// join, to a file or to a stream, learns before it writes anything whether
// the recovery pieces can give them back.
#pragma once

#include <optional>
#include <string>

#include "recovery/stripe_store.h"
#include "run/run_host.h"

namespace partiva {

// Logs the data pieces of each group that are missing and will be rebuilt
// ("Missing, to be rebuilt: a.0002"); gives why the set cannot be rebuilt
// (a group with more pieces missing than it has recovery pieces, and how
// many more it would need), or nothing.
std::optional<std::string> MissingPiecesProblem(const StripeStore& stripes, RunHost& host);

}  // namespace partiva
