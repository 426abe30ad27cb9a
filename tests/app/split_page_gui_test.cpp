// The Split page through its real controls: typing, the preset list, the
// Browse dialogs (scripted) and dropping a file on the page.
#include <QDir>

#include "main_form_fixture.h"
#include "split/split_presets.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

// Drives the Split page through its own edits, list, buttons and drops, then compares what the
// widgets show with what State() holds. Each test gets a 3000-byte source file, but the page
// starts without it: a test types, browses to or drops the path itself. From there the page
// measures the file, proposes a piece size, selects the matching preset, counts the pieces and
// enables or disables the Split button. Dialog answers are queued in dialogs before the click that
// uses them, and the recorded requests show where each dialog was told to open.
class SplitPageGuiTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    source = dir.File("data.bin");
    WriteFile(source, std::string(3000, 'd'));
  }

  std::string source;
};

TEST_F(SplitPageGuiTest, TypingASourceMeasuresItAndProposesAPieceSize) {
  Type(Edit("SplitSourceEdit"), Q(source));
  EXPECT_EQ(State().SplitSource, Q(source));
  EXPECT_EQ(State().SourceSize, 3000);
  // The piece size is held in bytes while the edit shows KB: 1024 bytes reads "1". The 3000 bytes
  // then make three pieces of 1024, 1024 and 952, the "3" in Label8.
  EXPECT_EQ(State().SplitSize, 1024);
  EXPECT_EQ(Label("Label3")->text(), Localised("2.9 KB"));
  EXPECT_EQ(Edit("SplitEdit")->text(), "1");
  EXPECT_EQ(Combo()->currentText(), "1 KB");
  EXPECT_EQ(Label("Label8")->text(), "3");
  // The empty output folder takes the source's folder, as Browse fills it.
  EXPECT_EQ(State().SplitTarget, Q(dir.Path() + "/"));
  EXPECT_TRUE(Button("SplitButton")->isEnabled());
  EXPECT_TRUE(Label("SplitDisabledLabel")->isHidden());

  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  EXPECT_EQ(State().SplitTarget, Q(dir.Path()));
  EXPECT_TRUE(Button("SplitButton")->isEnabled());
  Type(Edit("SplitTargetEdit"), Q(dir.File("missing")));
  EXPECT_FALSE(Button("SplitButton")->isEnabled());
  EXPECT_FALSE(Label("SplitDisabledLabel")->isHidden());
  EXPECT_EQ(Label("SplitDisabledLabel")->text(), "the output folder does not exist");
  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  Edit("SplitTargetEdit")->selectAll();
  QTest::keyClick(Edit("SplitTargetEdit"), Qt::Key_Backspace);  // cleared: no folder
  EXPECT_EQ(State().SplitTarget, "");
  EXPECT_FALSE(Button("SplitButton")->isEnabled());
  // A size that is no whole number of KB says so beside the button.
  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  Type(Edit("SplitEdit"), "1,5");
  EXPECT_FALSE(Button("SplitButton")->isEnabled());
  EXPECT_EQ(Label("SplitDisabledLabel")->text(), "a custom size is a whole number of KB from 1 to 2,147,483,647");
  Type(Edit("SplitEdit"), "1");

  // A path that names no file (a folder here) empties the proposal.
  Type(Edit("SplitSourceEdit"), Q(dir.Path()));
  // The proposal from the earlier file must not linger: size, piece size, preset and count all
  // fall back together.
  EXPECT_EQ(State().SourceSize, 0);
  EXPECT_EQ(State().SplitSize, 0);
  EXPECT_EQ(Label("Label3")->text(), "0 KB");
  EXPECT_EQ(Edit("SplitEdit")->text(), "0");
  EXPECT_EQ(Combo()->currentIndex(), -1);
  EXPECT_EQ(Label("Label8")->text(), "0");
}

TEST_F(SplitPageGuiTest, CustomSizeAndPresetListStayInStep) {
  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  Type(Edit("SplitEdit"), "640");
  // 640 KB is 640 * 1024 = 655360 bytes. No preset has that size, so the list shows no selection
  // instead of a near one.
  EXPECT_EQ(State().SplitSize, 655360);
  EXPECT_EQ(Combo()->currentIndex(), -1);
  EXPECT_EQ(Label("Label8")->text(), "0");  // no source: the run makes no piece
  EXPECT_TRUE(Button("SplitButton")->isEnabled());

  Type(Edit("SplitEdit"), "655360");
  // 655360 KB is 671088640 bytes, exactly the 640 MB preset, so typing a size selects its entry.
  EXPECT_EQ(State().SplitSize, 671088640);
  EXPECT_EQ(Combo()->currentText(), "640 MB");

  // The user picks "2 GB": its exact byte count stays although the edit can
  // only show whole KB.
  Combo()->setCurrentIndex(0);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test has
  // to emit it to run the handler.
  emit Combo()->activated(0);
  // The preset is 8 bytes short of 2^31. Divided by 1024 it rounds down to 2097151, and writing
  // that into the edit must not feed back into the stored size.
  EXPECT_EQ(State().SplitSize, 2147483640);
  EXPECT_EQ(Edit("SplitEdit")->text(), "2097151");
  EXPECT_EQ(Combo()->currentIndex(), 0);

  Type(Edit("SplitEdit"), "2097151");
  // Typed by hand, the same number means 2097151 * 1024 bytes, 1016 fewer than the preset, so the
  // list lets go of "2 GB".
  EXPECT_EQ(State().SplitSize, 2147482624);
  EXPECT_EQ(Combo()->currentIndex(), -1);

  Type(Edit("SplitEdit"), "-5");
  // A negative entry is stored as typed, -5 * 1024; the disabled button is what keeps it from
  // being run.
  EXPECT_EQ(State().SplitSize, -5120);
  EXPECT_EQ(Label("Label8")->text(), "0");
  EXPECT_FALSE(Button("SplitButton")->isEnabled());

  // Pieces of 2^31 bytes and more are offered (a FAT32 stick takes 4 GiB - 1).
  Type(Edit("SplitEdit"), "4194303");
  // 4194303 * 1024 is 1024 bytes below 4 GiB, past what a signed 32-bit integer can hold.
  EXPECT_EQ(State().SplitSize, 4294966272);
  EXPECT_TRUE(Button("SplitButton")->isEnabled());
}

