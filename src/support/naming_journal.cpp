/*
 * Turns the names a run takes into journal text and back, and writes that text so that it outlasts
 * a crash. After a fixed first line, each entry is a line of the form "name <inode> <kept>
 * <escaped name>", on which NamingJournalText and ParseNamingJournal must agree.
 * WriteNamingJournal has to come first, as it creates the file; MarkNamingDone only appends to it.
 * Both go through WriteDurably, which throws unless the data was forced out.
 */
#include "support/naming_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "support/file_error.h"
#include "support/path_parts.h"
#include "support/work_folder_layout.h"

namespace partiva {
namespace {

constexpr std::string_view kFirstLine = "Partiva naming journal\n";
constexpr std::string_view kNameKey = "name ";
constexpr std::string_view kDoneLine = "done";
constexpr std::string_view kKeptSuffix = ".partiva-kept";
// With two dots, a number of up to 19 digits and the 13-byte suffix, a kept name has at most 234
// bytes, below the usual limit of 255.
constexpr size_t kNameBytesKept = 200;

// Keeps a parsed name inside its folder: a slash or ".." would let a journal line point elsewhere.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Takes the decimal number at the start of text and the blank after it.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The blank is required, so a number that ends the text is refused. "42 0 a.bin" gives 42 and
  // leaves "0 a.bin".
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

std::optional<NamingEntry> ParseEntry(std::string_view line) {
  NamingEntry entry;
  // from_chars takes no minus sign for the unsigned inode, but kept is signed and needs its own
  // check.
  if (!TakeNumber(line, entry.inode) || !TakeNumber(line, entry.kept) || entry.kept < 0) return std::nullopt;
  std::optional<std::string> name = UnescapeWorkName(line);
  if (!name || !IsPlainName(*name)) return std::nullopt;
  entry.name = std::move(*name);
  return entry;
}

// Appends text to the file at path (made when create) and forces it to the device.
void WriteDurably(const std::string& path, std::string_view text, bool create) {
  // Creating fails if the path already exists, and appending fails if it does not, so "done" never
  // lands in a file without entries made by this open.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : O_APPEND);
  const int handle = ::open(path.c_str(), flags, 0600);
  if (handle < 0) ThrowFileError("cannot write the naming journal", path, errno);
  int error = 0;
  while (!text.empty() && error == 0) {
    const ssize_t written = ::write(handle, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that moves nothing counts as a full device; otherwise the loop would never end.
    if (written <= 0)
      error = written < 0 ? errno : ENOSPC;
    else
      text.remove_prefix(static_cast<size_t>(written));
  }
  if (error == 0 && ::fdatasync(handle) != 0) error = errno;
  ::close(handle);
  if (error != 0) {
    // A journal cut short would outlive the work folder's own clean-up.
    if (create) ::unlink(path.c_str());
    ThrowFileError("cannot write the naming journal", path, error);
  }
  if (!create) return;
  // The journal's own entry must outlive a crash as well as its text.
  const std::string folder = FolderOfPath(path);
  const int folder_handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_handle < 0 || ::fsync(folder_handle) != 0) error = errno;
  if (folder_handle >= 0) ::close(folder_handle);
  if (error != 0) {
    ::unlink(path.c_str());
    ThrowFileError("cannot write the naming journal", path, error);
  }
}

}  // namespace

// Names that share their first 200 bytes are told apart by number alone.
std::string KeptFileName(std::string_view final_name, long number) {
  return "." + std::string(final_name.substr(0, kNameBytesKept)) + "." + std::to_string(number) +
         std::string(kKeptSuffix);
}

std::string NamingJournalText(const std::vector<NamingEntry>& entries) {
  std::string text(kFirstLine);
  for (const NamingEntry& entry : entries) {
    text += std::string(kNameKey) + std::to_string(entry.inode) + " " + std::to_string(entry.kept) + " " +
            EscapeWorkName(entry.name) + "\n";
  }
  return text;
}

std::optional<NamingJournal> ParseNamingJournal(std::string_view text) {
  if (!text.starts_with(kFirstLine)) return std::nullopt;
  text.remove_prefix(kFirstLine.size());
  NamingJournal journal;
  // Only whole lines count: the last one may have been cut short by a crash,
  // and then it is not there yet.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line == kDoneLine) {
      journal.done = true;
    } else if (line.starts_with(kNameKey)) {
      std::optional<NamingEntry> entry = ParseEntry(line.substr(kNameKey.size()));
      if (!entry) return std::nullopt;
      journal.entries.push_back(std::move(*entry));
    } else {
      // One unknown whole line voids the entire journal instead of being skipped.
      return std::nullopt;
    }
  }
  return journal;
}

void WriteNamingJournal(const std::string& path, const std::vector<NamingEntry>& entries) {
  WriteDurably(path, NamingJournalText(entries), true);
}

// If a crash cuts this line short, its newline is missing and ParseNamingJournal still reports the
// journal as not done.
void MarkNamingDone(const std::string& path) { WriteDurably(path, std::string(kDoneLine) + "\n", false); }

}  // namespace partiva
