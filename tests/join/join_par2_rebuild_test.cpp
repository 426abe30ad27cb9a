// A join of a set that only its PAR2 files can make whole: the bad pieces
// are rebuilt in the join's work folder and the output is the original byte
// for byte; the set's own pieces stay as they were. Damage beyond the share,
// PAR2 files that the manifest contradicts and a cancel during the rebuild
// leave no output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "join/join_run.h"
#include "join/stream_join.h"
#include "par2/par2_maker.h"
#include "set/piece_set.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::RecordingHost;
using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kSize = 5 * kMiB + 12345;  // six pieces of 1 MiB, the last short

struct JoinResult {
  RunOutcome outcome;
  RecordingHost host;
  bool output_exists = false;
  std::string output;
  std::string Log() const {
    std::string log;
    for (const std::string& line : host.lines) log += line + "\n";
    return log;
  }
};

JoinResult Join(const RecoverySplit& split, CancelFlag* cancel = nullptr, RunPhase cancel_at = RunPhase::kRebuilding) {
  JoinResult result;
  const std::string chosen = split.SetPath(split.Piece(1));
  PieceSet set = ResolveChosenPiece(chosen);
  JoinSettings settings{chosen, split.OutFolder(), set.Paths(), 4 * 1024 * 1024, set, false};
  CancelFlag none{false};
  if (cancel) result.host.CancelAtPhase(cancel, cancel_at);
  result.outcome = JoinFiles(settings, result.host, cancel ? *cancel : none);
  result.output_exists = fs::exists(split.OutFolder() + "/orig.bin");
  if (result.output_exists) result.output = testkit::ReadFile(split.OutFolder() + "/orig.bin");
  return result;
}

// Every file of the set's folder with its contents.
std::map<std::string, std::string> Contents(const RecoverySplit& split) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(split.dir.File("set"))) {
    files[entry.path().filename().string()] = testkit::ReadFile(entry.path().string());
  }
  return files;
}

void Truncate(const RecoverySplit& split, int number, int64_t length) {
  fs::resize_file(split.SetPath(split.Piece(number)), static_cast<uintmax_t>(length));
}

struct DamageCase {
  const char* what;
  std::function<void(const RecoverySplit&)> damage;
  bool joins;
};

// A 30% share holds about 48 recovery slices of 32 KiB: one whole piece and a
// little more, not two.
const DamageCase kCases[] = {
    {"a missing piece", [](const RecoverySplit& s) { s.Remove(s.Piece(2)); }, true},
    {"a truncated piece", [](const RecoverySplit& s) { Truncate(s, 3, 700000); }, true},
    {"the short last piece missing", [](const RecoverySplit& s) { s.Remove(s.Piece(6)); }, true},
    {"flipped bytes in two pieces",
     [](const RecoverySplit& s) {
       s.Damage(s.Piece(1), 10);
       s.Damage(s.Piece(5), 12000);
     },
     true},
    {"two missing pieces",
     [](const RecoverySplit& s) {
       s.Remove(s.Piece(2));
       s.Remove(s.Piece(4));
     },
     false},
};

TEST(JoinPar2RebuildTest, TheJoinRebuildsWhatThePar2FilesCoverAndRefusesTheRest) {
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(kSize, kMiB, 0, 11, 30);
    c.damage(split);
    const auto before = Contents(split);
    const JoinResult join = Join(split);
    EXPECT_EQ(Contents(split), before) << "the join changed the set";
    if (c.joins) {
      EXPECT_TRUE(join.outcome.Succeeded()) << join.Log();
      EXPECT_TRUE(join.output == split.data) << "the output is not the original";
      EXPECT_NE(join.Log().find("from the PAR2 files"), std::string::npos) << join.Log();
      EXPECT_FALSE(join.outcome.rebuilt.empty());
      EXPECT_TRUE(join.outcome.rebuilt_from_par2);
    } else {
      EXPECT_FALSE(join.outcome.Succeeded()) << join.Log();
      EXPECT_FALSE(join.output_exists);
      EXPECT_NE(join.Log().find("cannot be rebuilt from the PAR2 files"), std::string::npos) << join.Log();
    }
    EXPECT_TRUE(testkit::FinalNames(split.OutFolder()).size() == (c.joins ? 1u : 0u)) << join.Log();
  }
}

// A host that does something to the set when a line of the log begins with
// a given text.
struct ActingHost : RecordingHost {
  void AddToLog(bool time_stamp, const std::string& message) override {
    RecordingHost::AddToLog(time_stamp, message);
    if (act && message.starts_with(at)) std::exchange(act, nullptr)();
  }
  std::string at;
  std::function<void()> act;
};

// A join cancelled during its copy keeps what it copied; the resume rebuilds
// the missing piece again and goes on after the kept pieces.
TEST(JoinPar2RebuildTest, AJoinThatRebuiltAPieceResumes) {
  RecoverySplit split(kSize, kMiB, 0, 11, 30);
  split.Remove(split.Piece(5));
  const std::string chosen = split.SetPath(split.Piece(1));
  const PieceSet set = ResolveChosenPiece(chosen);
  JoinSettings settings{chosen, split.OutFolder(), set.Paths(), 1 << 20, set, false};
  RecordingHost host;
  CancelFlag cancel{false};
  host.CancelAtMessage(&cancel, "Reading orig.bin.0004");
  EXPECT_TRUE(JoinFiles(settings, host, cancel).Cancelled());
  EXPECT_FALSE(fs::exists(split.OutFolder() + "/orig.bin"));

  settings.kept_work = KeptWork::kResume;
  RecordingHost again;
  CancelFlag never{false};
  EXPECT_TRUE(JoinFiles(settings, again, never).Succeeded());
  EXPECT_EQ(again.CountStartingWith("Resuming the join after"), 1);
  EXPECT_TRUE(testkit::ReadFile(split.OutFolder() + "/orig.bin") == split.data);
  EXPECT_EQ(testkit::FinalNames(split.OutFolder()).size(), 1u);
}

