#include "run/output_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "run/output_names_check.h"
#include "run/run_report.h"
#include "support/disk_flush.h"
#include "support/file_error.h"
#include "support/naming_put_back.h"
#include "support/path_parts.h"
#include "support/run_error.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// At most this many names on a line of the log; a longer list gives the
// first of them and how many more.
constexpr size_t kNamesShown = 12;

// Thousands of pieces take their names in a blink: the host hears the count
// a few times a second, as often as it can be read.
constexpr std::chrono::milliseconds kCountInterval{200};

std::string NamesText(std::vector<std::string> names, bool sorted) {
  if (sorted) std::sort(names.begin(), names.end());
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamesShown) {
    text += " and " + std::to_string(names.size() - kNamesShown) + " more, up to " + names.back();
  }
  return EscapeControlCharacters(text);
}

uint64_t InodeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) ThrowFileError("cannot look at", path, errno);
  return static_cast<uint64_t>(info.st_ino);
}

void SyncFolder(int handle, const std::string& shown) {
  if (::fsync(handle) != 0) ThrowFileError("error flushing", shown, errno);
}

}  // namespace

OutputBatch::OutputBatch(RunHost& host, WorkFolder& work, std::string run)
    : host_(host), work_(work), run_(std::move(run)) {}

void OutputBatch::Add(ReplacementFile& file) { files_.push_back(&file); }

std::string OutputBatch::JournalPath() const { return JoinPath(work_.Path(), kNamingJournalName); }

void OutputBatch::Name() {
  named_.clear();
  if (files_.empty()) return;
  std::vector<std::string> finals;
  for (const ReplacementFile* file : files_) finals.push_back(file->FinalPath());
  if (auto problem = NamesTakingProblem(finals)) throw RunError(*problem);
  const std::vector<NamingEntry> entries = Plan();
  WriteNamingJournal(JournalPath(), entries);
  const NamingJournal journal{entries, false};
  ReportNamed(0, false);
  try {
    KeepAside(entries);
    Rename();
    FlushToDisk(finals);  // the new entries of the folder
    MarkNamingDone(JournalPath());
  } catch (...) {
    PutBack(journal);
    throw;
  }
  DropKeptFiles(work_.FolderHandle(), journal);
  ::unlink(JournalPath().c_str());
  named_ = std::move(finals);
  std::vector<std::string> names;
  for (const std::string& path : named_) names.push_back(ExtractFileName(path));
  host_.AddToLog(true, "Named: " + NamesText(names, false));
}

// What each rename will do, before any is done: the journal must know every
// kept file before it exists and every name before it is taken.
std::vector<NamingEntry> OutputBatch::Plan() const {
  std::vector<NamingEntry> entries;
  for (size_t i = 0; i < files_.size(); ++i) {
    const ReplacementFile& file = *files_[i];
    if (!work_.IsInParent(file.FinalPath())) {
      ThrowFileError("cannot name", file.FinalPath(), "it lies outside the run's output folder");
    }
    file.CheckFinalPathUnchanged();
    const bool earlier = file.FoundAtFinalPath();
    entries.push_back({ExtractFileName(file.FinalPath()), InodeOf(file.CurrentPath()), earlier ? long(i + 1) : 0});
  }
  return entries;
}

// A hard link in the work folder keeps each earlier file while its name
// still shows it; where the file system has no hard links, the file itself
// moves there.
void OutputBatch::KeepAside(const std::vector<NamingEntry>& entries) {
  const int parent = work_.ParentHandle();
  const int work = work_.FolderHandle();
  for (size_t i = 0; i < entries.size(); ++i) {
    const NamingEntry& entry = entries[i];
    if (entry.kept == 0) continue;
    const std::string kept = KeptFileName(entry.name, entry.kept);
    if (::linkat(parent, entry.name.c_str(), work, kept.c_str(), 0) != 0 &&
        ::renameat(parent, entry.name.c_str(), work, kept.c_str()) != 0) {
      ThrowFileError("cannot keep the earlier file aside before replacing", files_[i]->FinalPath(), errno);
    }
    // The link changed the file's own times: Commit looks for it as it is now.
    files_[i]->ExpectAtFinalPath(StampOfName(files_[i]->FinalPath()));
  }
  SyncFolder(work, work_.Path());
}

void OutputBatch::Rename() {
  for (size_t i = 0; i < files_.size(); ++i) {
    files_[i]->Commit(ReplacementFile::Flush::Later);
    ReportNamed(i + 1, i + 1 == files_.size());
  }
}

void OutputBatch::ReportNamed(size_t named, bool last) {
  const auto now = std::chrono::steady_clock::now();
  if (named > 0 && !last && now - reported_ < kCountInterval) return;
  reported_ = now;
  const auto done = static_cast<int64_t>(named);
  const auto total = static_cast<int64_t>(files_.size());
  host_.SetProgress(ProgressPosition(done, total));
  host_.SetProgressBytes(done, total);
}

void OutputBatch::PutBack(const NamingJournal& journal) noexcept {
  const PutBackResult result = PutBackKeptFiles(work_.ParentHandle(), work_.FolderHandle(), journal);
  try {
    if (!result.put_back.empty()) {
      host_.AddToLog(true, "Put back what the " + run_ + " had replaced: " + NamesText(result.put_back, true));
    }
    if (!result.freed.empty()) {
      host_.AddToLog(
          true, "Removed what the " + run_ + " had named where no file stood before: " + NamesText(result.freed, true));
    }
    if (!result.failed.empty()) {
      // The journal and the kept files stay: the next run in this folder
      // finds the work folder dead and puts them back.
      work_.LeaveForRecovery();
      host_.AddToLog(true, "Could not put back what the " + run_ + " had replaced: " + NamesText(result.failed, true) +
                               ". The earlier files are kept in '" + work_.Path() +
                               "'; the next run of Partiva in this folder puts them back.");
      return;
    }
  } catch (...) {
    // The log is lost, not the files.
  }
  ::unlink(JournalPath().c_str());
}

}  // namespace partiva
