// Checking a set of pieces where it lies, long after the split: every listed
// piece there, of the listed size, with the listed CRC-32, and together equal
// to the original. Reads from the device, not from the page cache, so a set
// copied to a stick is checked on the stick.
#pragma once

#include <cstdint>
#include <string>

#include "run/buffer_setting.h"
#include "run/run_host.h"
#include "run/run_report.h"

namespace partiva {

struct VerifySettings {
  std::string file;  // a manifest (.info), an SFV file (.sfv) or any piece
  int32_t max_buffer_size = kDefaultMaxBufferSize;
};

// One verify on the caller's thread. The log: a short header, the lists
// read, one line for each missing, extra, short, long, damaged or unreadable
// piece and each gap, then one verdict line and the elapsed time. One phase,
// its progress over the bytes read; polls cancelled after each block and
// before each piece. Succeeded only when a list was found and everything
// matches it. Never throws.
RunOutcome VerifySet(const VerifySettings& settings, RunHost& host, CancelFlag& cancelled);

}  // namespace partiva
