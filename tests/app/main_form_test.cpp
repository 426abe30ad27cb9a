// The main window at start, its tool bar and pages, Read Me, About, and what
// closing the window detaches.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMessageBox>
#include <QProgressBar>

#include "main_form_fixture.h"
#include "run/buffer_setting.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

// Reads the start state twice, from the widgets and from State(), so a blank field over a stale
// setting fails as surely as the reverse.
TEST_F(MainFormTest, StartsOnTheSplitPageWithEmptySettings) {
  EXPECT_EQ(form->windowTitle(), "Partiva");
  EXPECT_EQ(form->windowType(), Qt::Window);
  EXPECT_EQ(Notebook()->currentIndex(), 0);
  EXPECT_EQ(Notebook()->currentWidget()->objectName(), "SplitPage");
  EXPECT_TRUE(Tool("SplitPageButton")->isChecked());
  for (const char* name : {"JoinPageButton", "LogPageButton", "ReadMeButton", "AboutButton"}) {
    EXPECT_FALSE(Tool(name)->isChecked()) << name;
  }

  // Split page.
  for (const char* name : {"SplitSourceEdit", "SplitEdit", "SplitTargetEdit"}) {
    EXPECT_EQ(Edit(name)->text(), "") << name;
  }
  EXPECT_EQ(Label("Label3")->text(), "0 KB");
  EXPECT_EQ(Label("Label8")->text(), "0");
  EXPECT_FALSE(Button("SplitButton")->isEnabled());
  // Stops the test on a wrong count, because 0 and 8 below are the first and last items only in a
  // list of nine.
  ASSERT_EQ(Combo()->count(), 9);
  EXPECT_EQ(Combo()->itemText(0), "2 GB");
  EXPECT_EQ(Combo()->itemText(8), "1 KB");
  // -1 is Qt's index for no selection: the sizes are on offer, but none is chosen, which agrees
  // with SplitSize being 0 below.
  EXPECT_EQ(Combo()->currentIndex(), -1);

  // Join page.
  EXPECT_EQ(Edit("JoinSourceEdit")->text(), "");
  EXPECT_EQ(Edit("JoinTargetEdit")->text(), "");
  EXPECT_EQ(Label("Label12")->text(), "0 Bytes");
  EXPECT_EQ(Label("Label14")->text(), "Not a split file!");
  EXPECT_FALSE(Button("JoinButton")->isEnabled());

  // Buffers, log, progress.
  EXPECT_EQ(Edit("SplitBufSizeEdit")->text(), "100");
  EXPECT_EQ(Edit("JoinBufSizeEdit")->text(), "100");
  // The edits count in units of 1024 * 1024 bytes: 100 * 1048576 = 104857600.
  EXPECT_EQ(State().MaxBufferSize, 104857600);
  EXPECT_EQ(Log()->toPlainText(), "");
  EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 0);
  EXPECT_FALSE(Button("CancelButton")->isEnabled());

  // The settings themselves.
  EXPECT_EQ(State().SplitSource, "");
  EXPECT_EQ(State().SourceSize, 0);
  EXPECT_EQ(State().SplitSize, 0);
  EXPECT_EQ(State().SplitTarget, "");
  EXPECT_EQ(State().JoinSource, "");
  EXPECT_EQ(State().JoinTarget, "");
  EXPECT_TRUE(State().JoinFileList.empty());
  EXPECT_FALSE(State().Cancelled);
}

// The minimum follows from the pages' layouts: shrunk as far as it goes,
// every caption of the Split page is still whole.
TEST_F(MainFormTest, NeverShrinksBelowWhatItsLayoutsNeed) {
  form->resize(100, 100);
  // Lets the event loop deliver the resize and layout events; the geometry read below could
  // otherwise be the one from before.
  QTest::qWait(20);
  EXPECT_GE(form->width(), form->minimumSizeHint().width());
  EXPECT_GE(form->height(), form->minimumSizeHint().height());
  for (QLabel* label : Notebook()->currentWidget()->findChildren<QLabel*>()) {
    // A hidden label need not have been laid out, and a wrapping one may rightly be narrower than
    // its hint, so neither says anything about a cut caption.
    if (label->isVisible() && !label->wordWrap()) {
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    }
  }
}

