// Split and join runs started from the window: the buffer setting, whole runs
// on the worker thread, Cancel, closing during a run, and Enter.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <ctime>

#include "main_form_fixture.h"
#include "run/buffer_setting.h"
#include "testkit/run_program.h"
#include "testkit/split_folder.h"

namespace partiva::gui_test {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::WriteFile;

// Drives the real window through its widgets: each test fills a page's fields, presses a button or
// key, and then judges the run by the log lines, the button states and the files on disk. A
// started run moves the window to the log page, index 2, so a test that needs another page clicks
// back to it. The work goes on in the background, so results are read only after the run's end has
// been awaited. The helpers share the source path, from which the tests build the names of the
// pieces.
class RunTest : public MainFormTest {
 protected:
  // A split of source into 100 KB pieces in the test's folder, ready to press.
  void PrepareSplit(const std::string& source_bytes) {
    source = dir.File("source.bin");
    WriteFile(source, source_bytes);
    Type(Edit("SplitSourceEdit"), Q(source));
    Type(Edit("SplitEdit"), "100");
    Type(Edit("SplitTargetEdit"), Q(dir.Path()));
    // A failed ASSERT here returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(Button("SplitButton")->isEnabled());
  }

  bool LogHas(const QString& message) {
    for (const QString& line : LogLines()) {
      // Logged lines carry a time stamp and ": " before the message, so the message has to be the
      // end of the line: "Mode: Split" matches "<stamp>: Mode: Split", but not a line with more
      // text after it.
      if (line == message || line.endsWith(": " + message)) return true;
    }
    return false;
  }

  // Full path of the file being split, set by PrepareSplit or by the test itself. Piece, manifest
  // and checksum names are this path plus a suffix, such as ".0001".
  std::string source;
};

TEST_F(RunTest, RefusedBufferEntriesLogAnErrorAndStartNoRun) {
  struct Case {
    const char* edit;
    const char* button;
    const char* text;
  };
  PrepareSplit(std::string(5000, 's'));
  for (Case c : {Case{"SplitBufSizeEdit", "SplitButton", "0"}, Case{"SplitBufSizeEdit", "SplitButton", "2048"},
                 Case{"JoinBufSizeEdit", "JoinButton", "0"}}) {
    // The refused entry of the previous turn left the window on the log page, so every turn goes
    // back first.
    Click(Tool("SplitPageButton"));
    Edit(c.edit)->setText(c.text);
    if (std::string(c.button) == "JoinButton") {
      // Join is disabled without pieces; the click handler is what is tested.
      WriteFile(dir.File("p.0001"), "a");
      WriteFile(dir.File("p.0002"), "b");
      Click(Tool("JoinPageButton"));
      Type(Edit("JoinSourceEdit"), Q(dir.File("p.0001")));
      Type(Edit("JoinTargetEdit"), Q(dir.Path()));
      ASSERT_TRUE(Button("JoinButton")->isEnabled());
      Edit(c.edit)->setText(c.text);
    }
    Click(Button(c.button));
    EXPECT_FALSE(form->RunInProgress());
    EXPECT_EQ(Notebook()->currentIndex(), 2);
    EXPECT_TRUE(Tool("LogPageButton")->isChecked());
    QStringList lines = LogLines();
    // Exactly one line on each turn means that the error of the turn before is no longer in the
    // log.
    ASSERT_EQ(lines.size(), 1) << c.text;
    EXPECT_TRUE(lines[0].endsWith(": ERROR: " + Q(BufferSizeError(c.text)))) << lines[0].toStdString();
    // The refused entry must not reach the stored setting, which stays at 100 * 1048576 bytes.
    EXPECT_EQ(State().MaxBufferSize, 104857600);
    // Neither the first piece of the split nor "p", the file that joining p.0001 and p.0002 would
    // make, may exist.
    EXPECT_FALSE(QFileInfo::exists(Q(source + ".0001")));
    EXPECT_FALSE(QFileInfo::exists(Q(dir.File("p"))));
  }
}

TEST_F(RunTest, SplitThroughTheWindow) {
  // With pieces of 100 * 1024 = 102400 bytes, 250000 bytes give two full pieces and a third of
  // 45200, hence no ".0004" below.
  std::string bytes = RandomBytes(250000, 7);
  PrepareSplit(bytes);
  Edit("SplitBufSizeEdit")->setText("1");
  // The spy is attached before the click, so that even a very short run cannot finish unseen.
  QSignalSpy finished(form.get(), &TMainForm::RunFinished);
  Click(Button("SplitButton"));
  EXPECT_EQ(Notebook()->currentIndex(), 2);
  EXPECT_TRUE(Tool("LogPageButton")->isChecked());
  // wait() notices only signals that arrive while it is waiting; the count covers one delivered
  // earlier.
  ASSERT_TRUE(finished.wait(60000) || finished.count() == 1);

  // The field is in megabytes and the setting in bytes: "1" is stored as 1048576.
  EXPECT_EQ(State().MaxBufferSize, 1048576);
  EXPECT_TRUE(LogHas("Mode: Split"));
  EXPECT_TRUE(LogHas("Checksums and sizes match, split SUCCESSFUL!"));
  EXPECT_TRUE(LogLines().last().contains(": Elapsed Time: ")) << LogLines().last().toStdString();
  // Time stamps are the C library's date and time of the locale, as on the
  // command line.
  std::time_t now = std::time(nullptr);
  char date_text[64];
  std::strftime(date_text, sizeof date_text, "%x", std::localtime(&now));
  QString date = QString::fromLocal8Bit(date_text);
  QStringList reading = LogLines().filter("Reading source.bin (102400 bytes)");
  // Three lines name 102400 bytes although the last piece holds only 45200.
  ASSERT_EQ(reading.size(), 3);
  EXPECT_TRUE(reading[0].startsWith(date + " ")) << reading[0].toStdString();

  EXPECT_EQ(ReadFile(source + ".0001") + ReadFile(source + ".0002") + ReadFile(source + ".0003"), bytes);
  EXPECT_FALSE(QFileInfo::exists(Q(source + ".0004")));
  EXPECT_TRUE(QFileInfo::exists(Q(source + ".info")));
  EXPECT_FALSE(QFileInfo::exists(Q(source + ".sfv")));  // the SFV box is off at start
  EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 100);
  EXPECT_FALSE(Button("CancelButton")->isEnabled());
  EXPECT_TRUE(Button("SplitButton")->isEnabled());
  EXPECT_TRUE(form->LastOutcome().Succeeded());
}

