#include "run/read_back.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

// Reads go through a buffer of at most this size, which stays in the
// processor's cache between the read and the checksum.
constexpr int64_t kReadSlice = 256 * 1024;
// The thread is woken once this much waits to be read, not for every step of
// the copy: in a virtual machine each sleep and wake-up costs tens of
// microseconds, while steps read a megabyte later are still in the cache.
constexpr int64_t kWakeUpBytes = 1024 * 1024;

int64_t WaitingBytes(int64_t length, bool whole_file) { return whole_file ? kWakeUpBytes : length; }

// A read buffer for up to wanted bytes, halved while it cannot be had, as
// FilesCrc does; null when even one byte cannot be had.
MemoryBlock SliceBuffer(int64_t wanted, int32_t limit, int64_t& size) {
  size = std::min({wanted, int64_t{limit}, kReadSlice});
  MemoryBlock buffer;
  while (size > 0 && !(buffer = TryAllocate(size))) size /= 2;
  return buffer;
}

bool Settled(const FileStamp& before, const FileStamp& after) {
  return before == after && WallClockNow() - after.changed_ns >= StampGranularityNs();
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Moves crc_register on over the file from offset on through buffer, a slice
// at a time, up to length bytes (-1: up to the end of the file), and gives
// the bytes read: fewer only at the end of the file or once *stop is set.
// on_slice hears of every slice's bytes.
int64_t CrcThroughBuffer(RawFile& file, int64_t offset, int64_t length, uint8_t* buffer, int64_t buffer_size,
                         const std::atomic<bool>* stop, const std::function<void(int64_t)>& on_slice,
                         uint32_t& crc_register) {
  int64_t done = 0;
  while ((length < 0 || done < length) && !Stopped(stop)) {
    int64_t step = length < 0 ? buffer_size : std::min(buffer_size, length - done);
    int64_t got = file.ReadAt(buffer, step, offset + done);
    crc_register = UpdateCrcBlock(buffer, static_cast<size_t>(got), crc_register);
    done += got;
    on_slice(got);
    if (got < step) break;
  }
  return done;
}

}  // namespace

bool ReadFileProof(const std::string& path, int32_t limit, const std::atomic<bool>* stop,
                   const std::function<void(int64_t)>& on_slice, ReadBackProof& proof) {
  proof = ReadBackProof{};
  proof.path = path;
  try {
    FileStamp found = StampOfPath(path);
    if (!found.exists || found.size <= 0) {
      // Nothing to read; a file that appears later changes the stamp.
      proof.stamp = found;
      proof.settled = true;
      return true;
    }
    RawFile file = RawFile::OpenForReading(path);
    int64_t buffer_size = 0;
    MemoryBlock buffer = SliceBuffer(found.size, limit, buffer_size);
    if (!buffer) return false;
    FileStamp before = file.Stamp();
    uint32_t crc_register = kCrcStart;
    proof.size = CrcThroughBuffer(file, 0, -1, buffer.get(), buffer_size, stop, on_slice, crc_register);
    proof.crc = FinishCrc(crc_register);
    proof.stamp = file.Stamp();
    proof.settled = Settled(before, proof.stamp);
    file.Close();
    return true;
  } catch (const FileError&) {
    return false;
  }
}

ReadBack::ReadBack(int32_t buffer_limit) : buffer_limit_(buffer_limit), thread_([this] { Work(); }) {}

ReadBack::~ReadBack() { Stop(true); }

void ReadBack::AddFile(const std::string& path) { Add({path, 0, -1, nullptr}); }

void ReadBack::AddRegion(std::shared_ptr<RawFile> file, int64_t offset, int64_t length, bool continues) {
  if (length > 0) Add({file->Path(), offset, length, std::move(file), continues});
}

void ReadBack::Add(Item item) {
  // A whole file counts by its size now; it is read as it is at its turn.
  const int64_t bytes = item.file ? item.length : GetFileSize64(item.path);
  std::lock_guard lock(mutex_);
  queued_bytes_ += bytes;
  waiting_bytes_ += WaitingBytes(item.length, !item.file);
  if (waiting_bytes_ >= kWakeUpBytes) wake_.notify_one();
  // A step that follows one still waiting joins it, so the queue holds at
  // most one item per stretch however far the thread falls behind.
  if (item.continues && !queue_.empty()) {
    Item& last = queue_.back();
    if (last.file == item.file && last.offset + last.length == item.offset) {
      last.length += item.length;
      return;
    }
  }
  queue_.push_back(std::move(item));
}

