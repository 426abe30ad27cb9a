// What the window says about a run beyond its log: the message bar after a
// failure and after a success, the progress line, the task bar, and the
// question when the window is closed during a run.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <cerrno>
#include <filesystem>

#include "app_translation.h"
#include "folder_opener.h"
#include "join/join_run.h"
#include "main_form_fixture.h"
#include "message_bar.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "testkit/temp_dir.h"
#include "window_run_host.h"

namespace partiva::gui_test {
namespace {

using testkit::RandomBytes;
using testkit::WriteFile;

class RunFeedbackTest : public MainFormTest {
 protected:
  void TearDown() override {
    ClearFileFaults();
    RemoveTranslation();
    SetFolderOpenerProgram({});
    MainFormTest::TearDown();
  }

  // An opener in xdg-open's place that writes the address it was given to
  // opened.txt, then runs then (its exit status and words). The file gets
  // its name only once it holds the address.
  void FakeOpener(const std::string& then = "exit 0") {
    const std::string script = dir.File("opener.sh");
    const std::string opened = dir.File("opened.txt");
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" + opened +
                          "'\n" + then + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SetFolderOpenerProgram(Q(script));
  }
  // The address the fake opener was given, once it has run.
  QString Opened() {
    const std::string opened = dir.File("opened.txt");
    if (!QTest::qWaitFor([&] { return std::filesystem::exists(opened); }, 30000)) return {};
    return Q(testkit::ReadFile(opened));
  }
  // Waits for the bar to say the folder could not be opened.
  bool WaitForFolderProblem() {
    return QTest::qWaitFor([&] { return Bar()->Text().startsWith("The folder could not be opened\n"); }, 30000);
  }

  // A split of 250,000 bytes into 100 KB pieces in folder.
  void PrepareSplit(const std::string& folder) {
    source = folder + "/source.bin";
    WriteFile(source, RandomBytes(250000, 5));
    Type(Edit("SplitSourceEdit"), Q(source));
    Type(Edit("SplitEdit"), "100");
    Type(Edit("SplitTargetEdit"), Q(folder));
    ASSERT_TRUE(Button("SplitButton")->isEnabled());
  }

  void RunToTheEnd(const char* button) {
    Click(Button(button));
    ASSERT_TRUE(WaitForRun());
  }

  MessageBar* Bar() { return Find<MessageBar>("MessageBar"); }
  QProgressBar* Progress() { return Find<QProgressBar>("ProgressBar1"); }

  std::string source;
};

TEST_F(RunFeedbackTest, AFailedRunShowsItsVerdictAndWholeErrorAboveTheLog) {
  // A folder name long enough that the error line is wider than the window.
  std::string folder = dir.File(std::string(150, 'f'));
  ASSERT_TRUE(QDir().mkpath(Q(folder)));
  PrepareSplit(folder);
  InjectFileFault({FileOp::Write, 1, ".0002", EIO});
  RunToTheEnd("SplitButton");

  ASSERT_TRUE(form->LastOutcome().error.has_value());
  std::string error_line = "ERROR: " + *form->LastOutcome().error;
  ASSERT_GT(Log()->fontMetrics().horizontalAdvance(Q(error_line)), form->width());
  ASSERT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Failure);
  // The first piece was written whole: the bar also says that it was kept.
  EXPECT_EQ(Bar()->Text(), "Split FAILED\nChecksums and sizes do not match, split FAILED!\n" + Q(error_line) + "\n" +
                               Q(form->LastOutcome().kept_for_resume));
  EXPECT_TRUE(form->LastOutcome().kept_for_resume.starts_with("Kept 100 KB of 244 KB of this split for a resume: "));
  // Wrapped inside the page, not cut at its edge.
  auto* text = Bar()->findChild<QLabel*>("MessageBarText");
  EXPECT_TRUE(text->wordWrap());
  EXPECT_LE(Bar()->geometry().right(), Notebook()->width());
  EXPECT_LT(Bar()->geometry().bottom(), Log()->parentWidget()->geometry().bottom());

