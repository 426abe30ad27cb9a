/*
 * Turns a run's progress into checked lines of text and back, so that a later run can go on from
 * it. JournalRecord seals each record and WholeRecords checks it, so the text builders and the
 * Read functions must change together. ParseResumeJournal refuses the journal on a bad header
 * record, but on a bad piece record it keeps the pieces before it. Rewrite puts a new journal in
 * place and returns a writer that holds the same file open for Append.
 */
#include "support/resume_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "support/crc32.h"
#include "support/disk_flush.h"
#include "support/file_error.h"
#include "support/path_parts.h"
#include "support/work_folder_layout.h"

namespace partiva {
namespace {

constexpr std::string_view kFirstRecord = "partiva-resume 1";
// Parts the header from the pieces; without it a header cut between two records would pass for a
// whole one.
constexpr std::string_view kHeaderEnd = "header-end";

// Splits at single spaces into at most count words, and returns at least one. Words("piece 1 500",
// 2) gives "piece" and "1 500"; two spaces in a row give an empty word.
std::vector<std::string_view> Words(std::string_view text, size_t count) {
  std::vector<std::string_view> words;
  while (words.size() + 1 < count) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) break;
    words.push_back(text.substr(0, space));
    text.remove_prefix(space + 1);
  }
  words.push_back(text);  // the rest, which may hold spaces (a name)
  return words;
}

// True only when the whole text is one number that fits Number, so "12x", an empty text and an
// overflow all fail.
template <typename Number>
bool ToNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The texts of the whole records, each checked against its CRC-32, up to the
// first that is cut or does not match.
std::vector<std::string_view> WholeRecords(std::string_view text) {
  std::vector<std::string_view> records;
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    const std::string_view line = text.substr(0, end);
    // The last tab is the separator, so a tab inside the record's own text does no harm.
    const size_t tab = line.rfind('\t');
    uint32_t crc = 0;
    if (tab == std::string_view::npos || !ToNumber(line.substr(tab + 1), crc, 16)) break;
    const std::string_view record = line.substr(0, tab);
    if (CrcOfBlock(record.data(), record.size()) != crc) break;
    records.push_back(record);
  }
  return records;
}

bool ReadStamp(std::string_view text, FileStamp& s) {
  const std::vector<std::string_view> v = Words(text, 5);
  s.exists = true;
  return v.size() == 5 && ToNumber(v[0], s.device) && ToNumber(v[1], s.inode) && ToNumber(v[2], s.size) &&
         ToNumber(v[3], s.modified_ns) && ToNumber(v[4], s.changed_ns);
}

std::string StampText(const FileStamp& s) {
  return std::to_string(s.device) + " " + std::to_string(s.inode) + " " + std::to_string(s.size) + " " +
         std::to_string(s.modified_ns) + " " + std::to_string(s.changed_ns);
}

// "input <stamp> <path>", or "input - <path>" for a file that was not there.
bool ReadInputRecord(std::string_view text, ResumeHeader& header) {
  JournalInput input;
  const std::vector<std::string_view> v = Words(text, 2);
  if (v.size() == 2 && v[0] == "-") {
    std::optional<std::string> path = UnescapeWorkName(v[1]);
    if (!path) return false;
    header.inputs.push_back({std::move(*path), {}});
    return true;
  }
  const std::vector<std::string_view> w = Words(text, 6);
  if (w.size() != 6) return false;
  std::optional<std::string> path = UnescapeWorkName(w[5]);
  // The stamp is the text before the path, less one space: in "8 42 100 5 6 a.001" the path starts
  // at offset 13, so the first 12 characters go to ReadStamp.
  if (!path || !ReadStamp(text.substr(0, static_cast<size_t>(w[5].data() - text.data() - 1)), input.stamp)) {
    return false;
  }
  input.path = std::move(*path);
  header.inputs.push_back(std::move(input));
  return true;
}

