// The record of what an interrupted run has proved, kept in its work folder
// (see work_folder.h) so that a later run can go on from there instead of
// from the first byte. Its text is described in docs/resume-format.md: one
// record a line, each ending in a tab and the CRC-32 of the record's text,
// so that a journal cut anywhere (a kill, a power failure) is read up to its
// last whole record and never claims a piece that the disk may not hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_stamp.h"

namespace partiva {

// The journal's name inside the work folder.
inline constexpr std::string_view kResumeJournalName = "resume-journal";

// A file the run reads, as it found it: a join's pieces.
struct JournalInput {
  std::string path;
  FileStamp stamp;  // exists is false for one that was not there

  bool operator==(const JournalInput&) const = default;
};

// What the run was, as its first records say.
struct ResumeHeader {
  std::string run;     // "split", "join"
  std::string source;  // as the user gave it
  std::string target;  // the output folder, as the user gave it
  FileStamp stamp;     // the source when the run opened it
  int64_t total = 0;   // the bytes the whole run writes
  // The settings that shape the outputs, by name ("size", "sfv", ...).
  std::map<std::string, std::string> settings;
  // The name of the one file the run makes, where that is not the source's
  // (a join's output); empty for a split.
  std::string output;
  // Every file the run reads, in order, where the source alone does not say
  // (a join's pieces); empty for a split.
  std::vector<JournalInput> inputs;
};

// A finished output piece, written and flushed to the device.
struct JournalPiece {
  int64_t number = 0;  // from 1, in order
  int64_t length = 0;
  uint32_t crc = 0;       // the CRC-32 of the bytes the run wrote into it
  std::string temporary;  // its name inside the work folder
  bool proved = false;    // the run's own read-back found those bytes
};

// The bytes of the pieces, counted from the first.
int64_t PiecesBytes(const std::vector<JournalPiece>& pieces);

struct ResumeJournal {
  ResumeHeader header;
  std::vector<JournalPiece> pieces;  // the whole records, in order

  int64_t KeptBytes() const { return PiecesBytes(pieces); }
};

// One record's line: text, a tab, the CRC-32 of text in hex and a line end.
std::string JournalRecord(std::string_view text);
// The header's records, ending in the record that says the header is whole.
std::string JournalHeaderText(const ResumeHeader& header);
std::string JournalPieceText(const JournalPiece& piece);
std::string JournalProvedText(int64_t number);

// The journal's text read up to its last whole record; nothing when the
// header is not whole or the text is not a journal of this program.
std::optional<ResumeJournal> ParseResumeJournal(std::string_view text);

// The journal in the work folder at work_path; nothing as ParseResumeJournal.
std::optional<ResumeJournal> ReadResumeJournal(const std::string& work_path);

// Appends records to a journal, each forced to the device before Append
// returns. Throws FileError naming the journal when it cannot.
class ResumeJournalWriter {
 public:
  ResumeJournalWriter() = default;
  // Creates the journal in the work folder at work_path with header's records.
  static ResumeJournalWriter Create(const std::string& work_path, const ResumeHeader& header);
  // Writes the journal anew with header's records and the pieces kept of an
  // earlier one, in place of that one in one step: a kill in between leaves
  // the earlier journal.
  static ResumeJournalWriter Rewrite(const std::string& work_path, const ResumeHeader& header,
                                     const std::vector<JournalPiece>& pieces);
  ResumeJournalWriter(ResumeJournalWriter&& other) noexcept;
  ResumeJournalWriter& operator=(ResumeJournalWriter&& other) noexcept;
  ~ResumeJournalWriter();

  bool IsOpen() const { return handle_ >= 0; }
  void Append(const std::string& records);
  // Removes the journal: the run no longer wants to be resumed.
  void Remove() noexcept;

 private:
  std::string path_;
  int handle_ = -1;
};

}  // namespace partiva
