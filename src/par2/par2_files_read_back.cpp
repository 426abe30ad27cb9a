#include "par2/par2_files_read_back.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "par2/par2_hashing.h"
#include "support/raw_file.h"
#include "support/usable_cores.h"
#include "support/work_team.h"

namespace partiva {
namespace {

constexpr size_t kReadBuffer = size_t{1} << 20;

// Feeds the file at path to update a buffer at a time until its end or a stop.
template <typename Update>
void ReadThrough(const Par2FileToReadBack& file, const std::atomic<bool>& stop, Update update) {
  RawFile input = RawFile::OpenForReading(file.path, file.shown_as);
  std::vector<uint8_t> buffer(kReadBuffer);
  while (!stop) {
    const int64_t got = input.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (got == 0) break;
    update(buffer.data(), static_cast<size_t>(got));
  }
  input.Close();
}

}  // namespace

std::vector<Par2FileReadBack> ReadBackPar2Files(const std::vector<Par2FileToReadBack>& files, int64_t slice_size,
                                                const Par2Hooks& hooks, int threads) {
  std::vector<Par2FileReadBack> results(files.size());
  std::mutex hooks_lock;
  std::atomic<bool> stop = false;
  // Two tasks a file: its whole-file digests (which count the progress), then its slices.
  auto read = [&](size_t t) {
    const Par2FileToReadBack& file = files[t / 2];
    Par2FileReadBack& result = results[t / 2];
    if (t % 2 == 0) {
      Par2FileDigests whole;
      ReadThrough(file, stop, [&](const uint8_t* bytes, size_t length) {
        whole.Update(bytes, length);
        const std::lock_guard lock(hooks_lock);
        hooks.progress(static_cast<int64_t>(length));
        if (hooks.cancelled()) stop = true;
      });
      whole.Finish(result.whole);
    } else {
      Par2SliceDigests slices(slice_size);
      ReadThrough(file, stop, [&](const uint8_t* bytes, size_t length) { slices.Update(bytes, length); });
      result.slices = slices.Finish();
    }
  };
  auto task = [&](size_t t) {
    try {
      read(t);
    } catch (...) {
      stop = true;  // the other reads end early; the team raises this one
      throw;
    }
  };
  const size_t tasks = 2 * files.size();
  WorkTeam team(static_cast<int>(std::clamp<size_t>(static_cast<size_t>(ThreadsOrUsableCores(threads)), 1, tasks)));
  team.Run(tasks, task);
  if (stop) throw Par2Stopped{};
  return results;
}

}  // namespace partiva
