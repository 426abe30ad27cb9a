// The Log page as a record: its last line in view after a run and whenever
// the message bar comes or goes, no typing into it, Tab leaving it, and a
// file dropped on it opened as one given at start.
#include <QScrollBar>

#include "main_form_fixture.h"
#include "message_bar.h"
#include "testkit/split_folder.h"

namespace partiva::gui_test {
namespace {

using testkit::RandomBytes;
using testkit::WriteFile;

class LogPageTest : public MainFormTest {
 protected:
  MessageBar* Bar() { return Find<MessageBar>("MessageBar"); }

  // Whether the log shows its last line: scrolled to its end, after the
  // layout has given the log its height beside the bar.
  bool ShowsLastLine() {
    QApplication::processEvents();
    QScrollBar* bar = Log()->verticalScrollBar();
    return bar->value() == bar->maximum();
  }

  // A split into 1 KB pieces: a log far longer than the page.
  void RunLongLoggedSplit() {
    WriteFile(dir.File("source.bin"), RandomBytes(60 * 1024, 3));
    Type(Edit("SplitSourceEdit"), Q(dir.File("source.bin")));
    Type(Edit("SplitEdit"), "1");
    Type(Edit("SplitTargetEdit"), Q(dir.Path()));
    Click(Button("SplitButton"));
    ASSERT_TRUE(WaitForRun());
  }
};

TEST_F(LogPageTest, TheLastLineStaysInViewAfterARunAndAsTheBarComesAndGoes) {
  RunLongLoggedSplit();
  ASSERT_TRUE(Bar()->isVisible());
  ASSERT_GT(Log()->verticalScrollBar()->maximum(), 0);  // the log is longer than the page
  EXPECT_TRUE(LogLines().last().contains("Elapsed Time"));
  EXPECT_TRUE(ShowsLastLine());

  // A user who scrolls up to read stays there while nothing changes...
  Log()->verticalScrollBar()->setValue(0);
  QApplication::processEvents();
  EXPECT_EQ(Log()->verticalScrollBar()->value(), 0);
  // ...and closing the bar shows the end again.
  Click(Bar()->findChild<QToolButton*>("MessageBarClose"));
  EXPECT_FALSE(Bar()->isVisible());
  EXPECT_TRUE(ShowsLastLine());
}

TEST_F(LogPageTest, TheLogTakesNoTypingAndTabMovesOn) {
  RunLongLoggedSplit();
  QString log = Log()->toPlainText();
  Log()->setFocus();
  QTest::keyClicks(Log(), "typed");
  QTest::keyClick(Log(), Qt::Key_Delete);
  QTest::keyClick(Log(), Qt::Key_Backspace);
  EXPECT_EQ(Log()->toPlainText(), log);
  // Still selectable and copyable.
  QTest::keyClick(Log(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Log()->textCursor().selectedText().size(), log.size());

  QTest::keyClick(Log(), Qt::Key_Tab);
  EXPECT_EQ(Log()->toPlainText(), log);
  EXPECT_NE(QApplication::focusWidget(), Log());
}

TEST_F(LogPageTest, AFileDroppedOnTheLogIsOpenedAsAtStart) {
  testkit::SplitFolder set;
  Click(Tool("LogPageButton"));
  EXPECT_TRUE(DropFile(Log()->viewport(), set.Path("doc.bin.0002")));
  EXPECT_EQ(Notebook()->currentIndex(), 1);
  EXPECT_TRUE(Tool("JoinPageButton")->isChecked());
  EXPECT_EQ(Edit("JoinSourceEdit")->text(), Q(set.Path("doc.bin.0002")));
  EXPECT_TRUE(Log()->toPlainText().isEmpty());  // no URL typed into the log

  WriteFile(dir.File("film.mkv"), "film");
  Click(Tool("LogPageButton"));
  EXPECT_TRUE(DropFile(Log()->viewport(), dir.File("film.mkv")));
  EXPECT_EQ(Notebook()->currentIndex(), 0);
  EXPECT_EQ(Edit("SplitSourceEdit")->text(), Q(dir.File("film.mkv")));
}

}  // namespace
}  // namespace partiva::gui_test
