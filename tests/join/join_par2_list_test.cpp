// A join of a set that only its PAR2 files list: Cancel reaches the closing
// check of the pieces against their descriptions and of the joined file
// against the original's, and nothing then takes the output's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "par2/par2_listing.h"
#include "par2/par2_maker.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::TempDir;

// H.bin.1 and H.bin.2, with PAR2 files of the pieces or of the original.
struct Par2OnlySet {
  explicit Par2OnlySet(bool of_original) {
    testkit::WriteFile(dir.File("H.bin.1"), data.substr(0, 30000));
    testkit::WriteFile(dir.File("H.bin.2"), data.substr(30000));
    std::vector<Par2Input> inputs = {{"H.bin.1", dir.File("H.bin.1")}, {"H.bin.2", dir.File("H.bin.2")}};
    if (of_original) {
      testkit::WriteFile(dir.File("original"), data);
      inputs = {{"H.bin", dir.File("original")}};
    }
    WorkFolder work = WorkFolder::Create(dir.Path(), "H.bin");
    Par2Made made = MakePar2Files({dir.Path() + "/", "H.bin", inputs, 4096, 2, "test"}, work);
    for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);
    std::filesystem::create_directory(dir.File("out"));
  }
  JoinSettings Settings() const {
    PieceSet set = ResolveChosenPiece(dir.File("H.bin.1"));
    ListByPar2(set);
    return {dir.File("H.bin.1"), dir.File("out"), set.Paths(), 1 << 20, set};
  }
  TempDir dir;
  std::string data = testkit::RandomBytes(50000, 2);
};

TEST(JoinPar2ListTest, CancelReachesTheClosingChecksAgainstThePar2Files) {
  struct Case {
    const char* what;
    bool of_original;
    const char* press_at;  // the line inside which Cancel is pressed; none: the PAR2 check's start
    RunPhase last_phase;
  };
  const Case cases[] = {{"the pieces against their descriptions", false, nullptr, RunPhase::kCheckingPar2},
                        {"reading the PAR2 files of the original", true, nullptr, RunPhase::kCheckingPar2},
                        {"the joined file's MD5", true, "H.bin.par2 protects H.bin", RunPhase::kCheckingJoinedFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Par2OnlySet set(c.of_original);
    RecordingHost host;
    CancelFlag cancelled{false};
    if (c.press_at) {
      host.CancelAtMessage(&cancelled, c.press_at);
    } else {
      host.CancelAtPhase(&cancelled, RunPhase::kCheckingPar2);
    }
    const RunOutcome outcome = JoinFiles(set.Settings(), host, cancelled);
    EXPECT_TRUE(outcome.Cancelled()) << outcome.verdict;
    ASSERT_FALSE(host.phases.empty());
    EXPECT_EQ(host.phases.back(), c.last_phase);
    EXPECT_FALSE(std::filesystem::exists(set.dir.File("out/H.bin")));

    // The cancelled join kept its whole output: a resume goes through the same checks.
    CancelFlag never{false};
    RecordingHost again;
    JoinSettings resume = set.Settings();
    resume.kept_work = KeptWork::kResume;
    EXPECT_TRUE(JoinFiles(resume, again, never).Succeeded());
    EXPECT_EQ(again.CountStartingWith("Resuming the join after"), 1);
    EXPECT_EQ(testkit::ReadFile(set.dir.File("out/H.bin")), set.data);
  }
}

}  // namespace
}  // namespace partiva
