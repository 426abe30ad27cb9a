// The bar after a failed run names what is wrong and what to do next, in the
// window's language: the damaged and missing pieces, summarised as the Join
// page summarises them, the repair, or the room to free on the disk.
#include <QDir>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "app_translation.h"
#include "decimal_separator.h"
#include "main_form_fixture.h"
#include "message_bar.h"
#include "run/progress_text.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "testkit/small_tmpfs.h"
#include "testkit/temp_dir.h"

namespace partiva::gui_test {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// The helpers are public because the table's lambdas call them through a FailureBarTest reference,
// which gives no access to protected members. Verify, Join and Split drive the window's own
// controls and return once the run has ended, so the outcome and the bar can be read straight
// after them. They return void because ASSERT_TRUE needs that, and a failed assertion leaves only
// the helper.
class FailureBarTest : public MainFormTest {
 public:
  void TearDown() override {
    // Also reached when an assertion ends the test early, so no fault or translator is left for
    // the next test.
    ClearFileFaults();
    RemoveTranslation();
    MainFormTest::TearDown();
  }

  std::string Source() const { return dir.File("data.bin"); }
  std::string SetFolder() const { return dir.File("set"); }
  // Holds for 1 to 9 only: 2 gives "data.bin.0002", but 10 would give "data.bin.00010".
  std::string Piece(int n) const { return SetFolder() + "/data.bin.000" + std::to_string(n); }

  // Three pieces of 1 MiB with a manifest and an SFV file.
  void MakeSet() {
    testkit::WriteFile(Source(), testkit::RandomBytes(3 * kMiB, 7));
    // Several cases call this in the same test folder. An existing folder is no error here, and
    // the new split puts back the pieces that an earlier case damaged or removed.
    std::filesystem::create_directory(SetFolder());
    SplitSettings settings{Source(), SetFolder() + "/", kMiB, kMiB};
    settings.write_sfv = true;
    testkit::RecordingHost host;
    CancelFlag cancelled{false};
    ASSERT_TRUE(SplitFile(settings, host, cancelled).Succeeded());
  }

  void Verify(const std::string& piece) {
    Click(Tool("JoinPageButton"));
    Type(Edit("JoinSourceEdit"), Q(piece));
    Click(Button("VerifyButton"));
    ASSERT_TRUE(WaitForRun());
  }

  void Join(const std::string& piece) {
    Click(Tool("JoinPageButton"));
    Type(Edit("JoinSourceEdit"), Q(piece));
    // Made before its path is typed, since a folder that does not exist leaves the Join button
    // disabled.
    std::filesystem::create_directory(dir.File("joined"));
    Type(Edit("JoinTargetEdit"), Q(dir.File("joined")));
    ASSERT_TRUE(Button("JoinButton")->isEnabled());
    Click(Button("JoinButton"));
    ASSERT_TRUE(WaitForRun());
  }

  void Split(const std::string& target) {
    testkit::WriteFile(Source(), testkit::RandomBytes(3 * kMiB, 7));
    Click(Tool("SplitPageButton"));
    Type(Edit("SplitSourceEdit"), Q(Source()));
    // The edit counts in KB: 1024 KB is 1 MiB, so the 3 MiB source makes three pieces.
    Type(Edit("SplitEdit"), "1024");
    Type(Edit("SplitTargetEdit"), Q(target));
    ASSERT_TRUE(Button("SplitButton")->isEnabled());
    Click(Button("SplitButton"));
    ASSERT_TRUE(WaitForRun());
  }

  // "Free 2.0 MB on /tmp/x.", in English or German, from what the outcome says.
  QString FreeLine(bool german) const {
    // The amount depends on the disk, so it is taken from the outcome and not written in the
    // table. Call this only after the run has ended.
    const NextStep& step = form->LastOutcome().next_step;
    EXPECT_EQ(step.kind, NextStep::Kind::kFreeSpace);
    EXPECT_GT(step.bytes, 0);
    const QString bytes = Q(ByteAmountText(step.bytes, DecimalSeparator()));
    return german ? bytes + " auf " + Q(step.folder) + " freigeben." : "Free " + bytes + " on " + Q(step.folder) + ".";
  }

  QStringList BarLines() { return Find<MessageBar>("MessageBar")->Text().split('\n'); }

