// The command line's own rules, the same for every command: help, "--", the
// one number syntax, the output folder check and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RunProgram;

struct Case {
  // The arguments after the program's own name; an empty list runs the program with none at all.
  std::vector<std::string> args;
  int exit_status;
  std::string printed;  // on stdout for status 0, else on stderr
};

// Runs the program once per case and looks for the printed text anywhere in the chosen stream, so
// a case may give only the telling part of a message. The checks are EXPECTs: a failing case does
// not keep the later ones from running.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    // Quotes around each argument keep an empty one, or the space in " 5", visible in a failure
    // message.
    for (const auto& a : c.args) shown += "'" + a + "' ";
    auto run = RunProgram(PARTIVA_CLI_PATH, c.args);
    EXPECT_EQ(run.exit_status, c.exit_status) << shown << run.err;
    const std::string& stream = c.exit_status == 0 ? run.out : run.err;
    EXPECT_NE(stream.find(c.printed), std::string::npos) << shown << "\n" << stream;
  }
}

TEST(CliCommandLineTest, HelpForTheProgramAndEachCommand) {
  auto help = RunProgram(PARTIVA_CLI_PATH, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // The newline and two spaces tie each name to the start of an indented line, so the word
  // elsewhere in the help does not count.
  for (const char* command : {"\n  split ", "\n  join ", "\n  crc "}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command << help.out;
  }
  // Help wins over a file that does not exist and ends with 0, while a wrong command line ends
  // with 2 and names the mistake before the usage.
  ExpectCases({
      {{"split", "--help"}, 0, "Usage: partiva-cli split"},
      {{"join", "-h"}, 0, "Usage: partiva-cli join"},
      {{"crc", "--help"}, 0, "Usage: partiva-cli crc"},
      {{"split", "no-such-file", "--help"}, 0, "--pieces"},
      {{"frobnicate"}, 2, "partiva-cli: unknown command 'frobnicate'\nUsage: partiva-cli"},
      {{}, 2, "partiva-cli: no command given\nUsage: partiva-cli"},
      {{"split", "a", "--frobnicate"}, 2, "partiva-cli: split: "},
  });
}

// "--" ends the options: what follows is a file name even when it looks like one.
TEST(CliCommandLineTest, DoubleDashEndsTheOptions) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("--help"), "123456789");
  // The argument must be the bare name "--help", so the program has to start in the file's folder.
  // The working directory belongs to the whole test process, hence the way back before any check.
  const std::string home = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  auto run = RunProgram(PARTIVA_CLI_PATH, {"crc", "--", "--help"});
  std::filesystem::current_path(home);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "CBF43926  --help\n");

  auto split = RunProgram(PARTIVA_CLI_PATH, {"split", "--size", "4", "--", dir.File("--help")});
  EXPECT_EQ(split.exit_status, 0) << split.err;
  // Nine bytes in pieces of 4 make 4 + 4 + 1, so the third piece holds just the "9".
  EXPECT_EQ(testkit::ReadFile(dir.File("--help.0003")), "9");
}

// --buffer, --size and --pieces take plain decimal digits and nothing else.
TEST(CliCommandLineTest, NumbersAreDecimalDigitsOnly) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), testkit::RandomBytes(5000, 7));
  testkit::WriteFile(dir.File("p.0001"), "1");
  testkit::WriteFile(dir.File("p.0002"), "2");
  const std::string source = dir.File("f.bin"), piece = dir.File("p.0001");
  std::vector<Case> cases;
  // A strtol-style reader would take " 5" and "+3" whole, and "5 " or "1e1" up to the first odd
  // character; here each form must be refused by all four options.
  for (const std::string bad : {"0x10", "$10", "x10", "+3", "-3", " 5", "5 ", "1e1", "", "3.0"}) {
    cases.push_back({{"join", piece, "--buffer", bad}, 2, "Invalid buffer size \"" + bad + "\""});
    cases.push_back({{"split", source, "--buffer", bad}, 2, "Invalid buffer size \"" + bad + "\""});
    cases.push_back({{"split", source, "--pieces", bad}, 2, "--pieces needs a whole number"});
    cases.push_back({{"split", source, "--size", bad}, 2, "invalid size"});
  }
  cases.push_back({{"split", source, "--size", "+3K"}, 2, "invalid size"});
  cases.push_back({{"split", source, "--size", " 3K"}, 2, "invalid size"});
  // A leading zero is allowed. The buffer reported is 1024 bytes, the size of a 1K piece; the join
  // below shows the unit, 7 * 1048576 = 7340032.
  cases.push_back({{"split", source, "--buffer", "010", "--size", "1K"}, 0, "Buffer Size: 1024 bytes"});
  cases.push_back({{"join", piece, "--buffer=7"}, 0, "Buffer Size: 7340032 bytes"});
  ExpectCases(cases);
  // The one accepted split makes five pieces, 4 * 1024 + 904 = 5000. A sixth would mean that a
  // refused number was used after all, such as "0x10" as a count of pieces.
  EXPECT_FALSE(std::filesystem::exists(dir.File("f.bin.0006")));
}

// The command lines are well formed here, so a bad output folder ends with 1, not with the 2 of a
// usage error.
TEST(CliCommandLineTest, OutputThatIsNoFolder) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("f.bin"), "12345");
  testkit::WriteFile(dir.File("p.0001"), "1");
  testkit::WriteFile(dir.File("p.0002"), "2");
  const std::string file = dir.File("f.bin");
  ExpectCases({
      {{"split", file, "--size", "2", "--out", file},
       1,
       "partiva-cli: split: output folder '" + file + "' is not a folder\n"},
      {{"join", dir.File("p.0001"), "--out", file},
       1,
       "partiva-cli: join: output folder '" + file + "' is not a folder\n"},
      {{"join", dir.File("p.0001"), "--out", dir.File("none")}, 1, "' does not exist\n"},
  });
  // The source was also named as the output folder, and the refusal must leave its bytes alone.
  EXPECT_EQ(testkit::ReadFile(file), "12345");
}

}  // namespace
}  // namespace partiva
