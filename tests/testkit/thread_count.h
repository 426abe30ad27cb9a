// How many threads the test's process has, for tests that check a run's
// threads end with it.
#pragma once

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace partiva::testkit {

inline int ThreadCount() {
  return static_cast<int>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Whether the process comes to have count threads within wait (a generous
// deadline, not a measure of speed): a thread that has been joined can stay
// listed for a moment while the kernel takes it down, longer on a busy machine.
inline bool ThreadCountBecomes(int count, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (ThreadCount() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The threads before a test's own: one thread is started and ended first,
// since a runtime may start a helper of its own with a program's first
// thread (ThreadSanitizer does); that helper stays, the ended thread goes.
inline int ThreadsBefore() {
  const int before = ThreadCount();
  std::thread([] {}).join();
  ThreadCountBecomes(before, std::chrono::seconds(1));
  return ThreadCount();
}

}  // namespace partiva::testkit
