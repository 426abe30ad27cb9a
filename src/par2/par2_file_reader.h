// Reading one file that a PAR2 set describes, in order, without writing
// anything: each slice that the scan found is read where it lies, each
// missing one rebuilt from the recovery slices, and every slice is held
// against its MD5 and CRC-32 before a byte of it is given. The missing
// slices are rebuilt a window at a time, as many as the window's bytes hold,
// so memory stays bounded however long the file; the decoder reads the set
// again for each window.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "par2/par2_decoder.h"
#include "par2/par2_set_check.h"
#include "support/raw_file.h"

namespace partiva {

class Par2FileReader {
 public:
  // File file of reading's set; window is the bytes the rebuilt slices of a
  // window may take (at least one slice). reading must outlive the reader.
  Par2FileReader(const Par2CheckReading& reading, size_t file, int64_t window, Par2Hooks hooks = {});

  // Up to count bytes of the file, fewer only at its end. Raises RunError
  // for a slice that is not as described or cannot be rebuilt, FileError
  // for one that cannot be read, and Par2Stopped once hooks say so.
  int64_t Read(uint8_t* buffer, int64_t count);
  int64_t Length() const;

 private:
  void LoadSlice();
  void RebuildWindow();

  const Par2CheckReading& reading_;
  const Par2Set& set_;
  const size_t file_;
  const int64_t window_;
  Par2Hooks hooks_;
  Par2DecodeRequest request_;
  int64_t first_ = 0;       // the file's first slice in the set
  int64_t next_slice_ = 0;  // of the file, to be loaded
  std::vector<uint8_t> slice_;
  int64_t slice_length_ = 0;                         // the data in slice_
  int64_t given_ = 0;                                // of slice_
  std::map<int64_t, std::vector<uint8_t>> rebuilt_;  // of the window, by the file's slice
  std::map<size_t, RawFile> open_;                   // by scanned file
};

}  // namespace partiva
