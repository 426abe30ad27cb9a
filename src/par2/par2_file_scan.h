// Finding a PAR2 set's slices in one file, wherever they lie. The file is
// read once from its start, into a buffer of about two slices, and its
// CRC-32 taken on the way, so that a caller's lists need no read of their
// own. Where the
// slice that should come next is there (its own file's next slice, or the
// one after the slice just found), one CRC-32 and one MD5 of the slice's
// bytes find it, so an intact file costs one read. Elsewhere a CRC-32 of a
// slice-sized window slides on byte by byte until its value is a wanted
// slice's and that slice's MD5 confirms it. A file's last, shorter slice is
// looked for where it should follow, where its own file puts it, and at the
// end of every file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "par2/par2_wanted_slices.h"
#include "support/raw_file.h"

namespace partiva {

// How a slice was found. par2 clients find full slices anywhere, but a
// file's last, shorter slice only in some of these places, so a caller that
// predicts their verdict can tell them apart.
enum class Par2FoundBy {
  kWindow,         // a whole slice-sized window (a shorter slice: its data and the zeros)
  kAfterPrevious,  // a shorter slice right after the slice before it of the same file
  kOwnPlace,       // a shorter slice where its own file puts it, with no slice before it found
  kFileEnd,        // a shorter slice as the last bytes of the file scanned
};

struct Par2SliceMatch {
  size_t file = 0;     // the set's file whose slice this is (in Par2Set::files)
  int64_t slice = 0;   // within that file
  int64_t offset = 0;  // where it lies in the file scanned
  Par2FoundBy by = Par2FoundBy::kWindow;
};

struct Par2FileScanHooks {
  std::function<void(int64_t)> progress = [](int64_t) {};  // bytes read
  std::function<bool()> cancelled = [] { return false; };
  // The file's cached pages dropped before and after, so that what is
  // read is what the device holds.
  bool from_device = false;
};

struct Par2FileScanResult {
  std::vector<Par2SliceMatch> matches;  // in offset order
  std::string error;                    // why the file could not be read to its end; empty when it was
  int64_t length = -1;                  // the bytes read to its end; -1 where it was not
  uint32_t crc = 0;                     // the CRC-32 of those bytes, when they were read to the end
  bool cancelled = false;
};

// Scans the file at path; described is the set's file it is named as, if
// any. A slice whose checksums equal others' (the same bytes) is matched
// as the one expected there, else as the first of them.
Par2FileScanResult ScanFileForPar2Slices(const std::string& path, std::optional<size_t> described,
                                         const Par2WantedSlices& wanted, const Par2FileScanHooks& hooks = {});

// The same for a file already open, whose first bytes a caller has read
// (all of them where read_to_end: the file may then be closed) and counted
// as progress, with its cached pages dropped where hooks ask for that: the
// scan goes on from there, so the file is still opened and read once.
Par2FileScanResult ScanOpenFileForPar2Slices(RawFile file, std::span<const uint8_t> read, bool read_to_end,
                                             std::optional<size_t> described, const Par2WantedSlices& wanted,
                                             const Par2FileScanHooks& hooks = {});

}  // namespace partiva
