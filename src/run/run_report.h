// The frame that the split and join runs share: header, transfer buffer,
// block lines, progress, verification report, elapsed time and error line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/read_back_proof.h"
#include "run/run_host.h"
#include "run/run_outcome.h"
#include "support/file_checksum.h"
#include "support/memory_block.h"
#include "support/run_error.h"

namespace partiva {

inline constexpr char kCancelledMessage[] = "Operation cancelled.";

// Clears the log and writes the seven header lines.
void LogRunHeader(RunHost& host, std::string_view source, std::string_view target, std::string_view mode,
                  int64_t piece_size, int64_t buffer_size);

// A transfer buffer of at most size bytes. While a request fails it is cut by
// ten times its whole hundreds (104,857,600 -> 94,371,840 -> 84,934,660); on
// return size holds the granted size. Throws RunError when size is not
// positive or even a request below 100 bytes cannot be had.
MemoryBlock AllocateBuffer(int64_t& size);

// done * 100 / total, kept within 0 to 100 (a file that grew or was empty at
// the start would otherwise push the bar out of range).
int ProgressPosition(int64_t done, int64_t total);
// The update after a read: half of the block just read counts as done. A
// block may be longer than any buffer (a whole piece written to a stream).
int ProgressAfterRead(int64_t done, int64_t bytes_read, int64_t total);

// Moves the bar while a long block is read, as the update after the read
// would with the bytes read so far; at most every few tenths of a second,
// so a short block shows only its two regular updates.
class BlockReadProgress {
 public:
  BlockReadProgress(RunHost& host, int64_t done, int64_t total);
  void operator()(int64_t read_so_far);

 private:
  RunHost& host_;
  int64_t done_;
  int64_t total_;
  int position_ = -1;
  std::chrono::steady_clock::time_point next_;
};

void LogReadingLine(RunHost& host, std::string_view file_name, int64_t count);
void LogWritingLine(RunHost& host, std::string_view file_name, int64_t count);

// "Elapsed Time: <h>hrs, <m>mins, <s>secs".
std::string ElapsedTimeText(std::chrono::milliseconds span);
void LogElapsedTime(RunHost& host, std::chrono::steady_clock::time_point start);

// "ERROR: " and the message, time-stamped.
void LogErrorLine(RunHost& host, std::string_view message);

// A later error takes the place of an earlier one in a run's error line; the
// earlier one is logged at once as an error line of its own, so that it is
// not lost behind the later one (a failed piece behind a manifest's error).
void ReplaceError(RunHost& host, std::optional<std::string>& error, std::string later);

}  // namespace partiva
