// PAR2 files made here against Debian's par2 client, both ways: par2
// verifies and repairs sets this program made the PAR2 files of, and what
// par2 create makes for the same pieces is the same set, byte for byte in
// its recovery slices. Skipped, with a message, where par2 is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_output_check.h"
#include "par2/par2_reader.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::RunProgram;
using testkit::TempDir;
using testkit::WriteFile;

// Builds small sets of random pieces in temporary folders, runs MakePar2Files over them and
// compares the outcome with a second source. In the first two tests that source is the par2
// program: MadeSet writes the pieces and commits their PAR2 files, then par2 either verifies and
// repairs them or creates its own files beside them, which ReadPar2Files reads back for
// comparison. The last two tests need no par2: they make the same set twice with one Par2Request
// option changed and compare the output bytes without committing them.
constexpr char kPar2[] = "/usr/bin/par2";

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: only when
// expanded in the test body does it leave the test. It has to come before the first RunProgram.
#define SKIP_WITHOUT_PAR2() \
  if (access(kPar2, X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)"

struct Pieces {
  std::string stem;
  std::vector<int64_t> sizes;
};

// A folder with the pieces of stem, their PAR2 files made here.
class MadeSet {
 public:
  // Writes the pieces as stem.0001, stem.0002 and so on, then makes and commits the PAR2 files, so
  // that a finished object has them under their final names, where par2 looks for them. The seed
  // depends only on the piece's position, which keeps a case's bytes the same from run to run.
  MadeSet(const Pieces& pieces, int64_t slice_size, int recovery_slices) : stem_(pieces.stem) {
    Par2Request request{dir_.Path() + "/", stem_, {}, slice_size, recovery_slices, "Partiva test"};
    for (size_t i = 0; i < pieces.sizes.size(); ++i) {
      char number[32];
      std::snprintf(number, sizeof number, ".%04zu", i + 1);
      const std::string name = stem_ + number;
      contents_[name] = RandomBytes(static_cast<size_t>(pieces.sizes[i]), static_cast<uint32_t>(i + 5));
      WriteFile(dir_.File(name), contents_[name]);
      request.inputs.push_back({name, dir_.File(name)});
      names_.push_back(name);
    }
    WorkFolder work = WorkFolder::Create(dir_.Path(), stem_);
    made_ = MakePar2Files(request, work);
    for (Par2Output& output : made_.files) {
      EXPECT_EQ(Par2OutputProblem(output), "");
      output.file.Commit(ReplacementFile::Flush::Later);
    }
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Index() const { return dir_.File(stem_ + ".par2"); }
  const std::vector<std::string>& Names() const { return names_; }
  // Compares with the bytes kept in memory, not with anything on disk. Existence is tested first,
  // so a piece that repair did not bring back gives false without being read.
  bool Intact() const {
    for (const auto& [name, bytes] : contents_) {
      if (!std::filesystem::exists(Path(name)) || ReadFile(Path(name)) != bytes) return false;
    }
    return true;
  }
  const Par2Made& Made() const { return made_; }

 private:
  // Declared first and so destroyed last: the outputs held in made_ go before the folder they lie
  // in.
  TempDir dir_;
  std::string stem_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> contents_;
  Par2Made made_;
};

// XOR with a nonzero mask changes the byte whatever it held, and the length stays the same. The
// offset must lie inside the file; the shortest piece damaged here has 7 bytes and is flipped at
// offset 3.
void FlipByte(const std::string& path, size_t offset) {
  std::string bytes = ReadFile(path);
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
  WriteFile(path, bytes);
}

struct InteropCase {
  const char* what;
  Pieces pieces;
  int64_t slice_size;
  int recovery_slices;
};

// The parentheses matter: with braces, Many(300, 64) would be a list of the two sizes 300 and 64
// instead of 300 pieces of 64 bytes.
std::vector<int64_t> Many(int count, int64_t size) { return std::vector<int64_t>(static_cast<size_t>(count), size); }

// The recovery slices must cover one lost piece plus one damaged slice, or the repair test fails.
// Pieces of 1000 bytes in slices of 100 need 10 + 1 = 11 of the 12; slices larger than the pieces
// need 1 + 1 = 2, exactly the 2 there are. PAR2 also wants slice sizes that are multiples of 4.
const InteropCase kCases[] = {
    {"a short last piece", {"doc.bin", {1000, 1000, 500}}, 100, 12},
    {"a name that is not ASCII", {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.bin", {4000, 4000, 1234}}, 400, 12},
    {"a piece size that is no multiple of 4", {"odd.bin", {1001, 1001, 1001, 7}}, 252, 10},
    {"one piece", {"one.bin", {5000}}, 500, 11},
    {"many pieces", {"many.bin", Many(300, 64)}, 64, 40},
    {"slices larger than the pieces", {"big.bin", {3000, 3000, 2999}}, 4096, 2},
};

TEST(Par2InteropTest, Par2VerifiesAndRepairsWhatWasMadeHere) {
  SKIP_WITHOUT_PAR2();
  for (const InteropCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MadeSet set(c.pieces, c.slice_size, c.recovery_slices);
    testkit::ProgramResult verify = RunProgram(kPar2, {"verify", "-q", set.Index()});
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;

    // One piece lost, one damaged in one place: within the share.
    const std::vector<std::string>& names = set.Names();
    std::filesystem::remove(set.Path(names.front()));
    // With a single piece, front and back name the same file, which has just been removed, so
    // there is nothing left to damage.
    if (names.size() > 1) FlipByte(set.Path(names.back()), 3);
    testkit::ProgramResult repair = RunProgram(kPar2, {"repair", "-q", set.Index()});
    EXPECT_EQ(repair.exit_status, 0) << repair.out << repair.err;
    EXPECT_TRUE(set.Intact());
  }
}

// The files par2 create makes for the same pieces, slice size and count of
// recovery slices.
std::vector<std::string> Par2Create(const MadeSet& set, const std::string& stem, int64_t slice_size, int count) {
  // The slice size and count are those of the set made here, but -n1 puts the recovery slices into
  // one volume. The two sides may therefore spread their slices over files differently, which is
  // why they are compared by exponent and not file by file.
  std::vector<std::string> args = {"create",
                                   "-q",
                                   "-q",
                                   "-s" + std::to_string(slice_size),
                                   "-c" + std::to_string(count),
                                   "-n1",
                                   set.Path(stem + ".par2")};
  for (const std::string& name : set.Names()) args.push_back(set.Path(name));
  testkit::ProgramResult create = RunProgram(kPar2, args);
  EXPECT_EQ(create.exit_status, 0) << create.out << create.err;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(set.Path(""))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem + ".") && name.ends_with(".par2")) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Finds the slice by its exponent and cuts its data out of the file it came from. slice.source is
// an index into paths, so paths must be the same list, in the same order, that was given to
// ReadPar2Files for this reading. Without a match the result is empty.
std::string RecoveryData(const std::vector<std::string>& paths, const Par2Reading& reading, uint32_t exponent,
                         int64_t slice_size) {
  for (const Par2RecoverySlice& slice : reading.recovery) {
    if (slice.exponent != exponent) continue;
    return ReadFile(paths[slice.source])
        .substr(static_cast<size_t>(slice.data_offset), static_cast<size_t>(slice_size));
  }
  return "";
}

TEST(Par2InteropTest, Par2CreateMakesTheSameSetAndTheSameRecoverySlices) {
  SKIP_WITHOUT_PAR2();
  for (const InteropCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MadeSet set(c.pieces, c.slice_size, c.recovery_slices);
    const std::vector<std::string> theirs = Par2Create(set, "theirs", c.slice_size, c.recovery_slices);
    // The index is put in first and passed over in the loop, so it is listed once.
    std::vector<std::string> ours = {set.Index()};
    for (const Par2Output& output : set.Made().files) {
      if (output.file.FinalPath() != set.Index()) ours.push_back(output.file.FinalPath());
    }
    const Par2Reading their_reading = ReadPar2Files(theirs);
    const Par2Reading our_reading = ReadPar2Files(ours);
    ASSERT_TRUE(their_reading.set);
    ASSERT_TRUE(our_reading.set);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(their_reading.problems.empty()) << their_reading.problems.front();
    EXPECT_EQ(their_reading.set->set_id, our_reading.set->set_id);
    for (size_t f = 0; f < our_reading.set->files.size(); ++f) {
      const Par2File& a = our_reading.set->files[f];
      const Par2File& b = their_reading.set->files[f];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.md5, b.md5);
      EXPECT_EQ(a.slices, b.slices);
    }
    ASSERT_EQ(their_reading.recovery.size(), static_cast<size_t>(c.recovery_slices));
    for (uint32_t e = 0; e < static_cast<uint32_t>(c.recovery_slices); ++e) {
      ASSERT_EQ(RecoveryData(ours, our_reading, e, c.slice_size), RecoveryData(theirs, their_reading, e, c.slice_size))
          << "exponent " << e;
    }
  }
}

// Stretches smaller than a slice (a tight memory limit) give the same files.
TEST(Par2InteropTest, StretchesOfSlicesMakeTheSameFilesAsWholeSlices) {
  TempDir dir;
  WriteFile(dir.File("s.0001"), RandomBytes(70000, 1));
  WriteFile(dir.File("s.0002"), RandomBytes(33333, 2));
  std::vector<std::string> bytes[2];
  for (int limited = 0; limited < 2; ++limited) {
    WorkFolder work = WorkFolder::Create(dir.Path(), "s");
    Par2Request request{
        dir.Path() + "/", "s", {{"s.0001", dir.File("s.0001")}, {"s.0002", dir.File("s.0002")}}, 8192, 6, "test"};
    // 6000 bytes for 6 recovery slices is 1000 bytes each, well short of the 8192 of a slice,
    // which forces more than one pass. The passes checks below prove that the two runs really took
    // different paths.
    if (limited) request.memory_limit = 6 * 1000;
    Par2Made made = MakePar2Files(request, work);
    if (limited) {
      EXPECT_GT(made.passes, 1);
    } else {
      EXPECT_EQ(made.passes, 1);
    }
    for (const Par2Output& output : made.files) {
      EXPECT_EQ(Par2OutputProblem(output), "");
      // Nothing is committed here, so the bytes are read from the current path, inside the loop
      // while the work folder still exists.
      bytes[limited].push_back(ReadFile(output.file.CurrentPath()));
    }
  }
  EXPECT_EQ(bytes[0], bytes[1]);
}

// The vector code and the libraries alone make the same files, byte for
// byte: for two groups of pieces side by side, unlike last pieces, a slice
// size that is no multiple of 64 and an empty piece.
TEST(Par2InteropTest, TheLibrariesAloneMakeTheSameFilesAsTheVectorCode) {
  TempDir dir;
  std::vector<Par2Input> inputs;
  for (int i = 1; i <= 35; ++i) {
    const std::string name = "v.00" + std::to_string(10 + i);
    // Pieces of 5000 bytes end in a slice of 5000 - 4 * 1100 = 600 bytes, and the 1234-byte piece
    // in one of 134. The slice size itself is 17 * 64 + 12.
    const size_t size = i == 34 ? 0 : i == 35 ? 1234 : 5000;
    WriteFile(dir.File(name), RandomBytes(size, static_cast<unsigned>(i)));
    inputs.push_back({name, dir.File(name)});
  }
  std::vector<std::string> bytes[2];
  for (int vector_code = 0; vector_code < 2; ++vector_code) {
    WorkFolder work = WorkFolder::Create(dir.Path(), "v");
    Par2Request request{dir.Path() + "/", "v", inputs, 1100, 9, "test"};
    request.vector_code = vector_code == 1;
    Par2Made made = MakePar2Files(request, work);
    for (const Par2Output& output : made.files) {
      EXPECT_EQ(Par2OutputProblem(output), "");
      bytes[vector_code].push_back(ReadFile(output.file.CurrentPath()));
    }
  }
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace
}  // namespace partiva
