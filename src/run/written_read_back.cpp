#include "run/written_read_back.h"

#include <fcntl.h>

#include "support/file_error.h"

namespace partiva {
namespace {

// The bytes of one proof: enough that a large file has few of them, few
// enough that a run's pieces and blocks still fall on their edges.
constexpr int64_t kStretch = 8 * 1024 * 1024;

}  // namespace

WrittenFileReadBack::WrittenFileReadBack(int32_t buffer_limit) : read_back_(buffer_limit) {}

void WrittenFileReadBack::Follow(RawFile& written, const std::string& path, int64_t start) {
  own_stamp_ = written.Stamp();
  written_ = start;
  queued_ = start;
  stretch_start_ = start;
  items_ = 0;
  unprovable_ = false;
  reader_.reset();
  try {
    reader_ = std::make_shared<RawFile>(RawFile::OpenForReading(path, written.Path()));
    // Reading our own writes back is no second use of the data: its pages
    // should age as written once, and the system spares itself marking
    // them used (measured: a tenth of the run's processor time). Advice only.
    ::posix_fadvise(reader_->Handle(), 0, 0, POSIX_FADV_NOREUSE);
  } catch (const FileError&) {
    // The file is then read whole at the verdict, where a failure counts.
    unprovable_ = true;
  }
}

void WrittenFileReadBack::BeforeWrite(RawFile& target) { NoteCurrentStamp(target.Stamp()); }

void WrittenFileReadBack::AfterWrite(RawFile& target, int64_t offset, int64_t length) {
  own_stamp_ = target.Stamp();
  // Our writes only ever append; any other would leave a hole in the proof.
  if (offset != written_) unprovable_ = true;
  written_ = offset + length;
  if (!reader_ || unprovable_ || length <= 0) return;
  // Queued at once, for the step to be read back while it is still in the
  // processor's cache.
  bool continues = queued_ > stretch_start_;
  read_back_.AddRegion(reader_, queued_, length, continues);
  if (!continues) ++items_;
  queued_ = written_;
  if (queued_ - stretch_start_ >= kStretch) QueueWritten();
}

void WrittenFileReadBack::QueueWritten() { stretch_start_ = queued_; }

void WrittenFileReadBack::NoteCurrentStamp(const FileStamp& now) {
  if (now != own_stamp_) unprovable_ = true;
}

}  // namespace partiva
