// What a screen reader is told: the page buttons are page tabs, the Browse
// buttons say what they choose, and the message bar is announced as an
// alert when a run ends.
#include <QAccessible>

#include "main_form_fixture.h"
#include "message_bar.h"
#include "testkit/split_folder.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

using ScreenReaderTest = MainFormTest;

TEST_F(ScreenReaderTest, ThePageButtonsArePageTabs) {
  for (const char* name : {"SplitPageButton", "JoinPageButton", "LogPageButton", "ReadMeButton"}) {
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(Tool(name));
    ASSERT_NE(tab, nullptr) << name;
    EXPECT_EQ(tab->role(), QAccessible::PageTab) << name;
    EXPECT_EQ(tab->text(QAccessible::Name), Tool(name)->text()) << name;
    EXPECT_EQ(tab->state().selected, Tool(name)->isChecked()) << name;
  }
  // Pressing a tab through the screen reader switches the page.
  QAccessibleInterface* join = QAccessible::queryAccessibleInterface(Tool("JoinPageButton"));
  join->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(Notebook()->currentWidget()->objectName(), "JoinPage");
  EXPECT_TRUE(join->state().selected);
  // About opens a box; it is no tab.
  EXPECT_NE(QAccessible::queryAccessibleInterface(Tool("AboutButton"))->role(), QAccessible::PageTab);
}

TEST_F(ScreenReaderTest, TheBrowseButtonsSayWhatTheyChoose) {
  for (const char* name : {"BrowseSourceButton", "BrowseJoinSourceButton"}) {
    EXPECT_EQ(Button(name)->accessibleName(), "Browse for the source file") << name;
  }
  for (const char* name : {"BrowseTargetButton", "BrowseJoinTargetButton"}) {
    EXPECT_EQ(Button(name)->accessibleName(), "Browse for the output folder") << name;
  }
}

// The offscreen platform has no screen reader to hear the alert event; the
// bar says when it sent one, and with what.
TEST_F(ScreenReaderTest, TheEndOfARunIsAnnouncedAsAnAlert) {
  auto* bar = Find<MessageBar>("MessageBar");
  int alerts = 0;
  QObject::connect(bar, &MessageBar::Announced, [&alerts] { ++alerts; });
  WriteFile(dir.File("data.bin"), "some bytes to split");
  Type(Edit("SplitSourceEdit"), Q(dir.File("data.bin")));
  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  Click(Button("SplitButton"));
  ASSERT_TRUE(WaitForRun());
  QApplication::processEvents();
  EXPECT_EQ(alerts, 1);
  // What is announced is what the bar says.
  EXPECT_EQ(bar->accessibleName(), "Split SUCCESSFUL");
  EXPECT_TRUE(bar->accessibleDescription().contains(Q(dir.Path()))) << bar->accessibleDescription().toStdString();
}

}  // namespace
}  // namespace partiva::gui_test
