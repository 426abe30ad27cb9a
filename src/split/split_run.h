// The split run: copies a source file block by block into numbered pieces,
// accumulates the CRC-32 of every byte read, reads the pieces back, reports
// the verdict and writes the manifest beside the pieces.
#pragma once

#include <cstdint>
#include <string>

#include "run/buffer_setting.h"
#include "run/kept_work.h"
#include "run/run_host.h"
#include "run/run_report.h"

namespace partiva {

// A snapshot of the Split page taken when the run starts: the run never sees
// later edits of the page.
struct SplitSettings {
  std::string source;  // the file to split, as the user gave it
  std::string target;  // the output folder, used as it stands (see PiecePath)
  int64_t split_size = 0;
  int32_t max_buffer_size = kDefaultMaxBufferSize;
  bool write_sfv = false;  // also write "<source name>.sfv" with each piece's CRC-32
  // Flush each piece and drop its cached pages before its read-back, so the
  // proof reads the device (a failing or fake-capacity stick is caught).
  bool from_disk = false;
  // Recovery pieces to write for each code group of data pieces (0 to
  // kMaxRecoveryPieces): any that many pieces of a group may be lost or
  // damaged and a join still rebuilds the original.
  int32_t recovery_pieces = 0;
  // PAR2 files' recovery data as a share of the set's bytes (0: no PAR2
  // files, else 1 to kMaxPar2Percent), made from the proven pieces.
  int32_t par2_percent = 0;
  // The threads that make the PAR2 files; 0: one on every core the process
  // may run on.
  int32_t par2_threads = 0;
  // An open stream (standard input) to read the source from, to its end, in
  // place of the file source names; source is then the set's name alone.
  // -1: the source is the file source names.
  int source_stream = -1;
  // What to do with the work that an interrupted split of the same source
  // name kept in the output folder for a resume.
  KeptWork kept_work = KeptWork::kAsk;
};

// The error line's message when a write falls short (the disk or the
// file-size limit ran out of room).
inline constexpr char kShortWriteMessage[] =
    "There was a problem writing to the target file. The number of bytes written was not the number of bytes "
    "read from the source";

// One whole split on the caller's thread: buffer, header, the pieces with the
// source CRC taken while copying (a source that gives its size as 0 is read
// to its end), then the closing sequence: the pieces read back (with
// max_buffer_size as the buffer limit), the manifest and SFV file written,
// everything flushed to the device, and only then the listings and pieces
// take their names, the listings first; then the one verdict line, the
// elapsed time and the error line. Until then every piece lies under a
// temporary name in the run's work folder. A split of a file that is
// cancelled, fails or is killed before the naming keeps there the pieces it
// wrote whole, with a journal of them (resume_journal.h), and says before the
// error line how to resume it; with kept_work kResume a later split goes on
// from the first byte not proved again. A split whose source changed, a
// stream, or one that kept no whole piece removes what it wrote and says so. The run holds the set's lock (set_lock.h)
// from before its first write: a second run writing the set there is refused at once. A source whose stamp changes
// before the verdict fails the split. A file that holds another file at its final name than the run saw there is not
// named, and nothing after it. Pieces take the source's permission bits. An
// SFV file of the set that an earlier split wrote and this one does not is
// removed; so are the earlier split's pieces beyond this split's count that
// its manifest lists with the sizes they have, and a warning line before the
// verdict (and in the outcome's warnings) names the other files of the set's
// name left in the folder. A source read from source_stream is read to its
// end with no size known up front and no stamp to hold it to; one that would
// need more than kMaxPieceCount pieces fails the split ("the stream is
// longer than 9,999 pieces of SIZE"). Reports only through host; each pass is a phase
// of the run with its own progress, which polls cancelled (the copy right
// after each read and at the end of each block) and never sets it. Settings
// that no run can use (no source or
// output folder, a piece size outside 1 to kMaxPieceSize, a buffer limit
// below 1) are refused with an error line before anything starts. Never
// throws.
RunOutcome SplitFile(const SplitSettings& settings, RunHost& host, CancelFlag& cancelled);

}  // namespace partiva
