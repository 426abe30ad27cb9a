// The Join page with a set of one piece: a file smaller than the piece size,
// split with its manifest or SFV file, counts as "1" and joins; a single
// file that nothing lists is still no set.
#include <QDir>
#include <filesystem>

#include "main_form_fixture.h"
#include "testkit/run_program.h"

namespace partiva::gui_test {
namespace {

using testkit::ReadFile;

class OnePieceSetTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("set"));
    ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("out"));
    Click(Tool("JoinPageButton"));
  }

  // Splits data into pieces of 1 MB in set/ with the split's options.
  void Split(const std::string& data, const std::vector<std::string>& options) {
    testkit::WriteFile(dir.File("small.bin"), data);
    std::vector<std::string> args = {"split", dir.File("small.bin"), "--size", "1M", "--out", dir.File("set")};
    args.insert(args.end(), options.begin(), options.end());
    testkit::ProgramResult split = testkit::RunProgram(PARTIVA_CLI_PATH, args);
    ASSERT_EQ(split.exit_status, 0) << split.out << split.err;
  }

  void ChoosePiece() {
    Type(Edit("JoinSourceEdit"), Q(dir.File("set/small.bin.0001")));
    Type(Edit("JoinTargetEdit"), Q(dir.File("out")));
  }

  bool LogHas(const QString& message) {
    for (const QString& line : LogLines()) {
      if (line == message || line.endsWith(": " + message)) return true;
    }
    return false;
  }
};

TEST_F(OnePieceSetTest, ASplitOfOnePieceCountsAsOneAndJoins) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* removed;  // a list taken away after the split
  } cases[] = {
      {"manifest", {}, nullptr},
      {"SFV only", {"--sfv"}, "small.bin.info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = testkit::RandomBytes(5000, 21);
    Split(data, c.options);
    if (c.removed) std::filesystem::remove(dir.File("set/") + c.removed);
    std::filesystem::remove(dir.File("out/small.bin"));
    Click(Tool("JoinPageButton"));
    ChoosePiece();
    EXPECT_EQ(Label("Label14")->text(), "1");
    EXPECT_EQ(Label("Label12")->text(), Localised("  4.9 KB") + " (small.bin)");
    ASSERT_TRUE(Button("JoinButton")->isEnabled());
    EXPECT_TRUE(Button("VerifyButton")->isEnabled());

    Click(Button("JoinButton"));
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(LogHas("Checksums and sizes match, join SUCCESSFUL!")) << Log()->toPlainText().toStdString();
    EXPECT_TRUE(ReadFile(dir.File("out/small.bin")) == data);

    Click(Tool("JoinPageButton"));
    Click(Button("VerifyButton"));
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(form->LastOutcome().Succeeded()) << Log()->toPlainText().toStdString();
  }
}

TEST_F(OnePieceSetTest, ALooseFileIsNoSetToJoin) {
  testkit::WriteFile(dir.File("set/small.bin.0001"), "one loose file");
  ChoosePiece();
  EXPECT_EQ(Label("Label14")->text(), "Only 1 file found!");
  EXPECT_FALSE(Button("JoinButton")->isEnabled());
}

}  // namespace
}  // namespace partiva::gui_test
