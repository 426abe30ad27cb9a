// Names are outside text: whatever partiva-cli prints of them, on stdout or
// stderr, shows their control characters escaped, so a name cannot clear
// the screen or retitle the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

TEST(CliShownNamesTest, ControlCharactersAreEscapedInEveryMessage) {
  testkit::TempDir dir;
  const std::string hostile = dir.File("x\x1b]0;owned\a\x1b[2J");
  testkit::WriteFile(hostile, "abc");
  testkit::WriteFile(hostile + ".0001", "abc");
  testkit::WriteFile(hostile + ".0002", "def");
  const std::vector<std::vector<std::string>> commands = {
      {"crc", hostile},                   // the checksum line
      {"crc", hostile + "-missing"},      // an error outside a run
      {"join", hostile + "-none.0001"},   // refused before a run
      {"join", hostile + ".0001"},        // a run: its log, its refusal of the name
      {"split", hostile, "--size", "1"},  // a name the listings cannot carry
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    testkit::ProgramResult result = testkit::RunProgram(PARTIVA_CLI_PATH, args);
    for (const std::string* text : {&result.out, &result.err}) {
      EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
      EXPECT_EQ(text->find('\a'), std::string::npos) << *text;
    }
    EXPECT_NE((result.out + result.err).find("\\x1B]0;owned\\x07"), std::string::npos) << result.out << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("x\x1b]0;owned\a\x1b[2J.info")));
}

}  // namespace
}  // namespace partiva
