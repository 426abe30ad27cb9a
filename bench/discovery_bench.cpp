// Join page refresh over a folder of 9999 pieces: the work done after every
// keystroke in the Join page's edits. Goal: well under 20 ms per refresh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "join/join_page.h"
#include "set/piece_discovery.h"

namespace {

constexpr int kPieces = 9999;

// A temporary folder holding movie.avi.0001 to movie.avi.9999 (empty files),
// the original and its manifest; removed when the program ends.
class PieceFolder {
 public:
  PieceFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "partiva-discovery-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (int i = 1; i <= kPieces; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/movie.avi.%04d", i);
      Touch(path_ + name);
    }
    Touch(path_ + "/movie.avi");
    Touch(path_ + "/movie.avi.info");
  }
  ~PieceFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  static void Touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    ::close(fd);
  }
  std::string path_;
};

const PieceFolder& Folder() {
  static PieceFolder folder;
  return folder;
}

void BM_FindJoinFiles(benchmark::State& state) {
  const std::string chosen = Folder().Path() + "/movie.avi.5000";
  for (auto _ : state) {
    auto files = partiva::FindJoinFiles(chosen);
    if (files.size() != kPieces) state.SkipWithError("wrong piece count");
    benchmark::DoNotOptimize(files);
  }
}

void BM_JoinPageRefresh(benchmark::State& state) {
  const std::string chosen = Folder().Path() + "/movie.avi.5000";
  const std::string target = Folder().Path() + "/";
  for (auto _ : state) {
    partiva::JoinPageView view = partiva::ComputeJoinPage(chosen, target, '.');
    if (view.count_label != "9999" || !view.join_enabled) state.SkipWithError("wrong page");
    benchmark::DoNotOptimize(view);
  }
}

// The floor under any refresh: one size query per piece, nothing else. On a
// machine with costly system calls this alone decides the refresh time.
void BM_SizeQueriesOnly(benchmark::State& state) {
  int folder = ::open(Folder().Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (auto _ : state) {
    int64_t total = 0;
    for (int i = 1; i <= kPieces; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "movie.avi.%04d", i);
      struct stat info {};
      if (::fstatat(folder, name, &info, 0) == 0) total += info.st_size;
    }
    benchmark::DoNotOptimize(total);
  }
  ::close(folder);
}

}  // namespace

BENCHMARK(BM_SizeQueriesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindJoinFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinPageRefresh)->Unit(benchmark::kMillisecond);
