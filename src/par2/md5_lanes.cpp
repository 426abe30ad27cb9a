#include "par2/md5_lanes.h"

#include <algorithm>
#include <unordered_map>

#include "par2/md5_x16.h"
#include "par2/md5_x8.h"

namespace partiva {
namespace {

constexpr size_t kLanes = 16;
// Fewer streams than this with whole blocks left go faster one by one.
constexpr size_t kFewestLanes = 3;
// The most blocks a lane takes before the streams are chosen again: with
// more streams than lanes, those with the most left go first, so that all
// end together and no lane idles while a few streams finish.
constexpr size_t kTurnBlocks = 256;

// Where one stream stands in its jobs.
struct Cursor {
  Md5* stream = nullptr;
  std::vector<const Md5Job*> jobs;
  size_t next_job = 0;
  const uint8_t* at = nullptr;  // the whole blocks left of the current job
  size_t blocks = 0;
  const uint8_t* rest = nullptr;  // then its last partial block
  size_t rest_length = 0;
  size_t later = 0;  // bytes of the jobs after the current one

  size_t Left() const { return 64 * blocks + rest_length + later; }
};

// Takes the cursor's next job that has whole blocks, giving the stream the
// bytes before and after them itself; false when the stream has no more.
bool StartNextJob(Cursor& cursor) {
  Md5& stream = *cursor.stream;
  while (cursor.next_job < cursor.jobs.size()) {
    const Md5Job& job = *cursor.jobs[cursor.next_job++];
    cursor.later -= job.length;
    const size_t head = stream.Pending() > 0 ? std::min(job.length, 64 - stream.Pending()) : 0;
    stream.Update(job.bytes, head);
    const size_t length = job.length - head;
    cursor.at = job.bytes + head;
    cursor.blocks = length / 64;
    cursor.rest = cursor.at + cursor.blocks * 64;
    cursor.rest_length = length % 64;
    if (cursor.blocks > 0) return true;
    stream.Update(cursor.rest, cursor.rest_length);
  }
  return false;
}

// The cursor's stream took blocks of its current job.
void Advance(Cursor& cursor, size_t blocks) {
  cursor.stream->CountBlocks(blocks);
  cursor.at += 64 * blocks;
  cursor.blocks -= blocks;
  if (cursor.blocks > 0) return;
  cursor.stream->Update(cursor.rest, cursor.rest_length);
  cursor.rest_length = 0;
  StartNextJob(cursor);
}

void CompressTogether(const std::vector<Cursor*>& chosen) {
  size_t blocks = kTurnBlocks;
  for (const Cursor* cursor : chosen) blocks = std::min(blocks, cursor->blocks);
  uint32_t states[4 * kLanes];
  const uint8_t* pointers[kLanes];
  for (size_t l = 0; l < kLanes; ++l) {
    // An idle lane hashes a busy lane's bytes into a state nobody reads.
    const Cursor& cursor = l < chosen.size() ? *chosen[l] : *chosen.front();
    for (size_t w = 0; w < 4; ++w) states[kLanes * w + l] = cursor.stream->State()[w];
    pointers[l] = cursor.at;
  }
  if (Md5x16Available()) {
    Md5x16Compress(states, pointers, blocks);
  } else {
    Md5x8PairCompress(states, pointers, blocks);
  }
  for (size_t l = 0; l < chosen.size(); ++l) {
    for (size_t w = 0; w < 4; ++w) chosen[l]->stream->State()[w] = states[kLanes * w + l];
    Advance(*chosen[l], blocks);
  }
}

void RunLanes(std::vector<Cursor>& cursors) {
  for (Cursor& cursor : cursors) StartNextJob(cursor);
  std::vector<Cursor*> busy;
  for (;;) {
    busy.clear();
    for (Cursor& cursor : cursors) {
      if (cursor.blocks > 0) busy.push_back(&cursor);
    }
    if (busy.empty()) return;
    if (busy.size() < kFewestLanes) {
      for (Cursor* cursor : busy) {
        while (cursor->blocks > 0) {
          Md5Compress(cursor->stream->State(), cursor->at, cursor->blocks);
          Advance(*cursor, cursor->blocks);
        }
      }
      continue;
    }
    if (busy.size() > kLanes) {
      std::partial_sort(busy.begin(), busy.begin() + kLanes, busy.end(),
                        [](const Cursor* a, const Cursor* b) { return a->Left() > b->Left(); });
      busy.resize(kLanes);
    }
    CompressTogether(busy);
  }
}

}  // namespace

size_t Md5VectorLanes() { return Md5x16Available() || Md5x8Available() ? kLanes : 1; }

void HashTogether(const std::vector<Md5Job>& jobs, bool vector_lanes) {
  const size_t lanes = vector_lanes ? Md5VectorLanes() : 1;
  if (lanes == 1) {
    for (const Md5Job& job : jobs) job.stream->Update(job.bytes, job.length);
    return;
  }
  std::vector<Cursor> cursors;
  std::unordered_map<Md5*, size_t> index;
  for (const Md5Job& job : jobs) {
    const auto [at, added] = index.try_emplace(job.stream, cursors.size());
    if (added) cursors.emplace_back().stream = job.stream;
    Cursor& cursor = cursors[at->second];
    cursor.jobs.push_back(&job);
    cursor.later += job.length;
  }
  RunLanes(cursors);
}

}  // namespace partiva
