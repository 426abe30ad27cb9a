// A team of threads that runs numbered tasks side by side, the caller's
// thread among them, and is kept for the whole of a long job: a batch of
// work every few milliseconds must not pay for starting threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace partiva {

class WorkTeam {
 public:
  // threads: the caller's and threads - 1 helpers; at least 1.
  explicit WorkTeam(int threads);
  ~WorkTeam();
  WorkTeam(const WorkTeam&) = delete;
  WorkTeam& operator=(const WorkTeam&) = delete;

  int Threads() const { return static_cast<int>(helpers_.size()) + 1; }

  // Runs task(i) once for every i in [0, count), in any order and on any
  // thread of the team, and returns when all are done. When tasks raise,
  // the rest still run (they are told nothing) and the first exception is
  // raised here.
  void Run(size_t count, const std::function<void(size_t)>& task);

 private:
  void Help();
  void TakeTasks();

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;      // the next task to take
  size_t finished_ = 0;  // tasks done
  unsigned generation_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

// Zeroes length bytes from data, a share on each thread of team. The first
// touch of fresh memory costs the system far more than the zeroing itself
// (a page fault and a cleared page for every 4 KiB), and the team's threads
// take their shares' faults side by side.
void ZeroTogether(WorkTeam& team, void* data, size_t length);

}  // namespace partiva