  EXPECT_TRUE(Progress()->property("failed").toBool());
  // The bar stands where the last phase, the check of what was written, ended.
  EXPECT_EQ(form->LastOutcome().phase, RunPhase::kCheckingPieces);
  EXPECT_NE(Progress()->palette().color(QPalette::Highlight), form->palette().color(QPalette::Highlight));

  // The next run starts clean.
  ClearFileFaults();
  RunToTheEnd("SplitButton");
  EXPECT_FALSE(Progress()->property("failed").toBool());
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Success);
}

// A split that failed after its first piece kept that piece: the next Split
// asks, nothing starts without an answer, and Resume goes on from it.
TEST_F(RunFeedbackTest, TheNextSplitAsksToResumeOrStartOver) {
  PrepareSplit(dir.Path());
  InjectFileFault({FileOp::Write, 1, ".0002", EIO});
  RunToTheEnd("SplitButton");
  ClearFileFaults();
  ASSERT_FALSE(form->LastOutcome().Succeeded());
  EXPECT_TRUE(dialogs->resume_questions.empty());

  dialogs->resume_replies = {std::nullopt};
  Click(Button("SplitButton"));
  ASSERT_EQ(dialogs->resume_questions.size(), 1u);
  EXPECT_TRUE(dialogs->resume_questions[0].first.contains("source.bin"));
  EXPECT_TRUE(dialogs->resume_questions[0].second.endsWith(" of 244 KB"))
      << dialogs->resume_questions[0].second.toStdString();
  EXPECT_FALSE(form->LastOutcome().Succeeded()) << "no run started";

  dialogs->resume_replies = {true};
  RunToTheEnd("SplitButton");
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  EXPECT_TRUE(Log()->toPlainText().contains("Resuming the split after 1 kept piece"));
  EXPECT_EQ(testkit::WorkFolderNames(dir.Path()), std::vector<std::string>{});
}

// The bar's Resume button goes on with the run that kept its work, with the
// settings it had, whatever the page says by now.
TEST_F(RunFeedbackTest, TheBarsResumeButtonGoesOnWithTheRunThatKeptItsWork) {
  PrepareSplit(dir.Path());
  InjectFileFault({FileOp::Write, 1, ".0002", EIO});
  RunToTheEnd("SplitButton");
  ClearFileFaults();
  auto* resume = Bar()->findChild<QPushButton*>("MessageBarAction");
  ASSERT_TRUE(resume->isVisible());
  EXPECT_EQ(resume->text(), "Resume");
  Type(Edit("SplitEdit"), "50");
  Click(resume);
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(form->LastOutcome().Succeeded()) << form->LastOutcome().error.value_or("");
  EXPECT_TRUE(Log()->toPlainText().contains("Resuming the split after 1 kept piece"));
  EXPECT_TRUE(dialogs->resume_questions.empty()) << "the button says what to do";
  EXPECT_EQ(testkit::WorkFolderNames(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(testkit::FinalNames(dir.Path()).size(), 5u);  // the source, three pieces of 100 KiB, the manifest
}

// A join that was stopped after its first piece kept it: the next Join of
// the set into that folder asks, and Start over joins from the first byte.
TEST_F(RunFeedbackTest, TheNextJoinAsksToResumeOrStartOver) {
  const std::string data = RandomBytes(300000, 8);
  std::vector<std::string> pieces;
  for (int i = 0; i < 3; ++i) {
    pieces.push_back(dir.File("m.bin.000" + std::to_string(i + 1)));
    WriteFile(pieces.back(), data.substr(static_cast<size_t>(i) * 100000, 100000));
  }
  const std::string out = dir.File("out");
  ASSERT_TRUE(QDir().mkpath(Q(out)));
  {
    testkit::RecordingHost host;
    partiva::CancelFlag cancelled{false};
    InjectFileHook(
        {.op = FileOp::Read, .on_call = 1, .path_suffix = "m.bin.0002", .action = [&cancelled] { cancelled = true; }});
    ASSERT_TRUE(partiva::JoinFiles({pieces[0], out, pieces, 65536}, host, cancelled).Cancelled());
    ClearFileFaults();
  }
  ASSERT_EQ(testkit::WorkFolderNames(out).size(), 1u);
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(pieces[0]));
  Type(Edit("JoinTargetEdit"), Q(out));
  ASSERT_TRUE(Button("JoinButton")->isEnabled());
  dialogs->resume_replies = {false};
  RunToTheEnd("JoinButton");
  ASSERT_EQ(dialogs->resume_questions.size(), 1u);
  EXPECT_TRUE(dialogs->resume_questions[0].first.contains("join of m.bin"));
  EXPECT_EQ(dialogs->resume_questions[0].second, "97.7 KB of 292 KB");
  EXPECT_TRUE(form->LastOutcome().Succeeded()) << form->LastOutcome().error.value_or("");
  EXPECT_TRUE(Log()->toPlainText().contains("Removed what an interrupted join of m.bin had kept for a resume"));
  EXPECT_EQ(testkit::ReadFile(out + "/m.bin"), data);
  EXPECT_EQ(testkit::WorkFolderNames(out), std::vector<std::string>{});
}

TEST_F(RunFeedbackTest, ASuccessSaysWhereTheOutputIsAndOpensItsFolder) {
  PrepareSplit(dir.Path());
  FakeOpener();
  RunToTheEnd("SplitButton");
  ASSERT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Success);
  EXPECT_EQ(Bar()->Text(), "Split SUCCESSFUL\nThe pieces are in " + Q(dir.Path()));
  // The line says how much the run proved, not the name of a phase that ended.
  const QStringList counts = Find<QLabel>("ProgressText")->text().split(" of ");
  ASSERT_EQ(counts.size(), 2) << Find<QLabel>("ProgressText")->text().toStdString();
  EXPECT_EQ(counts[0], counts[1]);
  Click(Bar()->findChild<QPushButton*>("MessageBarAction"));
  EXPECT_EQ(QUrl(Opened()).toLocalFile(), Q(dir.Path()));
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Success);
  // The task bar showed the run and is cleared at its end.
  ASSERT_FALSE(notices->taskbar.empty());
  EXPECT_FALSE(notices->taskbar.back().has_value());
}

