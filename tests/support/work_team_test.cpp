// The team of threads: every task once, on as many threads as asked, and a
// task's exception raised to the caller after the others ran.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/usable_cores.h"
#include "support/work_team.h"

namespace partiva {
namespace {

TEST(WorkTeamTest, RunsEveryTaskOnceOnTheTeamsThreads) {
  for (const int threads : {1, 3, 8}) {
    WorkTeam team(threads);
    EXPECT_EQ(team.Threads(), threads);
    for (int round = 0; round < 50; ++round) {
      const size_t count = static_cast<size_t>(round % 7) * 5;
      std::vector<std::atomic<int>> runs(count);
      std::mutex mutex;
      std::set<std::thread::id> ids;
      team.Run(count, [&](size_t i) {
        ++runs[i];
        std::lock_guard lock(mutex);
        ids.insert(std::this_thread::get_id());
      });
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << threads << " threads, task " << i;
      EXPECT_LE(ids.size(), static_cast<size_t>(threads));
    }
  }
}

TEST(WorkTeamTest, ATasksExceptionReachesTheCallerAfterTheRest) {
  WorkTeam team(4);
  std::atomic<int> ran = 0;
  EXPECT_THROW(team.Run(40,
                        [&](size_t i) {
                          ++ran;
                          if (i == 5) throw std::runtime_error("task 5");
                        }),
               std::runtime_error);
  EXPECT_EQ(ran, 40);
  team.Run(3, [&](size_t) { ++ran; });  // the team still works
  EXPECT_EQ(ran, 43);
}

// Every byte asked for is zeroed, whatever the length and the team, and not
// one byte past it.
TEST(WorkTeamTest, ZeroTogetherClearsExactlyTheLengthGiven) {
  for (int threads : {1, 3, 8}) {
    WorkTeam team(threads);
    for (size_t length : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096 * 7 + 3}, size_t{5} << 20}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(length) + " bytes");
      std::vector<uint8_t> bytes(length + 64, 0xAB);
      ZeroTogether(team, bytes.data(), length);
      EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length), 0),
                static_cast<ptrdiff_t>(length));
      EXPECT_EQ(std::count(bytes.begin() + static_cast<ptrdiff_t>(length), bytes.end(), 0xAB), 64);
    }
  }
}

TEST(UsableCoresTest, TheProcesssAffinityNotTheMachines) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&set));
  EXPECT_EQ(ThreadsOrUsableCores(0), UsableCores());
  EXPECT_EQ(ThreadsOrUsableCores(5), 5);
}

}  // namespace
}  // namespace partiva