TEST_F(RunTest, JoinThroughTheWindow) {
  ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("out"));
  std::string bytes = RandomBytes(70000, 3);
  // The pieces hold 30000, 30000 and 10000 bytes, so a missing or misplaced piece shows up in the
  // comparison with the original bytes.
  WriteFile(dir.File("song.ogg.001"), bytes.substr(0, 30000));
  WriteFile(dir.File("song.ogg.002"), bytes.substr(30000, 30000));
  WriteFile(dir.File("song.ogg.003"), bytes.substr(60000));
  Click(Tool("JoinPageButton"));
  // The middle piece is named on purpose: the join must still begin at .001 and take all three,
  // and the result drops the number from the name.
  Type(Edit("JoinSourceEdit"), Q(dir.File("song.ogg.002")));
  Type(Edit("JoinTargetEdit"), Q(dir.File("out")));
  ASSERT_TRUE(Button("JoinButton")->isEnabled());

  Click(Button("JoinButton"));
  EXPECT_EQ(Notebook()->currentIndex(), 2);
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogHas("Mode: Join"));
  EXPECT_TRUE(LogHas("Checksums and sizes match, join SUCCESSFUL!"));
  EXPECT_EQ(ReadFile(dir.File("out/song.ogg")), bytes);
  EXPECT_TRUE(Button("JoinButton")->isEnabled());
  EXPECT_FALSE(Button("CancelButton")->isEnabled());
}

TEST_F(RunTest, TheSplitPageBoxesAskForAnSfvFileAndAReadBackFromTheDisk) {
  PrepareSplit(RandomBytes(250000, 9));
  // Both boxes must start off, or the .sfv file found at the end would not prove that ticking its
  // box had an effect.
  ASSERT_FALSE(Find<QCheckBox>("SfvCheckBox")->isChecked());
  ASSERT_FALSE(Find<QCheckBox>("SplitFromDiskCheckBox")->isChecked());
  Find<QCheckBox>("SfvCheckBox")->setChecked(true);
  Find<QCheckBox>("SplitFromDiskCheckBox")->setChecked(true);
  Click(Button("SplitButton"));
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogHas("Checksums and sizes match, split SUCCESSFUL!"));
  EXPECT_EQ(testkit::OutputLines(ReadFile(source + ".sfv")).size(), 4u);  // a comment and three pieces
}

