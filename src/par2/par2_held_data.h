// What a scan found in the wrong file, in the words verify shows:
// "a.bin.0004 holds the data of a.bin.0003" for a whole file's slices, or
// "a.bin.0003.bak holds 3 of the 16 slices of a.bin.0003".
#pragma once

#include <string>
#include <vector>

#include "par2/par2_set.h"
#include "par2/par2_slice_scan.h"

namespace partiva {

// One line for each file scanned and each of the set's files other than
// the one it is named as whose slices it holds; in the order of the files
// scanned, then of the set's files' names.
std::vector<std::string> Par2DataHeldElsewhere(const Par2Set& set, const std::vector<Par2ScanFile>& files,
                                               const Par2SliceScan& scan);

}  // namespace partiva