// A split that leaves files it cannot prove to be an earlier split's beside
// its pieces succeeds, and the bar turns to a warning with the log's line.
TEST_F(RunFeedbackTest, AWarningOfASuccessfulSplitShowsInTheBar) {
  PrepareSplit(dir.Path());
  WriteFile(dir.File("source.bin.0007"), "not a piece of this split");
  RunToTheEnd("SplitButton");
  ASSERT_EQ(form->LastOutcome().warnings.size(), 1u);
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  ASSERT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Warning);
  EXPECT_EQ(Bar()->Text(),
            "Split SUCCESSFUL\nThe pieces are in " + Q(dir.Path()) + "\n" + Q(form->LastOutcome().warnings[0]));
  EXPECT_TRUE(
      form->LastOutcome().warnings[0].starts_with("Warning: left in the folder, not part of this split: "
                                                  "source.bin.0007."));
  EXPECT_FALSE(Progress()->property("failed").toBool());
}

// A join that needed the recovery pieces names the pieces they rebuilt
// where the user looks first, in the window's language.
TEST_F(RunFeedbackTest, AJoinThatRebuiltPiecesNamesThemInTheBar) {
  // Five pieces of 1 MiB, two recovery pieces; two neighbours lost.
  testkit::RecoverySplit split(5 * 1024 * 1024, 1024 * 1024, 2);
  split.Remove(split.Piece(2));
  split.Remove(split.Piece(3));
  const QString out = Q(split.OutFolder());
  ASSERT_TRUE(QDir().mkpath(out));
  auto join = [&] {
    QFile::remove(out + "/orig.bin");
    Click(Tool("JoinPageButton"));
    Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
    Type(Edit("JoinTargetEdit"), out);
    RunToTheEnd("JoinButton");
    EXPECT_TRUE(form->LastOutcome().Succeeded());
    EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Success);
    return Bar()->Text().split('\n').first();
  };
  EXPECT_EQ(join(), "Join SUCCESSFUL: orig.bin.0002 to orig.bin.0003 rebuilt from the recovery pieces");
  ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(join(),
            "Vereinen ERFOLGREICH: orig.bin.0002 bis orig.bin.0003 aus den Wiederherstellungsteilen neu erstellt");

  // A join that rebuilt nothing says nothing of it.
  RemoveTranslation();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  testkit::RecoverySplit whole(3 * 1024 * 1024, 1024 * 1024, 1);
  ASSERT_TRUE(QDir().mkpath(Q(whole.OutFolder())));
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(whole.SetPath(whole.Piece(1))));
  Type(Edit("JoinTargetEdit"), Q(whole.OutFolder()));
  RunToTheEnd("JoinButton");
  EXPECT_TRUE(form->LastOutcome().rebuilt.empty());
  EXPECT_EQ(Bar()->Text().split('\n').first(), "Join SUCCESSFUL");
}

