// What the window remembers between starts (the Browse folders and its size,
// nothing else) and where a file given at start goes.
#include <QDir>
#include <QFileInfo>

#include "main_form_fixture.h"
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
  struct Case {
    std::string opened;
    int page;
    const char* edit;
    std::string expected;
  };
  for (const Case& c : {Case{set.Path("doc.bin.0002"), 1, "JoinSourceEdit", set.Path("doc.bin.0002")},
                        Case{set.Path("doc.bin.info"), 1, "JoinSourceEdit", set.Path("doc.bin.0001")},
                        Case{set.Path("doc.bin.sfv"), 1, "JoinSourceEdit", set.Path("doc.bin.0001")},
                        Case{dir.File("holiday.mp4"), 0, "SplitSourceEdit", dir.File("holiday.mp4")}}) {
    Reopen();
    form->OpenFile(Q(c.opened));
    EXPECT_EQ(Notebook()->currentIndex(), c.page) << c.opened;
    EXPECT_TRUE(Tool(c.page == 0 ? "SplitPageButton" : "JoinPageButton")->isChecked()) << c.opened;
    EXPECT_EQ(Edit(c.edit)->text(), Q(c.expected)) << c.opened;
    if (c.page == 1) EXPECT_TRUE(Button("JoinButton")->isEnabled()) << c.opened;
  }
}

}  // namespace
}  // namespace partiva::gui_test