// The same join into a stream: the output is the original, or nothing at all.
std::string JoinToAStream(const RecoverySplit& split, RunOutcome& outcome, std::string& log,
                          ActingHost host = ActingHost{}) {
  const std::string path = split.dir.File("stream");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  CancelFlag cancelled{false};
  outcome = JoinToStream({split.SetPath(split.Piece(1)), fd}, host, cancelled);
  ::close(fd);
  for (const std::string& line : host.lines) log += line + "\n";
  return testkit::ReadFile(path);
}

TEST(JoinPar2RebuildTest, TheStreamJoinRebuildsWhatThePar2FilesCoverAndWritesNothingElse) {
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    RecoverySplit split(kSize, kMiB, 0, 11, 30);
    c.damage(split);
    RunOutcome outcome;
    std::string log;
    const std::string stream = JoinToAStream(split, outcome, log);
    EXPECT_EQ(outcome.Succeeded(), c.joins) << log;
    if (c.joins) {
      EXPECT_TRUE(stream == split.data) << log;
      EXPECT_NE(log.find("rebuilt from the PAR2 files and checked"), std::string::npos) << log;
    } else {
      EXPECT_TRUE(stream.empty()) << log;
    }
  }
}

// A slice that the second pass rebuilds with other checksums than the first
// (a piece it is rebuilt from changed in between) stops the stream before
// any of it goes out.
TEST(JoinPar2RebuildTest, TheSecondPassStopsTheStreamAtASliceThatIsNotAsDescribed) {
  RecoverySplit split(kSize, kMiB, 0, 11, 30);
  split.Remove(split.Piece(2));
  ActingHost host;
  host.at = "The set matches";
  host.act = [&split] { split.Damage(split.Piece(3), 100); };
  RunOutcome outcome;
  std::string log;
  const std::string stream = JoinToAStream(split, outcome, log, host);
  EXPECT_FALSE(outcome.Succeeded()) << log;
  EXPECT_TRUE(stream == split.data.substr(0, kMiB)) << stream.size() << "\n" << log;
  EXPECT_NE(log.find("slice 1 of orig.bin.0002 was rebuilt with other checksums than its PAR2 files give"),
            std::string::npos)
      << log;
}

// PAR2 files made for another version of a piece: the piece they rebuild is
// not the one the manifest lists, and nothing is joined.
TEST(JoinPar2RebuildTest, Par2FilesThatTheManifestContradictsJoinNothing) {
  RecoverySplit split(kSize, kMiB, 0, 11, 0);
  const std::string piece = split.SetPath(split.Piece(3));
  const std::string listed = testkit::ReadFile(piece);
  std::string other = listed;
  other[5000] ^= 0x40;
  testkit::WriteFile(piece, other);
  std::vector<Par2Input> inputs;
  for (int n = 1; n <= 6; ++n) inputs.push_back({split.Piece(n), split.SetPath(split.Piece(n))});
  {
    WorkFolder work = WorkFolder::Create(split.dir.File("set"), "orig.bin");
    Par2Made made = MakePar2Files({split.dir.File("set") + "/", "orig.bin", inputs, 32768, 60, "test"}, work);
    for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);
  }
  split.Remove(split.Piece(3));

  const JoinResult join = Join(split);
  EXPECT_FALSE(join.outcome.Succeeded()) << join.Log();
  EXPECT_FALSE(join.output_exists);
  EXPECT_TRUE(testkit::FinalNames(split.OutFolder()).empty()) << join.Log();
  EXPECT_NE(join.Log().find("orig.bin.0003: rebuilt with CRC-32"), std::string::npos) << join.Log();

  RunOutcome outcome;
  std::string log;
  EXPECT_TRUE(JoinToAStream(split, outcome, log).empty()) << log;
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_NE(log.find("orig.bin.0003: rebuilt with CRC-32"), std::string::npos) << log;
}

TEST(JoinPar2RebuildTest, CancelDuringTheRebuildLeavesNoOutput) {
  for (const RunPhase phase : {RunPhase::kRebuilding, RunPhase::kCheckingRebuilt}) {
    RecoverySplit split(kSize, kMiB, 0, 11, 30);
    split.Remove(split.Piece(4));
    const auto before = Contents(split);
    CancelFlag cancel{false};
    const JoinResult join = Join(split, &cancel, phase);
    EXPECT_TRUE(join.outcome.Cancelled()) << join.Log();
    EXPECT_FALSE(join.output_exists);
    EXPECT_EQ(Contents(split), before);
    // Nothing under a final name, and no rebuilt piece left behind.
    for (const auto& entry : fs::recursive_directory_iterator(split.OutFolder())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("orig.bin.")) << entry.path();
      EXPECT_FALSE(entry.is_regular_file() && entry.file_size() >= static_cast<uintmax_t>(kMiB)) << entry.path();
    }
  }
}

}  // namespace
}  // namespace partiva
