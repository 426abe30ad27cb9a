/*
 * Runs partiva-cli as a separate process and checks what a calling script would see: exit status,
 * standard output and standard error. One test gives the crc command readable files and then a
 * missing one, the other covers version, help and usage errors. The tests share no state.
 */
#include <gtest/gtest.h>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RunProgram;

TEST(CliCrcTest, PrintsOneLinePerFileAndFailsOnUnreadableOnes) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("digits"), "123456789");
  // The CRC-32 of no bytes is 0, so an empty file still gets a full line of eight zeros.
  testkit::WriteFile(dir.File("empty"), "");
  auto ok = RunProgram(PARTIVA_CLI_PATH, {"crc", dir.File("digits"), dir.File("empty")});
  EXPECT_EQ(ok.exit_status, 0);
  EXPECT_EQ(ok.out, "CBF43926  " + dir.File("digits") + "\n00000000  " + dir.File("empty") + "\n");

  // The missing file comes first, so the line for digits proves that the run went on after the
  // failure.
  auto bad = RunProgram(PARTIVA_CLI_PATH, {"crc", dir.File("missing"), dir.File("digits")});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.out, "CBF43926  " + dir.File("digits") + "\n");  // the others are still done
  EXPECT_NE(bad.err.find(dir.File("missing")), std::string::npos);
  EXPECT_NE(bad.err.find("No such file or directory"), std::string::npos);
}

TEST(CliFrameTest, VersionHelpAndUsageErrors) {
  auto version = RunProgram(PARTIVA_CLI_PATH, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // Compares the first line with its newline. Without a newline, npos + 1 wraps to 0 and the empty
  // text fails the check.
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "partiva-cli " PARTIVA_VERSION "\n");
  EXPECT_NE(version.out.find("License GPLv3+: GNU GPL version 3 or later"), std::string::npos) << version.out;

  auto help = RunProgram(PARTIVA_CLI_PATH, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Usage: partiva-cli"), std::string::npos);

  // A known command without its file is a usage error too, like no command or an unknown one.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"frobnicate"}, {"crc"}}) {
    auto usage = RunProgram(PARTIVA_CLI_PATH, args);
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_NE(usage.err.find("Usage: partiva-cli"), std::string::npos);
  }
}

}  // namespace
}  // namespace partiva