TEST_F(MainFormTest, ToolButtonsSwitchPages) {
  struct Case {
    const char* button;
    int page;
  };
  // The cases run in one window, each starting from the page the one before left. The repeated
  // LogPageButton at the end checks that pressing a button that is already down neither releases
  // it nor leaves its page.
  for (Case c : {Case{"JoinPageButton", 1}, Case{"LogPageButton", 2}, Case{"SplitPageButton", 0},
                 Case{"LogPageButton", 2}, Case{"LogPageButton", 2}}) {
    Click(Tool(c.button));
    EXPECT_EQ(Notebook()->currentIndex(), c.page) << c.button;
    for (const char* name : {"SplitPageButton", "JoinPageButton", "LogPageButton", "ReadMeButton"}) {
      // One comparison covers both directions: the pressed button must be down and the other three
      // up. The std::string is needed because == on two const char* compares addresses, not
      // letters.
      EXPECT_EQ(Tool(name)->isChecked(), std::string(name) == c.button) << c.button << " then " << name;
    }
  }
}

// A missing readme.txt is no error: the page opens and its button goes down as usual, with nothing
// in the memo.
TEST_F(MainFormTest, ReadMeWithoutTheFileShowsAnEmptyPage) {
  Click(Tool("ReadMeButton"));
  EXPECT_EQ(Notebook()->currentWidget()->objectName(), "ReadMePage");
  EXPECT_TRUE(Tool("ReadMeButton")->isChecked());
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "");
}

TEST_F(MainFormTest, ReadMeReadsTheFileAgainOnEveryPress) {
  std::string path = dir.File("readme.txt");
  WriteFile(path, "first text\r\nsecond line\r\n");
  Click(Tool("ReadMeButton"));
  // Each CRLF arrives as one line break, and the one that ends the file adds no empty last line.
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "first text\nsecond line");

  WriteFile(path, "changed\n");
  Click(Tool("ReadMeButton"));  // already down: still reloads
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "changed");

  // With the file gone, the next visit must clear "changed" from the memo instead of showing the
  // text of the last successful read.
  QFile::remove(Q(path));
  Click(Tool("SplitPageButton"));
  Click(Tool("ReadMeButton"));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "");
  EXPECT_EQ(Notebook()->currentIndex(), 3);
}

TEST_F(MainFormTest, UnreadableReadMeIsReportedAndThePageStays) {
  std::string path = dir.File("readme.txt");
  WriteFile(path, "old text");
  Click(Tool("ReadMeButton"));
  ASSERT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "old text");
  // Leaves Read Me before the failing press: from page 3 itself, a page that stayed and a page
  // that switched would look the same.
  Click(Tool("JoinPageButton"));
  // Root reads any file, so a folder stands for a file that cannot be read.
  QFile::remove(Q(path));
  ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("readme.txt"));

  QString message;
  // Set up before the click that opens the box. The message is checked straight after that click
  // with no wait, so the handler must have run by then. A box of another type leaves it empty and
  // fails the check.
  OnNextModal([&](QWidget* box) {
    if (auto* message_box = qobject_cast<QMessageBox*>(box)) message = message_box->text();
  });
  Click(Tool("ReadMeButton"));
  EXPECT_TRUE(message.contains("readme.txt")) << message.toStdString();
  EXPECT_EQ(Notebook()->currentIndex(), 1);
  EXPECT_TRUE(Tool("JoinPageButton")->isChecked());
  EXPECT_FALSE(Tool("ReadMeButton")->isChecked());
  // The earlier "old text" is gone even though the page was never switched to.
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "");
}

