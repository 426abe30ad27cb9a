// Reading a file back on a second thread while it is being written: each
// write is queued for the read-back as soon as it is done, so the read-back
// reads it while its bytes are still in the processor's cache. The writes
// are proved in stretches of a few megabytes, one proof each, and no stretch
// spans two blocks. Every write is watched (see TargetWatch): a change of the
// file by anyone else between two of our writes makes its stretches unfit to
// prove it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "run/block_copy.h"
#include "run/read_back.h"
#include "support/file_stamp.h"
#include "support/raw_file.h"

namespace partiva {

class WrittenFileReadBack : public TargetWatch {
 public:
  // buffer_limit: the largest read buffer, as for FilesCrc.
  explicit WrittenFileReadBack(int32_t buffer_limit);

  // Follows written, open for writing and holding start bytes (written
  // before, proved by the caller), found at path; the proofs name it as
  // written does. It is read through a descriptor of its own, so
  // it may be renamed while stretches of it wait.
  void Follow(RawFile& written, const std::string& path, int64_t start = 0);

  void BeforeWrite(RawFile& target) override;
  void AfterWrite(RawFile& target, int64_t offset, int64_t length) override;
  // Ends the stretch being written: at the end of a block, so that no
  // stretch spans two blocks, and before the file is closed.
  void QueueWritten();
  // The followed file as it is now (before it is closed or renamed): a
  // stamp other than our last write's is someone else's change.
  void NoteCurrentStamp(const FileStamp& now);

  // Of the file followed now: the stretches queued for it (one proof each),
  // the bytes they and the start cover (from offset 0, in order), and whether they cannot
  // prove it (another writer, a hole, no descriptor for reading).
  size_t Items() const { return items_; }
  int64_t Queued() const { return queued_; }
  bool Unprovable() const { return unprovable_; }

  // Queues a whole file, in order with the stretches (see ReadBack::AddFile).
  void AddFile(const std::string& path) { read_back_.AddFile(path); }
  ReadBackResult Finish(const PhaseWatch& watch = {}) { return read_back_.Finish(watch); }
  // The bytes queued for reading back, and those read of them.
  int64_t QueuedBytes() { return read_back_.QueuedBytes(); }
  int64_t BytesRead() const { return read_back_.BytesRead(); }
  void Abandon() { read_back_.Abandon(); }

 private:
  ReadBack read_back_;
  std::shared_ptr<RawFile> reader_;
  FileStamp own_stamp_;  // the file as our last write left it
  int64_t written_ = 0;  // bytes written from offset 0 on
  int64_t queued_ = 0;
  int64_t stretch_start_ = 0;  // where the stretch being written began
  size_t items_ = 0;
  bool unprovable_ = false;
};

}  // namespace partiva