  // Held by the fixture so that the set outlives the lambda that makes it, while the loop still
  // checks the window.
  std::unique_ptr<testkit::RecoverySplit> recovery_split;
};

struct BarCase {
  const char* what;
  // Prepares and runs; false when the case cannot run here (no tmpfs).
  std::function<bool(FailureBarTest&, testkit::SmallTmpfs&)> run;
  // 0 for a case that uses no small disk.
  int64_t tmpfs_bytes;
  QStringList english;  // lines the bar holds; "free" stands for FreeLine
  QStringList german;
};

// The cases, each in both languages.
class FailureBarTableTest : public FailureBarTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FailureBarTableTest, TheBarNamesWhatIsWrongAndWhatToDoNext) {
  const bool german = GetParam();
  if (german) {
    ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
  }
  // clang-format off
  const BarCase cases[] = {
      {"a damaged piece",
       [](FailureBarTest& t, testkit::SmallTmpfs&) {
         t.MakeSet();
         std::string bytes = testkit::ReadFile(t.Piece(2));
         // Flipping the lowest bit changes the byte whatever its value (0x41 becomes 0x40) and
         // keeps the piece's length, so only its content is wrong.
         bytes[1000] = static_cast<char>(bytes[1000] ^ 1);
         testkit::WriteFile(t.Piece(2), bytes);
         t.Verify(t.Piece(1));
         return true;
       },
       0, {"data.bin.0002 damaged"}, {"data.bin.0002 beschädigt"}},
      {"a join of a damaged piece",
       [](FailureBarTest& t, testkit::SmallTmpfs&) {
         t.MakeSet();
         std::string bytes = testkit::ReadFile(t.Piece(3));
         bytes[5] = static_cast<char>(bytes[5] ^ 1);
         testkit::WriteFile(t.Piece(3), bytes);
         t.Join(t.Piece(1));
         return true;
       },
       0, {"data.bin.0003 damaged"}, {"data.bin.0003 beschädigt"}},
      {"a join with a piece missing",
       [](FailureBarTest& t, testkit::SmallTmpfs&) {
         t.MakeSet();
         std::filesystem::remove(t.Piece(2));
         t.Join(t.Piece(1));
         return true;
       },
       0, {"data.bin.0002 missing"}, {"data.bin.0002 fehlt"}},
      {"missing pieces",
       [](FailureBarTest& t, testkit::SmallTmpfs&) {
         t.MakeSet();
         std::filesystem::remove(t.Piece(2));
         std::filesystem::remove(t.Piece(3));
         t.Verify(t.Piece(1));
         return true;
       },
       0, {"data.bin.0002 to data.bin.0003 missing"}, {"data.bin.0002 bis data.bin.0003 fehlt"}},
      {"a missing piece that the recovery pieces rebuild",
       [](FailureBarTest& t, testkit::SmallTmpfs&) {
         // One recovery piece for the one piece removed below, which is enough to rebuild it.
         t.recovery_split = std::make_unique<testkit::RecoverySplit>(3 * kMiB, kMiB, 1);
         t.recovery_split->Remove(t.recovery_split->Piece(2));
         t.Verify(t.recovery_split->SetPath(t.recovery_split->Piece(1)));
         return true;
       },
       0, {"orig.bin.0002 missing", "Repair can rebuild them."},
       {"orig.bin.0002 fehlt", "Reparieren kann sie wiederherstellen."}},
      {"no room before the run",
       [](FailureBarTest& t, testkit::SmallTmpfs& stick) {
         if (!stick.Mounted()) return false;
         // 3 MiB of pieces cannot fit on a disk of 1 MiB.
         t.Split(stick.Path());
         return true;
       },
       kMiB, {"free"}, {"free"}},
      {"a disk that fills during the run",
       [](FailureBarTest& t, testkit::SmallTmpfs& stick) {
         if (!stick.Mounted()) return false;
         const std::string filler = stick.File("filler");
         // 8 MiB has room for the 3 MiB when the run starts; the hook takes that room away once
         // the second piece is written. It must be in place before Split, and it owns a copy of
         // the path because it stays installed after this lambda returns.
         InjectFileHook({FileOp::Write, 1, ".0002", [filler] { testkit::FillFileSystem(filler); }});
         t.Split(stick.Path());
         return true;
       },
       8 * kMiB, {"free"}, {"free"}},
  };
  // clang-format on
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new disk, so nothing written by one takes room from the next. Cases with 0
    // ignore theirs, and 4096 only gives it a size.
    testkit::SmallTmpfs stick(c.tmpfs_bytes > 0 ? c.tmpfs_bytes : 4096);
    if (!c.run(*this, stick)) {
      std::cout << "[ SKIPPED ] " << c.what << ": " << testkit::kNoTmpfsMessage << "\n";
      // Goes on with the next case, where GTEST_SKIP would end the whole test.
      continue;
    }
    ASSERT_FALSE(form->LastOutcome().Succeeded());
    const QStringList lines = BarLines();
    for (const QString& expected : german ? c.german : c.english) {
      const QString line = expected == "free" ? FreeLine(german) : expected;
      // Compares whole lines; the bar may hold others beside the expected ones.
      EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " not in:\n" << lines.join('\n').toStdString();
    }
    // Otherwise the hook on ".0002" would still be there for a case added after this one.
    ClearFileFaults();
  }
}

// The parameter is whether the window speaks German.
INSTANTIATE_TEST_SUITE_P(Languages, FailureBarTableTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "German" : "English"; });

}  // namespace
}  // namespace partiva::gui_test
