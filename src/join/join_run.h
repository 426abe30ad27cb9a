// The join run: copies the pieces of a set, in order, into one output file,
// checksums every byte written, reads the output back and reports the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/join_output_path.h"
#include "run/buffer_setting.h"
#include "run/kept_work.h"
#include "run/run_host.h"
#include "run/run_report.h"
#include "set/piece_set.h"

namespace partiva {

// A snapshot of the Join page taken when the run starts: the run never sees
// later edits of the page.
struct JoinSettings {
  std::string source;              // the chosen piece, shown in the header
  std::string target;              // the output folder; "/" is added when missing
  std::vector<std::string> files;  // the pieces in join order
  int32_t max_buffer_size = kDefaultMaxBufferSize;
  // The set as its folder lists it, when files came from it: a set with a
  // JoinProblem is not joined, pieces left out of it are named, and after
  // the report the output is held against its manifest and SFV file.
  std::optional<PieceSet> set{};
  // Flush the output and drop its cached pages, then read it back from the
  // disk instead of checking the blocks while they are in the cache.
  bool from_disk = false;
  // What to do with the output that an interrupted join into the same file
  // in the same folder kept for a resume.
  KeptWork kept_work = KeptWork::kAsk;
};

// One whole join on the caller's thread: buffer, header, the copy in list
// order with the CRC of the written bytes, closing sequence, verification
// report (the output read back with max_buffer_size as the buffer limit),
// elapsed-time line, the checks against the set's manifest and SFV file, and
// the error line. The output is flushed to the disk before the verdict.
// Reports only through host; each pass is a phase of the run with its own
// progress, which polls cancelled (the copy after every read and every
// write) and never sets it. The output is written under a temporary name and takes its
// own name once every check has held; a run that stops before that leaves
// any earlier file of that name as it was. A join that is cancelled, fails
// or is killed before the naming keeps its work folder with the output as
// far as whole pieces were written and flushed, and a journal of them
// (join_journal.h), and says before the error line how to resume it; with
// kept_work kResume a later join of the same pieces goes on after them, once
// read again from the disk. A join whose output is proved wrong by the set's
// lists, or that kept no whole piece, removes what it wrote. Never throws.
RunOutcome JoinFiles(const JoinSettings& settings, RunHost& host, CancelFlag& cancelled);

}  // namespace partiva