TEST_F(MainFormTest, AboutIsModalAndLeavesThePageAsItWas) {
  Click(Tool("JoinPageButton"));
  QString title, text;
  bool modal = false;
  // Copies what it needs out of the box, which may no longer exist once the click returns. The
  // texts of all labels are joined, so the checks do not depend on which label holds the name or
  // the version.
  OnNextModal([&](QWidget* box) {
    title = box->windowTitle();
    modal = box->isModal();
    for (QLabel* label : box->findChildren<QLabel*>()) text += label->text() + "\n";
  });
  Click(Tool("AboutButton"));
  EXPECT_EQ(title, "About");
  EXPECT_TRUE(modal);
  EXPECT_TRUE(text.contains("Partiva"));
  // The two literals are joined at compile time, so PARTIVA_VERSION has to be a string literal
  // macro.
  EXPECT_TRUE(text.contains("Version " PARTIVA_VERSION));
  EXPECT_EQ(Notebook()->currentIndex(), 1);
  EXPECT_TRUE(Tool("JoinPageButton")->isChecked());
  EXPECT_FALSE(Tool("AboutButton")->isChecked());
}

TEST_F(MainFormTest, ClosingDetachesExactlyThreeHandlers) {
  std::string file = dir.File("data.bin");
  WriteFile(file, std::string(3000, 'x'));
  // close() hides the window but the form object stays alive, so its edits can still be changed
  // and their signals still fire.
  form->close();

  Edit("SplitEdit")->setText("7");
  EXPECT_EQ(State().SplitSize, 0);
  Combo()->setCurrentIndex(3);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it to
  // cover that path too.
  emit Combo()->activated(3);
  EXPECT_EQ(State().SplitSize, 0);
  Edit("JoinSourceEdit")->setText(Q(dir.File("data.bin.0001")));
  EXPECT_EQ(State().JoinSource, "");

  // The counterpart to the three above: the source and target edits still reach the settings, and
  // the source's size is still looked up, 3000 for the file written here.
  Edit("SplitSourceEdit")->setText(Q(file));
  EXPECT_EQ(State().SplitSource, Q(file));
  EXPECT_EQ(State().SourceSize, 3000);
  Edit("SplitTargetEdit")->setText(Q(dir.Path()));
  EXPECT_EQ(State().SplitTarget, Q(dir.Path()));
}

// The path edits and the log widen with the window; Browse and the page's
// main button keep to the right edge, the rest keeps its place.
TEST_F(MainFormTest, WideningTheWindowWidensThePathsAndTheLog) {
  QTest::qWait(20);
  QRect source = Edit("SplitSourceEdit")->geometry();
  QRect browse = Button("BrowseSourceButton")->geometry();
  QRect combo = Find<QComboBox>("SplitCombo")->geometry();
  QRect split = Button("SplitButton")->geometry();
  EXPECT_LT(source.right(), browse.left());
  EXPECT_EQ(split.right(), browse.right());
  EXPECT_LT(source.bottom(), combo.top());

  form->resize(form->width() + 100, form->height() + 40);
  QTest::qWait(20);
  // Only the right edge moves: the extra 40 in height must not make the edit taller or push it
  // down. Browse, below, is translated instead, so it shifts by 100 and keeps its width.
  EXPECT_EQ(Edit("SplitSourceEdit")->geometry(), source.adjusted(0, 0, 100, 0));
  EXPECT_EQ(Button("BrowseSourceButton")->geometry(), browse.translated(100, 0));
  EXPECT_EQ(Find<QComboBox>("SplitCombo")->geometry(), combo);
  EXPECT_EQ(Button("SplitButton")->geometry().right(), browse.right() + 100);
  EXPECT_EQ(Edit("SplitTargetEdit")->width(), source.width() + 100);

  Click(Tool("LogPageButton"));
  QWidget* page = Notebook()->currentWidget();
  QRect bar = Find<QProgressBar>("ProgressBar1")->geometry();
  EXPECT_EQ(bar.width(), page->width());
  EXPECT_EQ(Log()->width(), page->width());
  // QRect::right() is left + width - 1, so a button flush with the edge of a page 500 wide has
  // right() 499. The same holds for bottom().
  EXPECT_EQ(Button("CancelButton")->geometry().right(), page->width() - 1);
  EXPECT_EQ(Button("CancelButton")->geometry().bottom(), page->height() - 1);
  Click(Tool("ReadMeButton"));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->size(), Notebook()->currentWidget()->size());
}

