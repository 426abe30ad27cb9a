// The log wraps its lines and is saved as shown: Ctrl+S or the log's
// context menu, a file the user chooses, UTF-8.
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

#include "main_form_fixture.h"
#include "testkit/split_folder.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

class SaveLogTest : public MainFormTest {
 protected:
  // A split of a file whose name is not ASCII, so the log holds some.
  void RunSplit() {
    WriteFile(dir.File("Bände.bin"), "some bytes to split");
    // Qt Test types ASCII only.
    Edit("SplitSourceEdit")->setText(Q(dir.File("Bände.bin")));
    Type(Edit("SplitTargetEdit"), Q(dir.Path()));
    Click(Button("SplitButton"));
    ASSERT_TRUE(WaitForRun());
  }

  QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }
};

TEST_F(SaveLogTest, CtrlSWritesTheLogAsShownInUtf8) {
  RunSplit();
  const QString saved = Q(dir.File("saved/run.txt"));
  ASSERT_TRUE(QDir().mkpath(Q(dir.File("saved"))));
  dialogs->new_file_replies = {saved};
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Log()->setFocus();
  QTest::keyClick(Log(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs->new_file_requests.size(), 1u);
  EXPECT_EQ(dialogs->new_file_requests[0].second, "partiva-log.txt");
  QByteArray bytes = Read(saved);
  EXPECT_EQ(bytes, (Log()->toPlainText() + '\n').toUtf8());
  EXPECT_TRUE(bytes.contains(QString("Bände.bin").toUtf8()));
  // The next save proposes the folder chosen last.
  dialogs->new_file_replies = {std::nullopt};
  QTest::keyClick(Log(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs->new_file_requests.size(), 2u);
  EXPECT_EQ(dialogs->new_file_requests[1].first, Q(dir.File("saved")));
}

TEST_F(SaveLogTest, TheLogsContextMenuOffersSaveLog) {
  RunSplit();
  dialogs->new_file_replies = {Q(dir.File("menu.txt"))};
  auto* timer = new QTimer(form.get());
  timer->setInterval(10);
  bool offered = false;
  QObject::connect(timer, &QTimer::timeout, [timer, &offered] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    for (QAction* action : menu->actions()) {
      if (action->objectName() == "SaveLogAction") {
        offered = true;
        EXPECT_EQ(action->text(), "Save log…");
        menu->close();
        action->trigger();
        return;
      }
    }
    menu->close();
  });
  timer->start();
  emit Log()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(offered);
  EXPECT_EQ(Read(Q(dir.File("menu.txt"))), (Log()->toPlainText() + '\n').toUtf8());
}

// A file that cannot be written is said, and nothing else changes.
TEST_F(SaveLogTest, AFailedSaveIsReported) {
  RunSplit();
  const QString log = Log()->toPlainText();
  dialogs->new_file_replies = {Q(dir.File("no such folder/run.txt"))};
  QString said;
  OnNextModal([&said](QWidget* box) { said = static_cast<QMessageBox*>(box)->text(); });
  QMetaObject::invokeMethod(form->findChild<QAction*>("SaveLogAction"), "trigger");
  EXPECT_TRUE(said.contains("could not be saved")) << said.toStdString();
  EXPECT_TRUE(said.contains("no such folder")) << said.toStdString();
  EXPECT_FALSE(QFile::exists(Q(dir.File("no such folder/run.txt"))));
  EXPECT_EQ(Log()->toPlainText(), log);
}

// A long line wraps at the log's edge: no verdict needs a horizontal scroll.
TEST_F(SaveLogTest, LongLinesWrap) {
  RunSplit();
  Log()->appendPlainText(QString(400, 'x'));
  QApplication::processEvents();
  EXPECT_FALSE(Log()->horizontalScrollBar()->isVisible());
  EXPECT_EQ(Log()->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace partiva::gui_test
