// The PAR2 files are the same, byte for byte, whatever the number of threads
// that made them: in one pass and in stretches, with few recovery slices
// (cut by blocks) and many (cut by exponent).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_output_check.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// Each case makes one set of pieces, then runs MakePar2Files on it with 1, 2, 5 and 16 threads and
// compares the later runs with the single-threaded one. The outputs stay uncommitted and are read
// into memory before their work folder goes, so the runs share nothing but the input pieces.
struct ThreadsCase {
  const char* name;
  int pieces;
  size_t piece_size;
  int64_t slice_size;
  int recovery_slices;
  int64_t memory_limit;
};

// GoogleTest finds this overload by the argument's type and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const ThreadsCase& c, std::ostream* out) { *out << c.name; }

class Par2MakerThreadsTest : public testing::TestWithParam<ThreadsCase> {};

TEST_P(Par2MakerThreadsTest, OneThreadAndManyMakeTheSameFiles) {
  const ThreadsCase& c = GetParam();
  TempDir dir;
  std::vector<Par2Input> inputs;
  for (int i = 0; i < c.pieces; ++i) {
    const std::string name = "t.00" + std::to_string(10 + i);
    const size_t size = i == c.pieces - 1 ? c.piece_size / 3 + 2 : c.piece_size;
    WriteFile(dir.File(name), RandomBytes(size, static_cast<uint32_t>(i + 1)));
    inputs.push_back({name, dir.File(name)});
  }
  std::vector<std::vector<std::string>> files;
  for (const int threads : {1, 2, 5, 16}) {
    WorkFolder work = WorkFolder::Create(dir.Path(), "t");
    Par2Request request{dir.Path() + "/", "t", inputs, c.slice_size, c.recovery_slices, "test"};
    request.memory_limit = c.memory_limit;
    request.threads = threads;
    Par2Made made = MakePar2Files(request, work);
    files.emplace_back();
    for (const Par2Output& output : made.files) {
      EXPECT_EQ(Par2OutputProblem(output), "");
      files.back().push_back(ReadFile(output.file.CurrentPath()));
    }
  }
  // EXPECT_TRUE over ==, since EXPECT_EQ would print whole binary files on a mismatch.
  for (size_t i = 1; i < files.size(); ++i) EXPECT_TRUE(files[i] == files[0]) << "run " << i;
}

// The last case allows 9 * 4096 bytes for 9 recovery slices of 16384, a quarter of each. The
// others need at most 70 * 1024 = 71,680 bytes for theirs, far below 208 MiB. Names must be unique
// and made of letters, digits or underscores, because they become part of the test names.
INSTANTIATE_TEST_SUITE_P(Cases, Par2MakerThreadsTest,
                         testing::Values(ThreadsCase{"OneRecoverySlice", 3, 200000, 65536, 1, int64_t{208} << 20},
                                         ThreadsCase{"ManyRecoverySlices", 40, 9000, 1024, 70, int64_t{208} << 20},
                                         ThreadsCase{"InStretches", 4, 70000, 16384, 9, 9 * 4096}),
                         [](const testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace partiva
