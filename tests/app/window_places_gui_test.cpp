// What the window remembers between starts (the Browse folders and its size,
// nothing else, and a size only when it fits the screen), where a file given
// at start goes, and the window's --help and --version.
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>

#include "main_form_fixture.h"
#include "message_bar.h"
#include "testkit/recovery_split.h"
#include "testkit/run_program.h"
#include "testkit/split_folder.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

class WindowPlacesTest : public MainFormTest {
 protected:
  void Reopen() {
    form->close();
    form.reset();
    OpenForm();
  }
};

TEST_F(WindowPlacesTest, TheBrowseFoldersAndTheSizeComeBackAndNothingElse) {
  ASSERT_TRUE(QDir().mkpath(Q(dir.File("videos"))));
  ASSERT_TRUE(QDir().mkpath(Q(dir.File("out"))));
  WriteFile(dir.File("videos/film.mkv"), "film");
  dialogs->file_replies = {Q(dir.File("videos/film.mkv"))};
  Click(Button("BrowseSourceButton"));
  Click(Tool("JoinPageButton"));
  dialogs->folder_replies = {Q(dir.File("out"))};
  Click(Button("BrowseJoinTargetButton"));
  form->resize(form->width() + 111, form->height() + 77);
  QSize size = form->size();

  Reopen();
  EXPECT_EQ(form->size(), size);
  // The pages start as always.
  EXPECT_EQ(Notebook()->currentIndex(), 0);
  for (const char* name : {"SplitSourceEdit", "SplitTargetEdit", "JoinSourceEdit", "JoinTargetEdit"}) {
    EXPECT_EQ(Edit(name)->text(), "") << name;
  }
  EXPECT_EQ(Edit("SplitBufSizeEdit")->text(), "100");
  // Each Browse button opens where it was last used; one never used opens
  // nowhere in particular.
  Click(Button("BrowseSourceButton"));
  Click(Tool("JoinPageButton"));
  Click(Button("BrowseJoinTargetButton"));
  Click(Button("BrowseJoinSourceButton"));
  ASSERT_EQ(dialogs->file_requests.size(), 2u);
  EXPECT_EQ(dialogs->file_requests[0], std::make_pair(Q(dir.File("videos")), QString()));
  EXPECT_EQ(dialogs->file_requests[1], std::make_pair(QString(), QString()));
  ASSERT_EQ(dialogs->folder_requests.size(), 1u);
  EXPECT_EQ(dialogs->folder_requests[0], Q(dir.File("out")));
  EXPECT_TRUE(QFileInfo::exists(SettingsFile()));
}

TEST_F(WindowPlacesTest, AFileGivenAtStartGoesToThePageThatTakesIt) {
  testkit::SplitFolder set;
  set.Manifest();
  set.Sfv();
  WriteFile(dir.File("holiday.mp4"), "video");
  // PAR2 files are found by their names: those of the set's pieces lead to
  // the set, those of another file are any file.
  for (const char* par2 : {"doc.bin.par2", "doc.bin.vol03+04.par2"}) WriteFile(set.Path(par2), "PAR2");
  WriteFile(dir.File("holiday.mp4.par2"), "PAR2");
  struct Case {
    std::string opened;
    int page;
    const char* edit;
    std::string expected;
  };
  for (const Case& c : {Case{set.Path("doc.bin.0002"), 1, "JoinSourceEdit", set.Path("doc.bin.0002")},
                        Case{set.Path("doc.bin.info"), 1, "JoinSourceEdit", set.Path("doc.bin.0001")},
                        Case{set.Path("doc.bin.sfv"), 1, "JoinSourceEdit", set.Path("doc.bin.0001")},
                        Case{set.Path("doc.bin.par2"), 1, "JoinSourceEdit", set.Path("doc.bin.0001")},
                        Case{set.Path("doc.bin.vol03+04.par2"), 1, "JoinSourceEdit", set.Path("doc.bin.0001")},
                        Case{dir.File("holiday.mp4"), 0, "SplitSourceEdit", dir.File("holiday.mp4")},
                        Case{dir.File("holiday.mp4.par2"), 0, "SplitSourceEdit", dir.File("holiday.mp4.par2")}}) {
    Reopen();
    form->OpenFile(Q(c.opened));
    EXPECT_EQ(Notebook()->currentIndex(), c.page) << c.opened;
    EXPECT_TRUE(Tool(c.page == 0 ? "SplitPageButton" : "JoinPageButton")->isChecked()) << c.opened;
    EXPECT_EQ(Edit(c.edit)->text(), Q(c.expected)) << c.opened;
    if (c.page == 1) {
      EXPECT_TRUE(Button("JoinButton")->isEnabled()) << c.opened;
    }
  }
}