// A keyboard user starts where the work starts, not on the tool bar.
TEST_F(MainFormTest, FocusStartsInTheSourceEdit) {
  form->activateWindow();
  // focusWidget() is null while no window of the application is active, so the check has to wait
  // for activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), Edit("SplitSourceEdit"));
}

TEST_F(MainFormTest, TabVisitsThePageControlsInOrder) {
  std::string source = dir.File("data.bin");
  WriteFile(source, "12345");
  Edit("SplitSourceEdit")->setText(Q(source));
  Edit("SplitTargetEdit")->setText(Q(dir.Path()));
  // Tab skips disabled widgets, so without a valid source and target the last of the twelve stops
  // below would be missing.
  ASSERT_TRUE(Button("SplitButton")->isEnabled());
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  Edit("SplitSourceEdit")->setFocus();
  QStringList visited;
  for (int i = 0; i < 12; ++i) {
    // The name is noted before Tab is pressed, so each loop leaves the focus one stop past the
    // last name it recorded, and the next loop goes on from there.
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited, QStringList({"SplitSourceEdit", "BrowseSourceButton", "SplitCombo", "SplitEdit",
                                  "RecoveryPiecesSpin", "Par2ShareSpin", "SplitTargetEdit", "BrowseTargetButton",
                                  "SplitBufSizeEdit", "SfvCheckBox", "SplitFromDiskCheckBox", "SplitButton"}));
  // Round again through the tool bar, whose buttons take Tab too: the page
  // group once, at its down button (arrows move within it), then About.
  visited.clear();
  for (int i = 0; i < 3; ++i) {
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited, QStringList({"SplitPageButton", "AboutButton", "SplitSourceEdit"}));

  Click(Tool("JoinPageButton"));
  // Sets the starting point explicitly, so the list does not depend on where the click left the
  // focus. Only five stops are recorded; what follows JoinBufSizeEdit is not checked.
  Edit("JoinSourceEdit")->setFocus();
  visited.clear();
  for (int i = 0; i < 5; ++i) {
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited, QStringList({"JoinSourceEdit", "BrowseJoinSourceButton", "JoinTargetEdit",
                                  "BrowseJoinTargetButton", "JoinBufSizeEdit"}));
}

// The window speaks in the desktop's face; Read Me keeps its columns in a
// fixed-pitch face of the same size, and both texts wrap, so no verdict or
// name needs a horizontal scroll.
TEST_F(MainFormTest, FontsAndMemosAreSetUp) {
  EXPECT_EQ(form->font(), QApplication::font());
  auto* memo2 = Find<QPlainTextEdit>("Memo2");
  EXPECT_TRUE(memo2->font().fixedPitch());
  EXPECT_EQ(memo2->font().styleHint(), QFont::Monospace);
  // QFontInfo gives the size of the font really in use; QFont::pixelSize() is -1 for a font whose
  // size was set in points.
  EXPECT_EQ(QFontInfo(memo2->font()).pixelSize(), QFontInfo(form->font()).pixelSize());
  EXPECT_TRUE(memo2->isReadOnly());
  // In a larger face its lines no longer fit the window: they wrap.
  EXPECT_EQ(memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(Log()->isReadOnly());
  EXPECT_EQ(Log()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(Log()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // With the bar always there, the width for text stays the same as the log grows, so lines
  // already wrapped do not wrap anew when it first overflows.
  EXPECT_EQ(Log()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

}  // namespace
}  // namespace partiva::gui_test
