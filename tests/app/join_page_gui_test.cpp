// The Join page through its real controls: typing a piece and a folder, the
// Browse dialogs (scripted) and dropping a piece on the page.
#include <QDir>
#include <filesystem>

#include "main_form_fixture.h"
#include "testkit/recovery_split.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

class JoinPageGuiTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("pieces"));
    ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("out"));
    pieces = dir.File("pieces/");
    out = dir.File("out");
    WriteFile(pieces + "x.bin.0002", std::string(1000, 'b'));
    WriteFile(pieces + "x.bin.0001", std::string(1000, 'a'));
    WriteFile(pieces + "x.bin.0003", std::string(500, 'c'));
    WriteFile(pieces + "x.bin.info", "not a piece");
    Click(Tool("JoinPageButton"));
  }

  std::vector<std::string> ExpectedList() const {
    return {pieces + "x.bin.0001", pieces + "x.bin.0002", pieces + "x.bin.0003"};
  }

  std::string pieces;  // ends in "/"
  std::string out;     // no "/" at the end
};

TEST_F(JoinPageGuiTest, TypingAPieceFindsItsSet) {
  Type(Edit("JoinSourceEdit"), Q(pieces + "x.bin.0002"));
  EXPECT_EQ(State().JoinSource, Q(pieces + "x.bin.0002"));
  EXPECT_EQ(State().JoinFileList, ExpectedList());
  EXPECT_EQ(Label("Label12")->text(), Localised("  2.4 KB") + " (x.bin)");
  EXPECT_EQ(Label("Label14")->text(), "3");
  EXPECT_FALSE(Button("JoinButton")->isEnabled());  // no output folder yet

  Type(Edit("JoinSourceEdit"), Q(pieces + "x.bin"));
  EXPECT_TRUE(State().JoinFileList.empty());
  EXPECT_EQ(Label("Label12")->text(), "0 Bytes");
  EXPECT_EQ(Label("Label14")->text(), "Not a split file!");
}

TEST_F(JoinPageGuiTest, OutputFolderGetsATrailingSeparatorAndClearingItDisablesJoin) {
  Type(Edit("JoinSourceEdit"), Q(pieces + "x.bin.0001"));
  Type(Edit("JoinTargetEdit"), Q(out));
  EXPECT_EQ(State().JoinTarget, Q(out + "/"));
  EXPECT_TRUE(Button("JoinButton")->isEnabled());

  Type(Edit("JoinTargetEdit"), Q(out + "/"));
  EXPECT_EQ(State().JoinTarget, Q(out + "/"));

  // What the page shows is what the run uses: an emptied edit leaves no
  // hidden folder behind, so Join is disabled; the labels stay.
  Edit("JoinTargetEdit")->selectAll();
  QTest::keyClick(Edit("JoinTargetEdit"), Qt::Key_Backspace);
  ASSERT_EQ(Edit("JoinTargetEdit")->text(), "");
  EXPECT_EQ(State().JoinTarget, "");
  EXPECT_EQ(Label("Label14")->text(), "3");
  EXPECT_FALSE(Button("JoinButton")->isEnabled());
  QTest::keyClick(Edit("JoinSourceEdit"), Qt::Key_Return);  // the page's default button stays unpressed
  EXPECT_EQ(State().JoinFileList, ExpectedList());
  EXPECT_FALSE(std::filesystem::exists(out + "/x.bin"));

  Type(Edit("JoinTargetEdit"), Q(out));
  EXPECT_TRUE(Button("JoinButton")->isEnabled());

  Type(Edit("JoinTargetEdit"), Q(dir.File("missing")));
  EXPECT_FALSE(Button("JoinButton")->isEnabled());
}

TEST_F(JoinPageGuiTest, BrowseChoosesAPieceAndFillsAnEmptyFolder) {
  dialogs->file_replies = {Q(pieces + "x.bin.0003")};
  Click(Button("BrowseJoinSourceButton"));
  EXPECT_EQ(Edit("JoinSourceEdit")->text(), Q(pieces + "x.bin.0003"));
  EXPECT_EQ(Edit("JoinTargetEdit")->text(), Q(pieces));
  EXPECT_EQ(State().JoinFileList, ExpectedList());
  EXPECT_TRUE(Button("JoinButton")->isEnabled());

  dialogs->folder_replies = {Q(out)};
  Click(Button("BrowseJoinTargetButton"));
  EXPECT_EQ(dialogs->folder_requests.back(), Q(pieces));
  EXPECT_EQ(State().JoinTarget, Q(out + "/"));

  dialogs->file_replies = {Q(pieces + "x.bin.0001")};
  Click(Button("BrowseJoinSourceButton"));
  EXPECT_EQ(dialogs->file_requests.back(), std::make_pair(Q(pieces), QString("x.bin.0003")));
  EXPECT_EQ(Edit("JoinTargetEdit")->text(), Q(out));  // never replaced
}

TEST_F(JoinPageGuiTest, DroppingAPieceChoosesIt) {
  EXPECT_TRUE(DropFile(Edit("JoinTargetEdit"), pieces + "x.bin.0002"));
  EXPECT_EQ(Edit("JoinSourceEdit")->text(), Q(pieces + "x.bin.0002"));
  EXPECT_EQ(Edit("JoinTargetEdit")->text(), Q(pieces));
  EXPECT_EQ(Label("Label14")->text(), "3");
}

// Before any run the page says which pieces are missing, from the names
// alone, and how many recovery pieces lie beside the set.
TEST_F(JoinPageGuiTest, ThePageSaysWhichPiecesAreMissingAndWhatCouldRebuildThem) {
  std::filesystem::remove(pieces + "x.bin.0002");
  Type(Edit("JoinSourceEdit"), Q(pieces + "x.bin.0001"));
  EXPECT_EQ(Label("JoinSetStateLabel")->text(), "x.bin.0002 missing");

  testkit::RecoverySplit split(3 * 1024 * 1024, 1024 * 1024, 2);
  split.Remove(split.Piece(2));
  Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
  EXPECT_EQ(Label("JoinSetStateLabel")->text(), Q(split.Piece(2) + " missing; 2 recovery pieces beside the set"));
  WriteFile(split.SetPath("orig.bin.par2"), "named, not read");
  Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
  EXPECT_EQ(Label("JoinSetStateLabel")->text(),
            Q(split.Piece(2) + " missing; 2 recovery pieces beside the set; PAR2 files beside the set"));
  // Shown whole, not cut to the width of an empty label.
  QLabel* state = Label("JoinSetStateLabel");
  EXPECT_GE(state->width(), state->fontMetrics().horizontalAdvance(state->text()));
  EXPECT_GE(state->height(), state->heightForWidth(state->width()));

  Type(Edit("JoinSourceEdit"), Q(pieces + "x.bin.0003"));
  WriteFile(pieces + "x.bin.0002", std::string(1000, 'b'));
  Type(Edit("JoinSourceEdit"), Q(pieces + "x.bin.0001"));
  EXPECT_EQ(Label("JoinSetStateLabel")->text(), "");
}

}  // namespace
}  // namespace partiva::gui_test
