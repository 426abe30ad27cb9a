#include "par2/md5_lanes.h"

#include <algorithm>
#include <unordered_map>

#include "par2/md5_x16.h"

namespace partiva {
namespace {

constexpr size_t kLanes = 16;
// Fewer busy lanes than this, with no stream waiting, go faster one by one.
constexpr size_t kFewestLanes = 3;

// One stream's jobs, in order.
struct StreamWork {
  Md5Stream* stream = nullptr;
  std::vector<const Md5Job*> jobs;
};

struct Lane {
  StreamWork* work = nullptr;
  size_t next_job = 0;
  const uint8_t* at = nullptr;  // the whole blocks left of the current job
  size_t blocks = 0;
  const uint8_t* rest = nullptr;  // then its last partial block
  size_t rest_length = 0;
};

class LaneScheduler {
 public:
  explicit LaneScheduler(const std::vector<Md5Job>& jobs);
  void Run();

 private:
  bool StartNextJob(Lane& lane);
  void Fill();
  void CompressTogether(std::vector<Lane*>& busy);
  void Finished(Lane& lane, size_t blocks);

  std::vector<StreamWork> works_;
  size_t next_work_ = 0;
  Lane lanes_[kLanes];
};

LaneScheduler::LaneScheduler(const std::vector<Md5Job>& jobs) {
  std::unordered_map<Md5Stream*, size_t> index;
  for (const Md5Job& job : jobs) {
    const auto [at, added] = index.try_emplace(job.stream, works_.size());
    if (added) works_.push_back({job.stream, {}});
    works_[at->second].jobs.push_back(&job);
  }
}

// Takes the lane's next job that has whole blocks, giving the stream the
// bytes before and after them itself; false when the stream has no more.
bool LaneScheduler::StartNextJob(Lane& lane) {
  Md5Stream& stream = *lane.work->stream;
  while (lane.next_job < lane.work->jobs.size()) {
    const Md5Job& job = *lane.work->jobs[lane.next_job++];
    const uint8_t* bytes = job.bytes;
    size_t length = job.length;
    const size_t head = stream.Pending() > 0 ? std::min(length, 64 - stream.Pending()) : 0;
    stream.Update(bytes, head);
    bytes += head;
    length -= head;
    lane.at = bytes;
    lane.blocks = length / 64;
    lane.rest = bytes + lane.blocks * 64;
    lane.rest_length = length % 64;
    if (lane.blocks > 0) return true;
    stream.Update(lane.rest, lane.rest_length);
  }
  return false;
}

void LaneScheduler::Fill() {
  for (Lane& lane : lanes_) {
    while (lane.work == nullptr && next_work_ < works_.size()) {
      lane = Lane{&works_[next_work_++]};
      if (!StartNextJob(lane)) lane.work = nullptr;
    }
  }
}

void LaneScheduler::Finished(Lane& lane, size_t blocks) {
  lane.at += 64 * blocks;
  lane.blocks -= blocks;
  if (lane.blocks > 0) return;
  lane.work->stream->Update(lane.rest, lane.rest_length);
  if (!StartNextJob(lane)) lane.work = nullptr;
}

void LaneScheduler::CompressTogether(std::vector<Lane*>& busy) {
  size_t blocks = busy.front()->blocks;
  for (const Lane* lane : busy) blocks = std::min(blocks, lane->blocks);
  uint32_t states[64];
  const uint8_t* pointers[kLanes];
  for (size_t l = 0; l < kLanes; ++l) {
    // An idle lane hashes a busy lane's bytes into a state nobody reads.
    const Lane& lane = l < busy.size() ? *busy[l] : *busy.front();
    const Md5State& state = lane.work->stream->State();
    for (int w = 0; w < 4; ++w) states[16 * w + l] = state[w];
    pointers[l] = lane.at;
  }
  Md5x16Compress(states, pointers, blocks);
  for (size_t l = 0; l < busy.size(); ++l) {
    Md5Stream& stream = *busy[l]->work->stream;
    for (int w = 0; w < 4; ++w) stream.State()[w] = states[16 * w + l];
    stream.CountBlocks(blocks);
    Finished(*busy[l], blocks);
  }
}

void LaneScheduler::Run() {
  for (;;) {
    Fill();
    std::vector<Lane*> busy;
    for (Lane& lane : lanes_) {
      if (lane.work != nullptr) busy.push_back(&lane);
    }
    if (busy.empty()) return;
    if (busy.size() >= kFewestLanes || next_work_ < works_.size()) {
      CompressTogether(busy);
      continue;
    }
    for (Lane* lane : busy) {
      Md5Stream& stream = *lane->work->stream;
      Md5Compress(stream.State(), lane->at, lane->blocks);
      stream.CountBlocks(lane->blocks);
      Finished(*lane, lane->blocks);
    }
  }
}

}  // namespace

void HashTogether(const std::vector<Md5Job>& jobs, bool vector_lanes) {
  if (!vector_lanes || !Md5x16Available()) {
    for (const Md5Job& job : jobs) job.stream->Update(job.bytes, job.length);
    return;
  }
  LaneScheduler(jobs).Run();
}

}  // namespace partiva
