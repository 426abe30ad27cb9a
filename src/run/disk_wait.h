// The closing flush as a phase that shows what it waits for: the bytes the
// system still holds for the disks, counted down while the flush runs.
#pragma once

#include <string>
#include <vector>

#include "run/run_sequence.h"

namespace partiva {

// FlushToDisk of paths in the phase "Waiting for the disk", whose count is
// the bytes that reached the disk of those waiting when it began. Raises
// what FlushToDisk raises.
void WaitForTheDisk(RunSequence& run, const std::vector<std::string>& paths);

}  // namespace partiva