TEST_F(RunTest, VerifyBesideJoinChecksTheSetOnTheWorkerThread) {
  testkit::SplitFolder set;
  set.Manifest();
  set.Sfv();
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(set.Path("doc.bin.0001")));
  // Verify writes nothing: it needs no output folder, unlike Join.
  EXPECT_FALSE(Button("JoinButton")->isEnabled());
  ASSERT_TRUE(Button("VerifyButton")->isEnabled());

  Click(Button("VerifyButton"));
  EXPECT_EQ(Notebook()->currentIndex(), 2);
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogHas("Mode: Verify"));
  EXPECT_TRUE(LogHas("Set verified: every listed piece is there, with its size and checksum."));
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  EXPECT_TRUE(Button("VerifyButton")->isEnabled());

  // The second run uses the same source field with one piece changed, so both the verdict and
  // LastOutcome must now come from the new run and not from the successful one.
  set.Damage("doc.bin.0003", 0);
  Click(Tool("JoinPageButton"));
  Click(Button("VerifyButton"));
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogHas("Set FAILED verification: 1 damaged."));
  EXPECT_FALSE(form->LastOutcome().Succeeded());
}

TEST_F(RunTest, CancelStopsTheRunAndRunsCannotOverlap) {
  source = PrepareLongSplit();
  Click(Button("SplitButton"));
  // Waiting for Cancel to be enabled lets events be processed until the run is under way; the
  // split has to be long enough to be still running during the checks that follow.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Button("CancelButton")->isEnabled(); }, 30000));
  EXPECT_TRUE(form->RunInProgress());
  EXPECT_FALSE(Button("SplitButton")->isEnabled());
  EXPECT_FALSE(Button("JoinButton")->isEnabled());
  // The pages stay usable, but no edit lets a second run start.
  Click(Tool("SplitPageButton"));
  Type(Edit("SplitEdit"), "2048");
  EXPECT_FALSE(Button("SplitButton")->isEnabled());
  Click(Tool("LogPageButton"));

  Click(Button("CancelButton"));
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogLines().last().endsWith(": ERROR: Operation cancelled.")) << LogLines().last().toStdString();
  // Without this step in the log, the run really stopped early instead of finishing and then
  // calling itself cancelled.
  EXPECT_FALSE(LogHas("Computing target checksum"));
  EXPECT_FALSE(Button("CancelButton")->isEnabled());
  EXPECT_TRUE(Button("SplitButton")->isEnabled());
  EXPECT_TRUE(form->LastOutcome().Cancelled());
}

// The split stopped by closing the window leaves nothing that a join would
// take: no piece, no manifest, no work folder.
TEST_F(RunTest, ClosingTheWindowCancelsTheRunFirst) {
  source = PrepareLongSplit();
  Click(Button("SplitButton"));
  // Closing waits until the first piece is being written, so there is partial output for the
  // cancelled run to remove.
  ASSERT_TRUE(QTest::qWaitFor([this] { return LogHas("Writing big.bin.0001 (1048576 bytes)"); }, 30000));
  form->close();
  // Nothing waits for the run here: close() itself must not return before the run has ended.
  EXPECT_FALSE(form->RunInProgress());
  EXPECT_TRUE(LogLines().last().endsWith(": ERROR: Operation cancelled.")) << LogLines().last().toStdString();
  // Hidden entries are listed too, so a leftover with a hidden name would also fail the test. Only
  // the source file may remain.
  EXPECT_EQ(QDir(Q(dir.Path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"big.bin"});
}

TEST_F(RunTest, EnterPressesTheEnabledDefaultButtonOfThePage) {
  Type(Edit("SplitSourceEdit"), Q(dir.File("nothing")));
  QTest::keyClick(Edit("SplitSourceEdit"), Qt::Key_Return);
  EXPECT_EQ(Notebook()->currentIndex(), 0);  // Split is disabled: nothing happens
  EXPECT_EQ(Log()->toPlainText(), "");

  PrepareSplit(std::string(1000, 'e'));
  // The keypad's Enter is a different key code from the Return used above, and it is pressed in
  // another field, so both keys are covered.
  QTest::keyClick(Edit("SplitBufSizeEdit"), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Notebook()->currentIndex(), 2);
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogHas("Checksums and sizes match, split SUCCESSFUL!"));
}

TEST_F(RunTest, AltJStartsTheJoinOnTheJoinPage) {
  WriteFile(dir.File("k.0001"), "12");
  WriteFile(dir.File("k.0002"), "34");
  ASSERT_TRUE(QDir(Q(dir.Path())).mkdir("out"));
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(dir.File("k.0001")));
  Type(Edit("JoinTargetEdit"), Q(dir.File("out")));
  // Qt delivers shortcuts such as Alt+J only in the active window, so the key press has to wait
  // for activation.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(Edit("JoinTargetEdit"), Qt::Key_J, Qt::AltModifier);
  // An accelerator presses its button with a short animation.
  EXPECT_TRUE(QTest::qWaitFor([this] { return Notebook()->currentIndex() == 2; }, 5000));
  ASSERT_TRUE(WaitForRun());
  EXPECT_EQ(ReadFile(dir.File("out/k")), "1234");
}

}  // namespace
}  // namespace partiva::gui_test
