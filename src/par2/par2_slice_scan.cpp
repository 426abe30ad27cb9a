/*
 * Spreads a list of files over worker threads and turns what they find into one table of slice
 * places. The workers share a counter that hands out file indexes, a stop flag, and one mutex
 * behind which the caller's progress and cancel hooks run. Each worker writes only the result
 * slots of the indexes it took, so those need no lock. Places are settled after the helpers have
 * been joined, on one thread and in list order, so the outcome does not depend on which thread
 * finished first.
 */
#include "par2/par2_slice_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "par2/par2_small_files_scan.h"
#include "par2/par2_wanted_slices.h"
#include "support/usable_cores.h"

namespace partiva {
namespace {

// What the buffers of the files scanned at once may take together.
constexpr int64_t kBufferBudget = int64_t{256} << 20;
// A batch of small files: enough slices to keep the MD5 lanes full, few
// enough bytes to stay in the caches.
constexpr size_t kBatchFiles = 64;
constexpr int64_t kBatchBytes = int64_t{4} << 20;

int ThreadsFor(const Par2ScanHooks& hooks, int64_t slice_size, size_t files) {
  // Two slices and 1 MiB more for each file: slices of 1 MiB make 3 MiB, so at most 85 files at
  // once. Slices of 200 MiB make 401 MiB, over the budget, and the quotient 0 is raised to 1.
  const int64_t per_file = 2 * slice_size + (int64_t{1} << 20);
  const int64_t by_memory = std::max<int64_t>(1, kBufferBudget / per_file);
  const int64_t wanted = ThreadsOrUsableCores(hooks.threads);
  // The upper bound is raised to 1 for an empty list, since std::clamp needs its bounds in order.
  return static_cast<int>(std::clamp<int64_t>(std::min(wanted, by_memory), 1, std::max<int64_t>(1, files)));
}

bool IsSmall(const Par2Set& set, const Par2ScanFile& file) {
  return file.described && set.files[*file.described].length <= kPar2SmallFileBytes;
}

// A file that is not named as one of the set's has an empty described, which equals no index. With
// slices of 1000 bytes, slice 3 is in its own place at offset 3000.
bool IsOwnPlace(const Par2ScanFile& file, const Par2SliceMatch& match, int64_t slice_size) {
  return file.described == match.file && match.offset == match.slice * slice_size;
}

// Gives the place of every match to its slice, and to every other slice of
// the same checksums (the same bytes), in the order the header promises.
void PlaceMatches(const Par2Set& set, const Par2WantedSlices& wanted, const std::vector<Par2ScanFile>& files,
                  Par2SliceScan& scan) {
  for (size_t f = 0; f < set.files.size(); ++f) scan.places.emplace_back(set.files[f].slices.size());
  for (size_t i = 0; i < files.size(); ++i) {
    for (const Par2SliceMatch& match : scan.scanned[i].matches) {
      const Par2SliceChecksum& checksum = set.files[match.file].slices[static_cast<size_t>(match.slice)];
      const Par2SlicePlace place{i, match.offset};
      for (const Par2WantedSlice& same : wanted.WithCrc(checksum.crc)) {
        if (!(same.checksum == checksum)) continue;
        std::optional<Par2SlicePlace>& slot = scan.places[same.file][static_cast<size_t>(same.slice)];
        const bool own =
            same.file == match.file && same.slice == match.slice && IsOwnPlace(files[i], match, set.slice_size);
        // Files come in list order, so the first place stays unless the slice's own one turns up.
        // A match in its own place fills the empty slots of equal slices too, but displaces only
        // its own slot's holder.
        if (!slot || own) slot = place;
      }
    }
  }
}

}  // namespace

int64_t Par2SliceScan::SlicesNotFound() const {
  int64_t count = 0;
  for (const auto& file : places) count += std::count(file.begin(), file.end(), std::nullopt);
  return count;
}

std::optional<Par2SliceScan> ScanForPar2Slices(const Par2Set& set, const std::vector<Par2ScanFile>& files,
                                               const Par2ScanHooks& hooks) {
  const Par2WantedSlices wanted(set);
  Par2SliceScan scan;
  scan.scanned.resize(files.size());
  std::mutex hooks_lock;
  std::atomic<bool> stop = false;
  const Par2FileScanHooks file_hooks{[&](int64_t bytes) {
                                       const std::lock_guard lock(hooks_lock);
                                       hooks.progress(bytes);
                                     },
                                     [&] {
                                       // The flag is read before the lock, so that once it is set
                                       // the threads end without waiting for the hook.
                                       if (stop) return true;
                                       const std::lock_guard lock(hooks_lock);
                                       if (hooks.cancelled()) stop = true;
                                       return stop.load();
                                     },
                                     hooks.from_device};
  std::atomic<size_t> next = 0;
  std::exception_ptr failure;  // one that is no file's error (memory), raised once all have stopped
  auto scan_batch = [&](std::vector<Par2SmallFile>& batch) {
    ScanSmallFilesTogether(batch, set, wanted, file_hooks);
    for (const Par2SmallFile& file : batch) {
      if (file.result->cancelled) stop = true;
    }
    batch.clear();
  };
  auto work = [&] {
    try {
      std::vector<Par2SmallFile> batch;
      int64_t batch_bytes = 0;
      // The shared increment gives each index to one worker only.
      for (size_t i; !stop && (i = next++) < files.size();) {
        if (IsSmall(set, files[i])) {
          batch.push_back({files[i].path, *files[i].described, files[i].listed, &scan.scanned[i]});
          batch_bytes += set.files[*files[i].described].length;
          // The batch stays open until it holds 64 files or 4 MiB. The last file may carry it past
          // that, by less than its own length of at most 1 MiB.
          if (batch.size() < kBatchFiles && batch_bytes < kBatchBytes) continue;
          scan_batch(batch);
          batch_bytes = 0;
          continue;
        }
        scan.scanned[i] = ScanFileForPar2Slices(files[i].path, files[i].described, wanted, file_hooks);
        if (scan.scanned[i].cancelled) stop = true;
      }
      // The list can run out while a batch is still short of both limits; without this call its
      // files would keep empty results.
      if (!stop) scan_batch(batch);
    } catch (...) {
      // An exception leaving a thread's function would end the process, so the first is kept for
      // the caller. If a hook threw, unwinding has released this lock already.
      const std::lock_guard lock(hooks_lock);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::jthread> helpers;
  // Counts from 1 because the calling thread is a worker as well.
  for (int t = 1; t < ThreadsFor(hooks, set.slice_size, files.size()); ++t) helpers.emplace_back(work);
  work();
  // Destroying the jthreads joins them, which must come before failure and the results are read
  // without the lock.
  helpers.clear();
  if (failure) std::rethrow_exception(failure);
  if (stop || file_hooks.cancelled()) return std::nullopt;
  PlaceMatches(set, wanted, files, scan);
  return scan;
}

}  // namespace partiva
