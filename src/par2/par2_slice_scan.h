// Finding every slice of a PAR2 set wherever it lies in a list of files:
// the set's files under their own names, and any others that may hold their
// data (a piece renamed, copied or cut). Each file is read once; files are
// scanned side by side on the cores the process may use, each with a
// buffer of about two slices. A slice counts as found wherever its CRC-32
// and MD5 are found; where it is found in several places, the place its own
// file puts it wins, else the first file in the list. Small files of the set
// go in batches whose slices' MD5s share the vector lanes
// (par2_small_files_scan.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "par2/par2_file_scan.h"
#include "par2/par2_set.h"

namespace partiva {

struct Par2ScanFile {
  std::string path;
  std::optional<size_t> described;  // the set's file (in Par2Set::files) it is named as, if any
  bool listed = false;              // a folder listing has just shown it as a regular file
};

struct Par2SlicePlace {
  size_t scanned = 0;  // in the list of files scanned
  int64_t offset = 0;
  bool operator==(const Par2SlicePlace&) const = default;
};

struct Par2SliceScan {
  // For each of the set's files, for each of its slices: where it was found.
  std::vector<std::vector<std::optional<Par2SlicePlace>>> places;
  // For each file scanned: the slices it holds and any read error.
  std::vector<Par2FileScanResult> scanned;

  int64_t SlicesNotFound() const;
};

struct Par2ScanHooks {
  // Bytes read. Called from the scanning threads, one call at a time.
  std::function<void(int64_t)> progress = [](int64_t) {};
  std::function<bool()> cancelled = [] { return false; };
  // At most this many files at once; 0 for the cores the process may use.
  int threads = 0;
  bool from_device = false;  // as in Par2FileScanHooks
};

// Nothing when cancelled. A file that cannot be read is named in its
// result's error, with whatever it held before the failure.
std::optional<Par2SliceScan> ScanForPar2Slices(const Par2Set& set, const std::vector<Par2ScanFile>& files,
                                               const Par2ScanHooks& hooks = {});

}  // namespace partiva