TEST_F(RunFeedbackTest, ACancelledRunSaysWhereItStoppedWithoutAnError) {
  source = PrepareLongSplit();
  Click(Button("SplitButton"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Button("CancelButton")->isEnabled(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Find<QLabel>("ProgressText")->text().isEmpty(); }, 30000));
  QTest::keyClick(form.get(), Qt::Key_Escape);  // Escape is Cancel
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(form->LastOutcome().Cancelled());
  QString line = Find<QLabel>("ProgressText")->text();
  EXPECT_TRUE(line.startsWith("Cancelled while copying, at ")) << (line).toStdString();
  EXPECT_TRUE(line.endsWith(" of 256 MB")) << (line).toStdString();
  EXPECT_FALSE(line.contains("left")) << (line).toStdString();
  EXPECT_EQ(Bar()->Text(), "Split cancelled\n" + line);
  // The user's own stop: no red, no error icon.
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Notice);
  EXPECT_EQ(Bar()->findChild<QLabel*>("MessageBarIcon")->property("standardIcon").toInt(),
            int(QStyle::SP_MessageBoxInformation));
  EXPECT_FALSE(Progress()->property("failed").toBool());
}

TEST_F(RunFeedbackTest, EachRunStartsFromAnEmptyBarAndLine) {
  PrepareSplit(dir.Path());
  RunToTheEnd("SplitButton");
  ASSERT_EQ(Progress()->value(), 100);
  // The next split fails before it reads a byte.
  InjectFileFault({FileOp::Open, 1, "source.bin", EIO});
  RunToTheEnd("SplitButton");
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Failure);
  EXPECT_EQ(Progress()->value(), 0);
  EXPECT_FALSE(Find<QLabel>("ProgressText")->text().startsWith("244 KB"))
      << (Find<QLabel>("ProgressText")->text()).toStdString();

  // A buffer entry that refuses the run clears the last run's too.
  ClearFileFaults();
  RunToTheEnd("SplitButton");
  Click(Tool("SplitPageButton"));
  Type(Edit("SplitBufSizeEdit"), "0");
  Click(Button("SplitButton"));
  EXPECT_EQ(Progress()->value(), 0);
  EXPECT_TRUE(Find<QLabel>("ProgressText")->text().isEmpty());
  EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Failure);
}

// Without xdg-open, and with an xdg-open that finds no file manager (it
// says so on standard error and ends with status 3): the bar says why.
TEST_F(RunFeedbackTest, OpenFolderWithoutAProgramToOpenItSaysSo) {
  PrepareSplit(dir.Path());
  RunToTheEnd("SplitButton");
  struct Case {
    std::function<void()> opener;
    QStringList says;
  };
  const std::vector<Case> cases = {
      {[&] { SetFolderOpenerProgram(Q(dir.File("no-such-opener"))); }, {"No program to show", "xdg-utils"}},
      {[&] { FakeOpener("echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3"); },
       {"no file manager", "status 3", "xdg-open: no method available for opening"}},
  };
  for (const Case& c : cases) {
    c.opener();
    Click(Bar()->findChild<QPushButton*>("MessageBarAction"));
    ASSERT_TRUE(WaitForFolderProblem()) << (Bar()->Text()).toStdString();
    EXPECT_EQ(Bar()->CurrentKind(), MessageBar::Kind::Failure);
    EXPECT_TRUE(Bar()->Text().contains(Q(dir.Path()))) << (Bar()->Text()).toStdString();
    for (const QString& part : c.says) EXPECT_TRUE(Bar()->Text().contains(part)) << (Bar()->Text()).toStdString();
    RunToTheEnd("SplitButton");  // the bar offers Open folder again
  }
}

