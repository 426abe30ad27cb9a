// The read-back of a run on a second thread: while the run copies, each step
// of its output that it has written (see WrittenFileReadBack), or whole
// files, are read back and checksummed one by one. Steps are read soon after
// their writes, while their bytes are still in the processor's cache, so the
// proof costs a copy out of the cache and not another pass over memory. The
// thread sleeps when it has caught up, until a megabyte waits or the run
// finishes. The run then combines the CRCs of the stretches instead of
// reading everything again after the copy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/read_back_proof.h"
#include "run/run_phase.h"
#include "support/file_checksum.h"
#include "support/memory_block.h"
#include "support/raw_file.h"

namespace partiva {

class ReadBack {
 public:
  // buffer_limit: the largest read buffer, as for FilesCrc.
  explicit ReadBack(int32_t buffer_limit);
  ~ReadBack();  // abandons what is left; the thread never outlives this object
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;

  // Queues the whole file at path, as FilesCrc reads it: a missing path, a
  // folder or an empty file gives a proof of 0 bytes.
  void AddFile(const std::string& path);
  // Queues length bytes of the open file from offset on. The file may be
  // renamed before its turn comes; the proof names it by its Path().
  // continues: the bytes belong to the stretch added last (the same file, up
  // to offset), and are counted in its proof instead of one of their own.
  void AddRegion(std::shared_ptr<RawFile> file, int64_t offset, int64_t length, bool continues = false);

  // Waits until everything queued has been read and ends the thread. After a
  // failure the rest of the queue is not read. While it waits, watch hears
  // of the bytes read so far (of QueuedBytes) a few times a second, and a
  // Cancel seen through it abandons the rest and raises RunCancelled.
  ReadBackResult Finish(const PhaseWatch& watch = {});
  // Stops at the next slice and ends the thread (a cancelled run).
  void Abandon();

  // The bytes queued so far (a whole file by its size when queued) and the
  // bytes read back of them.
  int64_t QueuedBytes();
  int64_t BytesRead() const { return bytes_read_.load(std::memory_order_relaxed); }

  // How many times the thread has gone to sleep because it had caught up
  // with the writer: it waits on a condition, never spins.
  int64_t Sleeps();

 private:
  struct Item {
    std::string path;
    int64_t offset = 0;
    int64_t length = -1;            // -1: the whole file
    std::shared_ptr<RawFile> file;  // for a stretch; none for a whole file
    bool continues = false;
  };

  void Work();
  void WorkThrough();
  std::function<void(int64_t)> CountRead();
  bool ReadItem(const Item& item);
  bool ReadStretch(const Item& item);
  void Add(Item item);
  void Stop(bool abandon);

  const int32_t buffer_limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Item> queue_;
  int64_t waiting_bytes_ = 0;  // of the queue's items; a whole file counts as a wake-up's worth
  int64_t sleeps_ = 0;
  int64_t queued_bytes_ = 0;
  bool finishing_ = false;
  bool ended_ = false;                  // the thread has left its loop
  std::atomic<bool> abandoned_{false};  // looked at between slices
  std::atomic<int64_t> bytes_read_{0};
  ReadBackResult result_;
  // The thread's own: its read buffer, kept from step to step so that it
  // stays in the cache, and the register of the stretch it is reading.
  MemoryBlock buffer_;
  int64_t buffer_size_ = 0;
  uint32_t stretch_register_ = 0;
  bool stretch_open_ = false;
  std::thread thread_;
};

// Reads the whole file at path into proof, as FilesCrc reads it: a missing
// path, a folder or an empty file gives a proof of 0 bytes. on_slice hears
// of each slice's bytes; a set *stop ends the read early. False when the
// file cannot be read or no buffer can be had.
bool ReadFileProof(const std::string& path, int32_t buffer_limit, const std::atomic<bool>* stop,
                   const std::function<void(int64_t)>& on_slice, ReadBackProof& proof);

// The bytes of the files whose proofs ConfirmFileProofs reads again.
int64_t BytesToConfirm(const ReadBackResult& result);

// The split's target checksum from a read-back of whole files: each proof is
// checked against its file as it is now, and a file that changed since its
// read-back (or whose proof is not settled) is read again on this thread, so
// the result is what a read of all files right now would give. The proofs
// are updated to match. { 0, false } when any file cannot be read. watch
// hears of the bytes read again; a Cancel seen through it raises RunCancelled.
ChecksumResult ConfirmFileProofs(ReadBackResult& result, int32_t buffer_limit, const PhaseWatch& watch = {});

}  // namespace partiva
