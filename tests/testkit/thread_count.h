// How many threads the test's process has, for tests that check a run's
// threads end with it.
#pragma once

#include <filesystem>
#include <iterator>
#include <thread>

namespace partiva::testkit {

inline int ThreadCount() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

// The threads before a test's own: one thread is started and ended first,
// since a runtime may start a helper of its own with a program's first
// thread (ThreadSanitizer does).
inline int ThreadsBefore() {
  std::thread([] {}).join();
  return ThreadCount();
}

}  // namespace partiva::testkit