// A size saved on a larger screen, or a damaged one, would put the buttons
// off the screen or make every start slow: it is dropped and overwritten.
TEST_F(WindowPlacesTest, ASavedSizeThatDoesNotFitTheScreenIsDropped) {
  QRect area = form->screen()->availableGeometry();
  for (QSize saved : {QSize(area.width() + 100, area.height()), QSize(100000, 100000)}) {
    form->close();
    form.reset();
    QSettings(SettingsFile(), QSettings::IniFormat).setValue("Window/Size", saved);
    OpenForm();
    QApplication::processEvents();
    EXPECT_LE(form->frameGeometry().width(), area.width()) << saved.width();
    EXPECT_LE(form->frameGeometry().height(), area.height()) << saved.width();
    EXPECT_TRUE(area.contains(form->frameGeometry())) << saved.width();
    EXPECT_NE(QSettings(SettingsFile(), QSettings::IniFormat).value("Window/Size").toSize(), saved);
  }
}

TEST_F(WindowPlacesTest, ARecoveryPieceOpensItsSetOnTheJoinPage) {
  testkit::RecoverySplit split(3 * 1024 * 1024, 1024 * 1024, 1);
  form->OpenFile(Q(split.SetPath(split.Recovery(1))));
  EXPECT_EQ(Notebook()->currentIndex(), 1);
  EXPECT_EQ(Edit("JoinSourceEdit")->text(), Q(split.SetPath(split.Piece(1))));
}

// What partiva-cli says of such a path, the bar says, instead of a Split
// page at "0 KB".
TEST_F(WindowPlacesTest, APathThatNamesNoFileIsSaidInTheBar) {
  struct Case {
    std::string path;
    QString says;
  };
  for (const Case& c : {Case{dir.Path(), "is a folder"}, Case{dir.File("gone.bin"), "does not exist"},
                        Case{dir.File("no-folder/gone.bin"), "The folder"}}) {
    Reopen();
    form->OpenFile(Q(c.path));
    auto* bar = Find<MessageBar>("MessageBar");
    EXPECT_EQ(Notebook()->currentIndex(), 2) << c.path;
    EXPECT_TRUE(bar->isVisible()) << c.path;
    EXPECT_EQ(bar->CurrentKind(), MessageBar::Kind::Failure);
    EXPECT_TRUE(bar->Text().startsWith("The file could not be opened\n")) << (bar->Text()).toStdString();
    EXPECT_TRUE(bar->Text().contains(c.says)) << (bar->Text()).toStdString();
    EXPECT_EQ(Edit("SplitSourceEdit")->text(), "") << c.path;
  }
}

// As partiva-cli answers them, and without a display.
TEST_F(WindowPlacesTest, HelpAndVersionWorkAsOnTheCommandLine) {
  testkit::ProgramResult version = testkit::RunProgram(PARTIVA_GUI_PATH, {"--version"}, [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
  });
  EXPECT_EQ(version.exit_status, 0) << version.err;
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), std::string("partiva ") + PARTIVA_VERSION);
  testkit::ProgramResult help = testkit::RunProgram(PARTIVA_GUI_PATH, {"--help"});
  EXPECT_EQ(help.exit_status, 0) << help.err;
  EXPECT_NE(help.out.find("Usage: partiva [FILE]"), std::string::npos) << help.out;
  testkit::ProgramResult wrong = testkit::RunProgram(PARTIVA_GUI_PATH, {"--verbose"});
  EXPECT_EQ(wrong.exit_status, 2);
  EXPECT_NE(wrong.err.find("unknown option '--verbose'"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace partiva::gui_test
