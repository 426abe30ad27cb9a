// Scanning many small files of a PAR2 set together. A file of a few slices
// costs one MD5 stream per slice, too short to fill the vector lanes on its
// own, so a batch of them is read whole and each slice that its CRC-32
// finds in its own place goes into one HashTogether with all the others.
// A file whose every slice is confirmed there, at its described length,
// gets the result the full scan would give it; any other file (a slice
// missing or moved, another length) goes through the full scan, which
// looks everywhere, from the bytes already read: each file is opened and
// read once, and closed before the next is opened.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "par2/par2_file_scan.h"
#include "par2/par2_set.h"
#include "par2/par2_wanted_slices.h"

namespace partiva {

struct Par2SmallFile {
  std::string path;
  size_t described = 0;  // the set's file it is named as
  bool listed = false;   // a folder listing has just shown it as a regular file
  Par2FileScanResult* result = nullptr;
};

// The files that a batch takes: the set's own, described as at most this long.
inline constexpr int64_t kPar2SmallFileBytes = int64_t{1} << 20;

// Fills each file's result as ScanFileForPar2Slices would.
void ScanSmallFilesTogether(std::span<const Par2SmallFile> files, const Par2Set& set, const Par2WantedSlices& wanted,
                            const Par2FileScanHooks& hooks);

}  // namespace partiva
