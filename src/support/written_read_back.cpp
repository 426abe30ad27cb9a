#include "support/written_read_back.h"

#include "support/file_error.h"

namespace partiva {
namespace {

// Large enough that queueing costs nothing, small enough that the read-back
// follows the copy closely.
constexpr int64_t kStretch = 8 * 1024 * 1024;

}  // namespace

WrittenFileReadBack::WrittenFileReadBack(int32_t buffer_limit) : read_back_(buffer_limit) {}

void WrittenFileReadBack::Follow(RawFile& written, const std::string& path) {
  own_stamp_ = written.Stamp();
  written_ = 0;
  queued_ = 0;
  items_ = 0;
  unprovable_ = false;
  reader_.reset();
  try {
    reader_ = std::make_shared<RawFile>(RawFile::OpenForReading(path, written.Path()));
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
  if (written_ - queued_ >= kStretch) QueueWritten();
}

void WrittenFileReadBack::QueueWritten() {
  if (!reader_ || written_ <= queued_) return;
  read_back_.AddRegion(reader_, queued_, written_ - queued_);
  ++items_;
  queued_ = written_;
}

void WrittenFileReadBack::NoteCurrentStamp(const FileStamp& now) {
  if (now != own_stamp_) unprovable_ = true;
}

}  // namespace partiva
