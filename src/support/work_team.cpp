/*
 * Shares numbered tasks between the calling thread and helpers that sleep between batches. Run
 * posts a batch under the mutex, wakes the helpers and draws indexes alongside them; whoever
 * finishes the last task wakes the caller. The fields hold one batch, so Run must not be entered
 * again, even from a task, before it returns.
 */
#include "support/work_team.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace partiva {

WorkTeam::WorkTeam(int threads) {
  for (int i = 1; i < threads; ++i) helpers_.emplace_back([this] { Help(); });
}

WorkTeam::~WorkTeam() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkTeam::Run(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    failure_ = nullptr;
    ++generation_;
  }
  work_ready_.notify_all();
  TakeTasks();
  std::unique_lock lock(mutex_);
  // Having no index left to take is not enough: a helper may still be inside the caller's
  // function.
  work_done_.wait(lock, [this] { return finished_ == count_; });
  // A helper waking only now finds no task, so it never calls a function that is gone.
  task_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkTeam::Help() {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    TakeTasks();
  }
}

// Tasks are handed out one by one, so a slow one does not hold up a share
// of the others.
void WorkTeam::TakeTasks() {
  std::unique_lock lock(mutex_);
  while (task_ != nullptr && next_ < count_) {
    const size_t index = next_++;
    const std::function<void(size_t)>& task = *task_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task(index);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (++finished_ == count_) work_done_.notify_all();
  }
}

void ZeroTogether(WorkTeam& team, void* data, size_t length) {
  constexpr size_t kPage = 4096;
  const size_t parts = static_cast<size_t>(team.Threads()) * 4;
  const size_t share = (length / parts + kPage - 1) / kPage * kPage;
  if (share == 0 || team.Threads() == 1) {
    std::memset(data, 0, length);
    return;
  }
  auto* bytes = static_cast<uint8_t*>(data);
  team.Run(parts, [&](size_t part) {
    // Shares are whole pages, so late parts can pass the end: 100000 bytes on 4 threads give
    // shares of 8192, and parts 13 to 15 are empty.
    const size_t begin = std::min(length, part * share);
    const size_t end = std::min(length, begin + share);
    std::memset(bytes + begin, 0, end - begin);
  });
}

}  // namespace partiva