// An unknown kind fails, and ParseResumeJournal then refuses the whole journal, so a record added
// to JournalHeaderText needs a case here too. A repeated record overwrites the earlier value,
// except input, which adds to the list.
bool ReadHeaderRecord(std::string_view record, ResumeHeader& header) {
  const std::vector<std::string_view> words = Words(record, 2);
  if (words.size() < 2) return false;
  const std::string_view kind = words[0];
  if (kind == "run") {
    header.run = words[1];
    return true;
  }
  if (kind == "source" || kind == "target" || kind == "output") {
    std::optional<std::string> name = UnescapeWorkName(words[1]);
    if (!name) return false;
    (kind == "source" ? header.source : kind == "target" ? header.target : header.output) = *name;
    return true;
  }
  if (kind == "input") return ReadInputRecord(words[1], header);
  if (kind == "total") return ToNumber(words[1], header.total);
  if (kind == "setting") {
    const std::vector<std::string_view> setting = Words(words[1], 2);
    if (setting.size() != 2) return false;
    header.settings[std::string(setting[0])] = std::string(setting[1]);
    return true;
  }
  if (kind == "stamp") return ReadStamp(words[1], header.stamp);
  return false;
}

// A piece record, or a proved record for a piece already read.
bool ReadPieceRecord(std::string_view record, std::vector<JournalPiece>& pieces) {
  const std::vector<std::string_view> words = Words(record, 5);
  if (words[0] == "proved" && words.size() == 2) {
    int64_t number = 0;
    // Piece n stands at index n - 1, so a number without a piece read before it is refused: with
    // two pieces, 0 and 3 both fail.
    if (!ToNumber(words[1], number) || number < 1 || number > static_cast<int64_t>(pieces.size())) return false;
    pieces[static_cast<size_t>(number - 1)].proved = true;
    return true;
  }
  JournalPiece piece;
  if (words[0] != "piece" || words.size() != 5 || !ToNumber(words[1], piece.number) ||
      !ToNumber(words[2], piece.length) || !ToNumber(words[3], piece.crc, 16)) {
    return false;
  }
  std::optional<std::string> name = UnescapeWorkName(words[4]);
  // Pieces come in order, each a file of the folder itself.
  if (!name || !IsWorkTemporaryName(*name) || piece.number != static_cast<int64_t>(pieces.size()) + 1 ||
      piece.length < 0) {
    return false;
  }
  piece.temporary = std::move(*name);
  pieces.push_back(std::move(piece));
  return true;
}

// A write may take only part of the text, so the loop goes on with the rest. A return of 0 sets no
// errno and is reported as a full disk. path serves only the message.
void WriteAllTo(int handle, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    const ssize_t written = ::write(handle, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ThrowFileError("error writing to", path, written < 0 ? errno : ENOSPC);
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void SyncTo(int handle, const std::string& path) {
  if (!SyncFileData(handle)) ThrowFileError("error flushing", path, errno);
}

int CreateFile(const std::string& path) {
  // O_TRUNC clears what a killed run may have left under this name; O_NOFOLLOW makes the open fail
  // when the name is a symbolic link.
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle < 0) ThrowFileError("cannot create", path, errno);
  return handle;
}

}  // namespace

int64_t PiecesBytes(const std::vector<JournalPiece>& pieces) {
  int64_t bytes = 0;
  for (const JournalPiece& piece : pieces) bytes += piece.length;
  return bytes;
}

// text must hold no line end, because WholeRecords would cut the record there.
std::string JournalRecord(std::string_view text) {
  return std::string(text) + "\t" + CrcToHex(CrcOfBlock(text.data(), text.size())) + "\n";
}

std::string JournalHeaderText(const ResumeHeader& header) {
  std::string text = JournalRecord(kFirstRecord) + JournalRecord("run " + header.run) +
                     JournalRecord("source " + EscapeWorkName(header.source)) +
                     JournalRecord("target " + EscapeWorkName(header.target)) +
                     JournalRecord("stamp " + StampText(header.stamp)) +
                     JournalRecord("total " + std::to_string(header.total));
  for (const auto& [name, value] : header.settings) text += JournalRecord("setting " + name + " " + value);
  if (!header.output.empty()) text += JournalRecord("output " + EscapeWorkName(header.output));
  for (const JournalInput& input : header.inputs) {
    const std::string stamp = input.stamp.exists ? StampText(input.stamp) : "-";
    text += JournalRecord("input " + stamp + " " + EscapeWorkName(input.path));
  }
  return text + JournalRecord(kHeaderEnd);
}

