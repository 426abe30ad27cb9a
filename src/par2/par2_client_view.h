// What a par2 client would find of a scan's slices. It reads only the files
// the set names, and finds a file's last, shorter slice only right after
// the slice before it, or as the last bytes of a file that has its
// described length or is shorter than a slice; a shorter slice shifted
// inside a longer file, or followed by other bytes, it counts as lost. The
// advice to run par2 must predict that verdict, not this scanner's.
#pragma once

#include <cstdint>
#include <vector>

#include "par2/par2_set.h"
#include "par2/par2_slice_scan.h"

namespace partiva {

// The slices the scan found that a par2 client would not; sizes[i] is the
// length of files[i].
int64_t SlicesPar2Misses(const Par2Set& set, const std::vector<Par2ScanFile>& files, const std::vector<int64_t>& sizes,
                         const Par2SliceScan& scan);

}  // namespace partiva