TEST_F(SplitPageGuiTest, PresetChosenWithTheKeyboardRunsTheHandler) {
  Combo()->setFocus();
  QTest::keyClick(Combo(), Qt::Key_Down);
  // An index of -1 cast to size_t would read far outside the preset table, so the test stops here
  // if nothing was selected.
  ASSERT_GE(Combo()->currentIndex(), 0);
  EXPECT_EQ(State().SplitSize, SplitSizePresets[size_t(Combo()->currentIndex())].bytes);
}

TEST_F(SplitPageGuiTest, BrowseFillsTheOutputFolderOnlyWhenEmpty) {
  dialogs->file_replies = {Q(source)};
  Click(Button("BrowseSourceButton"));
  ASSERT_EQ(dialogs->file_requests.size(), 1u);
  EXPECT_EQ(dialogs->file_requests[0], std::make_pair(QString(), QString()));
  EXPECT_EQ(Edit("SplitSourceEdit")->text(), Q(source));
  EXPECT_EQ(Edit("SplitTargetEdit")->text(), Q(dir.Path() + "/"));
  EXPECT_TRUE(Button("SplitButton")->isEnabled());

  ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("sub"));
  std::string other = dir.File("sub/other.bin");
  WriteFile(other, "x");
  dialogs->file_replies = {Q(other)};
  Click(Button("BrowseSourceButton"));
  ASSERT_EQ(dialogs->file_requests.size(), 2u);
  // The second dialog opens at the current source: its folder and its file name are passed
  // separately.
  EXPECT_EQ(dialogs->file_requests[1], std::make_pair(Q(dir.Path() + "/"), QString("data.bin")));
  EXPECT_EQ(Edit("SplitSourceEdit")->text(), Q(other));
  EXPECT_EQ(Edit("SplitTargetEdit")->text(), Q(dir.Path() + "/"));  // never replaced

  dialogs->file_replies = {std::nullopt};  // cancelled
  Click(Button("BrowseSourceButton"));
  EXPECT_EQ(Edit("SplitSourceEdit")->text(), Q(other));
}

TEST_F(SplitPageGuiTest, BrowsingTheFileAlreadyChosenChangesNothing) {
  dialogs->file_replies = {Q(source)};
  Click(Button("BrowseSourceButton"));
  Type(Edit("SplitEdit"), "2");
  // 2 KB differs from the 1 KB proposed for this file, so a repeated proposal would show up below
  // as 1024.
  ASSERT_EQ(State().SplitSize, 2048);

  dialogs->file_replies = {Q(source)};
  Click(Button("BrowseSourceButton"));
  EXPECT_EQ(Edit("SplitEdit")->text(), "2");
  EXPECT_EQ(State().SplitSize, 2048);
}

TEST_F(SplitPageGuiTest, BrowseForTheOutputFolder) {
  // With a valid size in place, only the output folder still keeps the button disabled; an empty
  // source does not.
  Type(Edit("SplitEdit"), "1");
  dialogs->folder_replies = {Q(dir.Path())};
  Click(Button("BrowseTargetButton"));
  EXPECT_EQ(dialogs->folder_requests.back(), "");
  EXPECT_EQ(Edit("SplitTargetEdit")->text(), Q(dir.Path()));
  EXPECT_TRUE(Button("SplitButton")->isEnabled());

  dialogs->folder_replies = {std::nullopt};
  Click(Button("BrowseTargetButton"));
  EXPECT_EQ(dialogs->folder_requests.back(), Q(dir.Path()));
  EXPECT_EQ(Edit("SplitTargetEdit")->text(), Q(dir.Path()));
}

TEST_F(SplitPageGuiTest, DroppingAFileChoosesItAsTheSource) {
  // A line edit handles drops itself, so a file let go over it needs checking apart from the page
  // around it.
  for (QWidget* target :
       {static_cast<QWidget*>(Find<QWidget>("SplitPage")), static_cast<QWidget*>(Edit("SplitSourceEdit"))}) {
    // Both edits are emptied so the second pass cannot succeed on the first one's text, and
    // because only an empty output folder is filled in.
    Edit("SplitSourceEdit")->clear();
    Edit("SplitTargetEdit")->clear();
    EXPECT_TRUE(DropFile(target, source));
    EXPECT_EQ(Edit("SplitSourceEdit")->text(), Q(source)) << target->objectName().toStdString();
    EXPECT_EQ(Edit("SplitTargetEdit")->text(), Q(dir.Path() + "/"));
    EXPECT_EQ(State().SourceSize, 3000);
  }
}

}  // namespace
}  // namespace partiva::gui_test
