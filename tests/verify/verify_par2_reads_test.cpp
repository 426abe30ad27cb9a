// Verify of a set with PAR2 files reads each piece once: the PAR2 scan's
// read gives the lists' check its CRC-32s too. Counted by the file layer's
// opens, with the verdicts unchanged.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/run_program.h"
#include "testkit/split_folder.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::SplitFolder;

struct ReadsCase {
  const char* what;
  const char* damaged;  // the piece with a flipped bit, or nothing
  bool succeeded;
};

TEST(VerifyPar2ReadsTest, EachPieceIsOpenedOnceAndTheVerdictStands) {
  const ReadsCase cases[] = {
      {"a whole set", nullptr, true},
      {"a damaged piece", "doc.bin.0002", false},
  };
  for (const ReadsCase& c : cases) {
    SplitFolder folder;
    folder.Manifest({"doc.bin.0001", "doc.bin.0002", "doc.bin.0003"});
    folder.Sfv();
    const auto made = testkit::RunProgram(PARTIVA_CLI_PATH, {"par2", folder.Path("doc.bin.sfv"), "--share", "50"});
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
    if (c.damaged) folder.Damage(c.damaged, 10);
    std::map<std::string, int> opens;
    for (const std::string& name : folder.names) {
      InjectFileHook({FileOp::Open, 1, "/" + name, [&opens, name] { ++opens[name]; }, true});
    }
    RecordingHost host;
    CancelFlag cancelled{false};
    const RunOutcome outcome = VerifySet({folder.Path("doc.bin.sfv"), 1}, host, cancelled);
    ClearFileFaults();
    EXPECT_EQ(outcome.Succeeded(), c.succeeded) << c.what;
    std::string log;
    for (const std::string& line : host.lines) log += RecordingHost::Message(line) + "\n";
    EXPECT_NE(log.find("Checking the pieces against doc.bin.par2"), std::string::npos) << c.what << "\n" << log;
    if (c.damaged) {
      EXPECT_NE(log.find(std::string(c.damaged) + ": damaged"), std::string::npos) << c.what << "\n" << log;
    }
    for (const std::string& name : folder.names) EXPECT_EQ(opens[name], 1) << c.what << ": " << name << "\n" << log;
  }
}

}  // namespace
}  // namespace partiva
