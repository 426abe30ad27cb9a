// Finding a PAR2 set's slices in its files: 8 files of 64 MiB in slices of
// 4 MiB, in tmpfs (/dev/shm), intact (one CRC-32 and one MD5 per slice), each
// shifted by a byte inserted at its start, and none of their bytes (the
// rolling CRC-32 over every window). Bytes per second of files scanned.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "par2/par2_hashing.h"
#include "par2/par2_slice_scan.h"

namespace {

using partiva::Par2ScanFile;

constexpr int kFiles = 8;
constexpr int64_t kFileSize = int64_t{64} << 20;
constexpr int64_t kSliceSize = int64_t{4} << 20;

// Fills whole 8-byte words only, so up to 7 bytes at the end stay zero when size is no multiple of
// 8; the sizes used here are multiples.
std::string RandomData(size_t size, uint32_t seed) {
  std::mt19937_64 random(seed);
  std::string data(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t word = random();
    std::memcpy(&data[i], &word, 8);
  }
  return data;
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) throw std::runtime_error(path);
  std::fclose(file);
}

// The set, and its files written three ways: as described, shifted, and other bytes.
class ScanFolder {
 public:
  ScanFolder() {
    std::string pattern = "/dev/shm/partiva-slice-scan-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    set_.slice_size = kSliceSize;
    for (int i = 0; i < kFiles; ++i) {
      // Seeds 1 to 8 make the set's files and 100 to 107 the unrelated ones, so no two files share
      // a random stream.
      const std::string data = RandomData(static_cast<size_t>(kFileSize), static_cast<uint32_t>(i + 1));
      partiva::Par2File file;
      file.name = "f" + std::to_string(i);
      file.length = kFileSize;
      // The set is described from the intact bytes alone; the shifted and the other files are
      // scanned against these same digests.
      partiva::Par2SliceDigests digests(kSliceSize);
      digests.Update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      file.slices = digests.Finish();
      set_.files.push_back(file);
      Write(path_ + "/intact" + file.name, data);
      // The extra byte moves slice s from s * kSliceSize to s * kSliceSize + 1, so no slice lies
      // at its described offset though all of them are still there.
      Write(path_ + "/shifted" + file.name, "x" + data);
      Write(path_ + "/other" + file.name, RandomData(static_cast<size_t>(kFileSize), static_cast<uint32_t>(100 + i)));
    }
  }
  ~ScanFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::vector<Par2ScanFile> Files(const std::string& kind) const {
    std::vector<Par2ScanFile> files;
    for (size_t i = 0; i < set_.files.size(); ++i) files.push_back({path_ + "/" + kind + set_.files[i].name, i});
    return files;
  }
  const partiva::Par2Set& set() const { return set_; }

 private:
  std::string path_;
  partiva::Par2Set set_;
};

// Built on the first call, which Scan makes before its timed loop, then shared by all the
// benchmarks and removed when the program ends.
const ScanFolder& Folder() {
  static const ScanFolder folder;
  return folder;
}

// The count of slices not found is checked in every iteration, so a scan that gives a wrong result
// is reported as an error and not as a speed.
void Scan(benchmark::State& state, const std::string& kind, int64_t expect_not_found) {
  const std::vector<Par2ScanFile> files = Folder().Files(kind);
  partiva::Par2ScanHooks hooks;
  hooks.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto scan = partiva::ScanForPar2Slices(Folder().set(), files, hooks);
    if (!scan || scan->SlicesNotFound() != expect_not_found) state.SkipWithError("unexpected result");
  }
  // Counts the described size of each file; the one extra byte of a shifted file is left out.
  state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

void BM_ScanIntact(benchmark::State& state) { Scan(state, "intact", 0); }
void BM_ScanShifted(benchmark::State& state) { Scan(state, "shifted", 0); }
// No slice can be found here, so all are expected missing: 8 files * 64 MiB / 4 MiB = 128.
void BM_ScanOtherBytes(benchmark::State& state) { Scan(state, "other", kFiles * kFileSize / kSliceSize); }

// The argument is the thread count. Rates use wall time, since the main thread's CPU time would
// leave out work done on other threads.
BENCHMARK(BM_ScanIntact)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanShifted)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanOtherBytes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
