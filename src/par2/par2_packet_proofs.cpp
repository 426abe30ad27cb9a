/*
 * Hashes a set's recovery slice packets on several threads and gives each source a table of which
 * claimed MD5s held. One thread first walks the headers and gathers the candidates of all sources
 * into one list; the workers then draw from it, each writing its verdict into the candidate it
 * drew. The tables are filled after the team has finished, so they need no lock. A packet without
 * an entry is hashed by the scanner itself.
 */
#include "par2/par2_packet_proofs.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "support/usable_cores.h"
#include "support/work_team.h"

namespace partiva {
namespace {

constexpr int64_t kChunk = int64_t{1} << 20;
// Below this much to hash the threads cost more than they save.
constexpr int64_t kWorthThreads = int64_t{8} << 20;

struct Candidate {
  size_t source = 0;
  int64_t offset = 0;
  int64_t length = 0;
  Md5Digest md5{};
  bool matches = false;
};

// The headers of a file read forward through one buffer: a volume of small
// slices holds thousands of packets, and a read for each header would cost
// more than proving them.
class HeaderWindow {
 public:
  explicit HeaderWindow(Par2Bytes& bytes) : bytes_(bytes), size_(bytes.Size()), buffer_(kChunk) {}
  // The header at offset, which must lie within the file.
  const uint8_t* At(int64_t offset) {
    // length_ starts at 0, so the first call fills the buffer. With 1000-byte packets the header
    // at 1048000 ends within the first 1048576 bytes; the one at 1049000 does not, and becomes the
    // new start. A refill invalidates the header returned before.
    if (offset < start_ || offset + kPar2HeaderLength > start_ + length_) {
      start_ = offset;
      length_ = std::min(kChunk, size_ - offset);
      bytes_.ReadAt(buffer_.data(), length_, offset);
    }
    return buffer_.data() + (offset - start_);
  }

 private:
  Par2Bytes& bytes_;
  const int64_t size_;
  std::vector<uint8_t> buffer_;
  int64_t start_ = 0;
  int64_t length_ = 0;
};

// The recovery packets of the set that an intact file holds one after the
// other from its start.
void WalkHeaders(Par2Bytes& bytes, size_t source, const Md5Digest& set_id, int64_t slice_size,
                 std::vector<Candidate>& found) {
  const int64_t size = bytes.Size();
  const int64_t recovery_length = kPar2HeaderLength + 4 + slice_size;
  HeaderWindow window(bytes);
  for (int64_t offset = 0; size - offset >= kPar2HeaderLength;) {
    const uint8_t* header = window.At(offset);
    if (std::memcmp(header, kPar2Magic.data(), kPar2Magic.size()) != 0) return;
    const uint64_t length = ReadLittleEndian(header + 8, 8);
    // At least 64 bytes keeps the walk moving; no more than the rest of the file makes the cast to
    // int64_t exact and keeps offset within size.
    if (length < static_cast<uint64_t>(kPar2HeaderLength) || length % 4 != 0 ||
        length > static_cast<uint64_t>(size - offset)) {
      return;
    }
    Candidate candidate{source, offset, static_cast<int64_t>(length)};
    std::memcpy(candidate.md5.data(), header + 16, 16);
    // Packets of other sets or kinds are stepped over without ending the walk.
    if (std::memcmp(header + 32, set_id.data(), 16) == 0 &&
        std::memcmp(header + 48, Par2RecoverySliceType().data(), 16) == 0 && candidate.length == recovery_length) {
      found.push_back(candidate);
    }
    offset += candidate.length;
  }
}

}  // namespace

std::optional<bool> Par2PacketProofs::Find(int64_t offset, int64_t length, const Md5Digest& md5) const {
  const auto found = proofs_.find({offset, length, md5});
  if (found == proofs_.end()) return std::nullopt;
  return found->second;
}

void Par2PacketProofs::Add(int64_t offset, int64_t length, const Md5Digest& md5, bool matches) {
  proofs_[{offset, length, md5}] = matches;
}

std::vector<Par2PacketProofs> ProveRecoveryPackets(const std::vector<Par2Bytes*>& sources, const Md5Digest& set_id,
                                                   int64_t slice_size, const std::function<bool()>& cancelled,
                                                   int threads) {
  std::vector<Par2PacketProofs> proofs(sources.size());
  std::vector<Candidate> candidates;
  for (size_t s = 0; s < sources.size(); ++s) WalkHeaders(*sources[s], s, set_id, slice_size, candidates);
  int64_t bytes = 0;
  for (const Candidate& candidate : candidates) bytes += candidate.length;
  if (candidates.size() < 2 || bytes < kWorthThreads) return proofs;

  std::mutex lock;
  std::atomic<bool> stop = false;
  // Hands each index to one worker only, so matches is written without the lock.
  std::atomic<size_t> next = 0;
  const int count = std::clamp(ThreadsOrUsableCores(threads), 1, static_cast<int>(candidates.size()));
  WorkTeam team(count);
  auto prove = [&] {
    std::vector<uint8_t> chunk(static_cast<size_t>(kChunk));
    for (size_t i; !stop && (i = next++) < candidates.size();) {
      Candidate& candidate = candidates[i];
      Md5 hash;
      // The MD5 covers what follows it in the header, from byte 32 on. For a slice of 1048576
      // bytes the packet is 1048644 long, read as 1048576 bytes and then 36.
      for (int64_t done = 32; done < candidate.length && !stop;) {
        const int64_t step = std::min(kChunk, candidate.length - done);
        // Several workers may read one source at the same time, so ReadAt must allow concurrent
        // calls.
        sources[candidate.source]->ReadAt(chunk.data(), step, candidate.offset + done);
        hash.Update(chunk.data(), static_cast<size_t>(step));
        done += step;
        if (cancelled) {
          const std::lock_guard guard(lock);
          if (cancelled()) stop = true;
        }
      }
      // After a stop this compares a partial hash; the verdict is then dropped, because the
      // function throws before any is added.
      candidate.matches = hash.Finish() == candidate.md5;
    }
  };
  team.Run(static_cast<size_t>(count), [&](size_t) {
    try {
      prove();
    } catch (...) {
      stop = true;  // the others end early; the team raises this one
      throw;
    }
  });
  if (stop) throw Par2ReadCancelled{};
  for (const Candidate& candidate : candidates) {
    proofs[candidate.source].Add(candidate.offset, candidate.length, candidate.md5, candidate.matches);
  }
  return proofs;
}

}  // namespace partiva