// A user who looks at another window hears of the end there: a success
// offers Open folder, which opens the run's folder; a failure offers nothing.
TEST_F(RunFeedbackTest, TheNotificationOfASuccessOpensItsFolder) {
  PrepareSplit(dir.Path());
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  RunToTheEnd("SplitButton");
  ASSERT_EQ(notices->notifications.size(), 1u);
  const RecordingNotices::Notice& notice = notices->notifications[0];
  EXPECT_FALSE(notice.failure);
  ASSERT_TRUE(notice.action.has_value());
  EXPECT_EQ(notice.action->label, "Open folder");
  FakeOpener();
  notice.action->run();
  EXPECT_EQ(QUrl(Opened()).toLocalFile(), Q(dir.Path()));

  InjectFileFault({FileOp::Read, 1, "source.bin"});
  RunToTheEnd("SplitButton");
  ASSERT_EQ(notices->notifications.size(), 2u);
  EXPECT_TRUE(notices->notifications[1].failure);
  EXPECT_FALSE(notices->notifications[1].action.has_value());
}

// The bar takes its colours from the window's palette: dark on a dark one.
TEST_F(RunFeedbackTest, TheBarsColoursComeFromThePalette) {
  QPalette dark = form->palette();
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
  form->setPalette(dark);
  PrepareSplit(dir.Path());
  RunToTheEnd("SplitButton");
  EXPECT_LT(Bar()->palette().color(QPalette::Window).lightness(), 100);
  EXPECT_EQ(Bar()->palette().color(QPalette::WindowText), QColor(0xe0, 0xe0, 0xe0));
}

// The meter is driven through the run host as a run drives it, with a clock
// the test steps.
TEST_F(RunFeedbackTest, TheProgressLineShowsAmountSpeedAndTimeLeft) {
  auto start = TMainForm::Clock::time_point(std::chrono::hours(1));
  auto now = start;
  form->SetClock([&now] { return now; });
  auto* host = form->findChild<WindowRunHost*>();
  ASSERT_NE(host, nullptr);
  auto* line = Find<QLabel>("ProgressText");
  constexpr int64_t kMb = 1048576;

  host->SetProgressBytes(0, 3072 * kMb);
  host->Flush();
  EXPECT_EQ(line->text(), Localised("0 bytes of 3.0 GB"));
  now += std::chrono::seconds(1);
  host->SetProgressBytes(850 * kMb, 3072 * kMb);
  host->Flush();
  EXPECT_EQ(line->text(), Localised("850 MB of 3.0 GB, 850 MB/s, 3 s left"));
  now += std::chrono::milliseconds(2200);
  host->SetProgressBytes(2720 * kMb, 3072 * kMb);
  host->Flush();
  EXPECT_EQ(line->text(), Localised("2.7 GB of 3.0 GB, 850 MB/s, 1 s left"));
}

TEST_F(RunFeedbackTest, ClosingDuringARunAsksFirst) {
  source = PrepareLongSplit();
  Click(Button("SplitButton"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Button("CancelButton")->isEnabled(); }, 30000));

  dialogs->stop_replies = {false};  // keep running
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(dialogs->stop_questions.size(), 1u);
  EXPECT_EQ(dialogs->stop_questions[0], "A split is still running. Stop it and close Partiva?");
  EXPECT_FALSE(State().Cancelled);

  // The user looks at another window when the run is stopped by closing:
  // still no notification, the user stopped it on purpose.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  ASSERT_FALSE(form->isActiveWindow());
  dialogs->stop_replies = {true};
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->RunInProgress());
  EXPECT_EQ(dialogs->stop_questions.size(), 2u);
  EXPECT_TRUE(LogLines().last().endsWith(": ERROR: Operation cancelled."));
  EXPECT_TRUE(notices->notifications.empty());
}

TEST_F(RunFeedbackTest, ClosingWithoutARunAsksNothing) {
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(dialogs->stop_questions.empty());
}

}  // namespace
}  // namespace partiva::gui_test
