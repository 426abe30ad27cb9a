#include "support/read_back.h"

#include <algorithm>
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
// A stretch read through a mapping is mapped this much at a time, so that an
// abandoned read-back stops soon and a mapping never holds much address space.
constexpr int64_t kMappedPart = 8 * 1024 * 1024;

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

// Moves crc_register on over the stretch through memory mappings, a part at a
// time, and gives the bytes done; sets ended when the file ended first.
// Stops at the first part the system cannot map, for a buffered read to
// go on from there.
int64_t CrcThroughMappings(RawFile& file, int64_t offset, int64_t length, const std::atomic<bool>* stop,
                           uint32_t& crc_register, bool& ended) {
  int64_t done = 0;
  while (done < length && !Stopped(stop)) {
    int64_t step = std::min(kMappedPart, length - done);
    int64_t got = file.CrcMappedAt(offset + done, step, crc_register);
    if (got < 0) break;
    done += got;
    if (got < step) {
      ended = true;
      break;
    }
  }
  return done;
}

// The same through a buffer of at most limit bytes, from offset + done on
// (length -1: up to the end of the file). False when no buffer can be had.
bool CrcThroughBuffer(RawFile& file, int64_t offset, int64_t length, int32_t limit, const std::atomic<bool>* stop,
                      uint32_t& crc_register, int64_t& done) {
  int64_t buffer_size = 0;
  MemoryBlock buffer = SliceBuffer(length < 0 ? file.Stamp().size - done : length - done, limit, buffer_size);
  if (!buffer) return false;
  while ((length < 0 || done < length) && !Stopped(stop)) {
    int64_t step = length < 0 ? buffer_size : std::min(buffer_size, length - done);
    int64_t got = file.ReadAt(buffer.get(), step, offset + done);
    crc_register = UpdateCrcBlock(buffer.get(), static_cast<size_t>(got), crc_register);
    done += got;
    if (got < step) break;
  }
  return true;
}

// Reads length bytes of the open file from offset on (length -1: up to its
// end) into proof's size and crc: a stretch of known length through memory
// mappings, where the system allows. Gives up quietly once *stop is set.
bool ReadRange(RawFile& file, int64_t offset, int64_t length, int32_t limit, const std::atomic<bool>* stop,
               ReadBackProof& proof) {
  FileStamp before = file.Stamp();
  uint32_t crc_register = kCrcStart;
  int64_t done = 0;
  bool ended = false;
  if (length > 0) done = CrcThroughMappings(file, offset, length, stop, crc_register, ended);
  if (!ended && (length < 0 || done < length)) {
    if (!CrcThroughBuffer(file, offset, length, limit, stop, crc_register, done)) return false;
  }
  if (Stopped(stop)) return true;  // nobody looks at the result
  proof.stamp = file.Stamp();
  proof.settled = Settled(before, proof.stamp);
  proof.size = done;
  proof.crc = FinishCrc(crc_register);
  return true;
}

// Reads the whole file at path into proof, as FilesCrc reads it: a missing
// path, a folder or an empty file adds nothing. False when the file cannot
// be read or no buffer can be had.
bool ReadWholeFile(const std::string& path, int32_t limit, const std::atomic<bool>* stop, ReadBackProof& proof) {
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
    if (!ReadRange(file, 0, -1, limit, stop, proof)) return false;
    file.Close();
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace

ReadBack::ReadBack(int32_t buffer_limit) : buffer_limit_(buffer_limit), thread_([this] { Work(); }) {}

ReadBack::~ReadBack() { Stop(true); }

void ReadBack::AddFile(const std::string& path) { Add({path, 0, -1, nullptr}); }

void ReadBack::AddRegion(std::shared_ptr<RawFile> file, int64_t offset, int64_t length) {
  if (length > 0) Add({file->Path(), offset, length, std::move(file)});
}

void ReadBack::Add(Item item) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(item));
  wake_.notify_one();
}

ReadBackResult ReadBack::Finish() {
  Stop(false);
  return std::move(result_);
}

void ReadBack::Abandon() { Stop(true); }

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
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || finishing_; });
      if (abandoned_ || !result_.ok || queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    ReadBackProof proof;
    bool ok = ReadItem(item, proof);
    std::lock_guard lock(mutex_);
    if (!ok) {
      result_.ok = false;
      continue;  // the loop ends at the next turn
    }
    result_.proofs.push_back(std::move(proof));
  }
}

bool ReadBack::ReadItem(const Item& item, ReadBackProof& proof) {
  if (!item.file) return ReadWholeFile(item.path, buffer_limit_, &abandoned_, proof);
  proof.path = item.path;
  proof.offset = item.offset;
  try {
    return ReadRange(*item.file, item.offset, item.length, buffer_limit_, &abandoned_, proof);
  } catch (const FileError&) {
    return false;
  }
}

ChecksumResult ConfirmFileProofs(ReadBackResult& result, int32_t buffer_limit) {
  if (!result.ok) return {0, false};
  for (ReadBackProof& proof : result.proofs) {
    FileStamp now = StampOfPath(proof.path);
    if (!proof.settled || now != proof.stamp) {
      // Read it again, exactly as a read-back after the copy would.
      std::string path = proof.path;  // ReadWholeFile starts proof afresh
      if (!ReadWholeFile(path, buffer_limit, nullptr, proof)) return {0, false};
    }
  }
  return {CrcOfSpans(result.proofs), true};
}

}  // namespace partiva