std::string JournalPieceText(const JournalPiece& piece) {
  return JournalRecord("piece " + std::to_string(piece.number) + " " + std::to_string(piece.length) + " " +
                       CrcToHex(piece.crc) + " " + EscapeWorkName(piece.temporary));
}

// A record of its own, so a piece can be marked proved later by appending alone.
std::string JournalProvedText(int64_t number) { return JournalRecord("proved " + std::to_string(number)); }

std::optional<ResumeJournal> ParseResumeJournal(std::string_view text) {
  const std::vector<std::string_view> records = WholeRecords(text);
  if (records.empty() || records[0] != kFirstRecord) return std::nullopt;
  ResumeJournal journal;
  size_t next = 1;
  for (; next < records.size() && records[next] != kHeaderEnd; ++next) {
    if (!ReadHeaderRecord(records[next], journal.header)) return std::nullopt;
  }
  // stamp.exists is still false when no stamp record was read, so this test also demands that
  // record.
  if (next == records.size() || journal.header.run.empty() || !journal.header.stamp.exists) return std::nullopt;
  for (++next; next < records.size(); ++next) {
    // After pieces 1 and 2, a record for piece 4 ends the reading with two pieces kept.
    if (!ReadPieceRecord(records[next], journal.pieces)) break;
  }
  return journal;
}

std::optional<ResumeJournal> ReadResumeJournal(const std::string& work_path) {
  const std::string path = JoinPath(work_path, std::string(kResumeJournalName));
  // O_NONBLOCK keeps the open from hanging on a FIFO of this name.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(handle, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(handle);
  return ParseResumeJournal(text);
}

ResumeJournalWriter ResumeJournalWriter::Create(const std::string& work_path, const ResumeHeader& header) {
  return Rewrite(work_path, header, {});
}

// The new text goes to a second file that is flushed before the rename, so the journal's name does
// not lead to text still on its way to the device. The earlier journal is not appended to, since
// records after a cut line would not be read.
ResumeJournalWriter ResumeJournalWriter::Rewrite(const std::string& work_path, const ResumeHeader& header,
                                                 const std::vector<JournalPiece>& pieces) {
  const std::string path = JoinPath(work_path, std::string(kResumeJournalName));
  const std::string fresh = path + ".new";
  std::string text = JournalHeaderText(header);
  for (const JournalPiece& piece : pieces) {
    text += JournalPieceText(piece);
    if (piece.proved) text += JournalProvedText(piece.number);
  }
  ResumeJournalWriter writer;
  writer.path_ = path;
  // The writer owns the handle from here, so its destructor closes it when a later step throws.
  writer.handle_ = CreateFile(fresh);
  try {
    WriteAllTo(writer.handle_, text, path);
    SyncTo(writer.handle_, path);
    if (::rename(fresh.c_str(), path.c_str()) != 0) ThrowFileError("cannot create", path, errno);
  } catch (...) {
    ::unlink(fresh.c_str());
    throw;
  }
  // The handle stays on the renamed file, and Append goes on where this text ended.
  return writer;
}

ResumeJournalWriter::ResumeJournalWriter(ResumeJournalWriter&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

ResumeJournalWriter& ResumeJournalWriter::operator=(ResumeJournalWriter&& other) noexcept {
  // Without this test a self-move would close the handle and then keep its number.
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ResumeJournalWriter::~ResumeJournalWriter() {
  if (handle_ >= 0) ::close(handle_);
}

// Does nothing on a writer that holds no journal: default-made, moved from or after Remove.
// Several records may come in one string and share one flush.
void ResumeJournalWriter::Append(const std::string& records) {
  if (handle_ < 0) return;
  WriteAllTo(handle_, records, path_);
  SyncTo(handle_, path_);
}

void ResumeJournalWriter::Remove() noexcept {
  if (handle_ < 0) return;
  ::close(std::exchange(handle_, -1));
  ::unlink(path_.c_str());
}

}  // namespace partiva