ReadBackResult ReadBack::Finish(const PhaseWatch& watch) {
  constexpr std::chrono::milliseconds kLookInterval{100};
  {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    wake_.notify_one();
    while (!idle_.wait_for(lock, kLookInterval, [this] { return ended_; })) {
      lock.unlock();
      watch.progress(BytesRead());
      if (watch.cancelled()) {
        Stop(true);
        throw RunCancelled{};
      }
      lock.lock();
    }
  }
  Stop(false);
  watch.progress(BytesRead());
  return std::move(result_);
}

int64_t ReadBack::QueuedBytes() {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

void ReadBack::Abandon() { Stop(true); }

int64_t ReadBack::Sleeps() {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void ReadBack::Stop(bool abandon) {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    if (abandon) abandoned_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void ReadBack::Work() {
  WorkThrough();
  std::lock_guard lock(mutex_);
  ended_ = true;
  idle_.notify_all();
}

void ReadBack::WorkThrough() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      auto due = [this] { return waiting_bytes_ >= kWakeUpBytes || finishing_; };
      if (!due()) ++sleeps_;
      wake_.wait(lock, due);
      if (abandoned_ || !result_.ok || queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      waiting_bytes_ -= WaitingBytes(item.length, !item.file);
    }
    bool ok = ReadItem(item);
    if (!ok) {
      std::lock_guard lock(mutex_);
      result_.ok = false;  // the loop ends at the next turn
    }
  }
}

bool ReadBack::ReadItem(const Item& item) {
  if (item.file) return ReadStretch(item);
  stretch_open_ = false;
  ReadBackProof proof;
  if (!ReadFileProof(item.path, buffer_limit_, &abandoned_, CountRead(), proof)) return false;
  std::lock_guard lock(mutex_);
  result_.proofs.push_back(std::move(proof));
  return true;
}

// Reads the item's bytes into the proof of its stretch: a new one, or the
// last one when the item continues it.
bool ReadBack::ReadStretch(const Item& item) {
  if (!buffer_) buffer_ = SliceBuffer(kReadSlice, buffer_limit_, buffer_size_);
  if (!buffer_) return false;
  bool continues = item.continues && stretch_open_;
  if (!continues) stretch_register_ = kCrcStart;
  int64_t done = 0;
  FileStamp after;
  try {
    done = CrcThroughBuffer(*item.file, item.offset, item.length, buffer_.get(), buffer_size_, &abandoned_, CountRead(),
                            stretch_register_);
    after = item.file->Stamp();
  } catch (const FileError&) {
    return false;
  }
  if (Stopped(&abandoned_)) return true;  // nobody looks at the result
  std::lock_guard lock(mutex_);
  if (!continues) {
    ReadBackProof proof;
    proof.path = item.path;
    proof.offset = item.offset;
    result_.proofs.push_back(std::move(proof));
  }
  ReadBackProof& proof = result_.proofs.back();
  proof.size += done;
  proof.crc = FinishCrc(stretch_register_);
  // Our own writes move the stamp on between the steps: a stretch's proof is
  // never settled by itself; the run checks the file's stamp instead.
  proof.stamp = after;
  proof.settled = false;
  // A file that ended early gives a short proof, which its run finds short
  // of what it wrote; the stretch goes on, so proofs still match stretches.
  stretch_open_ = true;
  return true;
}

std::function<void(int64_t)> ReadBack::CountRead() {
  return [this](int64_t bytes) { bytes_read_.fetch_add(bytes, std::memory_order_relaxed); };
}

namespace {

bool NeedsReadingAgain(const ReadBackProof& proof) { return !proof.settled || StampOfPath(proof.path) != proof.stamp; }

}  // namespace

int64_t BytesToConfirm(const ReadBackResult& result) {
  int64_t bytes = 0;
  for (const ReadBackProof& proof : result.proofs) {
    if (NeedsReadingAgain(proof)) bytes += GetFileSize64(proof.path);
  }
  return bytes;
}

ChecksumResult ConfirmFileProofs(ReadBackResult& result, int32_t buffer_limit, const PhaseWatch& watch) {
  if (!result.ok) return {0, false};
  // The reads look at Cancel between slices through a flag of their own.
  std::atomic<bool> stop{false};
  int64_t done = 0;
  auto on_slice = [&](int64_t bytes) {
    done += bytes;
    watch.progress(done);
    if (watch.cancelled()) stop = true;
  };
  for (ReadBackProof& proof : result.proofs) {
    if (NeedsReadingAgain(proof)) {
      // Read it again, exactly as a read-back after the copy would.
      std::string path = proof.path;  // ReadFileProof starts proof afresh
      bool read = ReadFileProof(path, buffer_limit, &stop, on_slice, proof);
      if (stop) throw RunCancelled{};
      if (!read) return {0, false};
    }
  }
  return {CrcOfSpans(result.proofs), true};
}

}  // namespace partiva
