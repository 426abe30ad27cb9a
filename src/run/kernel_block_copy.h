// Copying one block of a run from a file to another inside the system
// (copy_file_range): the bytes cross memory once, as in `cat`, instead of
// being read into our buffer and written out of it. They are still
// checksummed as read: a second thread reads the source again right behind
// the copy (SourceReadBehind) while the output's read-back reads what was
// written, so the proof that the two agree is the same as for a copy
// through our own buffer.
#pragma once

#include <cstdint>
#include <functional>

#include "run/block_copy.h"
#include "run/run_host.h"
#include "support/raw_file.h"

namespace partiva {

// CopyBlock's contract, for a source that is a plain file read from its
// position. Blocks too small to gain from it, a file system that cannot
// copy between the two files (or a test's injected faults) go through
// window as CopyBlock does; a copy that fails part way goes on that way
// from where it stopped, so any error is reported by the read or write that
// meets it.
BlockCopyResult CopyFileBlock(RawFile& source, RawFile& target, uint8_t* window, int64_t window_size,
                              const BlockCopyRequest& request, const CancelFlag& cancelled,
                              const std::function<void(int64_t)>& read_progress);

}  // namespace partiva
