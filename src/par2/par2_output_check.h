// Reading written PAR2 files back: each must hold exactly the packets it was
// written with, in order and end to end, each whole with its own MD5. The
// packets of all the files are hashed side by side in the vector lanes.
#pragma once

#include <span>
#include <string>

#include "par2/par2_maker.h"

namespace partiva {

// The first written file (as it is now) whose packets are not exactly the
// ones written, and why: "" when every one is.
std::string Par2OutputsProblem(std::span<const Par2Output> outputs);
std::string Par2OutputProblem(const Par2Output& output);

}  // namespace partiva
