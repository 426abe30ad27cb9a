// The Split page's "Recovery pieces" box: 0 at every start, the count of
// recovery pieces beside it, and its value in the split's settings.
#include <QFileInfo>
#include <QSpinBox>
#include <QThread>
#include <atomic>
#include <optional>

#include "main_form_fixture.h"
#include "split/split_run.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

class RecoveryPiecesTest : public MainFormTest {
 protected:
  QSpinBox* Spin() { return Find<QSpinBox>("RecoveryPiecesSpin"); }
  QString CountText() { return Label("RecoveryCountLabel")->text(); }
};

TEST_F(RecoveryPiecesTest, StartsAtNoneEvenWhenTheLastSessionAskedForSome) {
  EXPECT_EQ(Spin()->value(), 0);
  EXPECT_EQ(Spin()->minimum(), 0);
  EXPECT_EQ(Spin()->maximum(), 99);
  EXPECT_EQ(CountText(), "none");
  Type(Spin(), "7");
  ASSERT_EQ(Spin()->value(), 7);

  form->close();
  form.reset();
  OpenForm();  // over the same settings file
  EXPECT_EQ(Spin()->value(), 0);
  EXPECT_EQ(CountText(), "none");
}

// Groups hold at most 255 data and recovery pieces together, so the count
// follows the number asked for, the source and the piece size.
TEST_F(RecoveryPiecesTest, TheCountFollowsTheNumberTheSourceAndThePieceSize) {
  const std::string source = dir.File("data.bin");
  WriteFile(source, std::string(300 * 1024, 'r'));
  Type(Edit("SplitSourceEdit"), Q(source));
  Type(Edit("SplitEdit"), "1");  // 300 pieces
  EXPECT_EQ(CountText(), "none");

  Type(Spin(), "2");  // groups of 253 data pieces: two groups
  EXPECT_EQ(CountText(), "= 4 pieces");
  Type(Edit("SplitEdit"), "100");  // 3 pieces, one group
  EXPECT_EQ(CountText(), "= 2 pieces");
  Type(Spin(), "1");
  EXPECT_EQ(CountText(), "= 1 piece");
  Combo()->setFocus();
  QTest::keyClick(Combo(), Qt::Key_End);  // "1 KB": 300 pieces in groups of 254
  ASSERT_EQ(Combo()->currentText(), "1 KB");
  EXPECT_EQ(CountText(), "= 2 pieces");
  Type(Edit("SplitEdit"), "0");  // no piece size
  EXPECT_EQ(CountText(), "none");
  Type(Edit("SplitEdit"), "100");
  Type(Edit("SplitSourceEdit"), Q(dir.File("missing")));  // the proposal for no file is no piece size
  EXPECT_EQ(CountText(), "none");
  Type(Edit("SplitSourceEdit"), Q(source));
  Type(Spin(), "0");
  EXPECT_EQ(CountText(), "none");
}

// The split gets the number in its settings; the box waits while a run is in
// progress, like the Split button.
TEST_F(RecoveryPiecesTest, TheNumberReachesTheSplitAndWaitsDuringTheRun) {
  std::atomic<bool> release{false};
  std::optional<int32_t> recovery_pieces;
  form->SetSplitRun([&](const SplitSettings& settings, RunHost& host, CancelFlag& cancelled) {
    recovery_pieces = settings.recovery_pieces;
    while (!release) QThread::yieldCurrentThread();
    return SplitFile(settings, host, cancelled);
  });
  const std::string source = dir.File("data.bin");
  WriteFile(source, std::string(5000, 'r'));
  Type(Edit("SplitSourceEdit"), Q(source));
  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  Type(Spin(), "3");
  ASSERT_EQ(CountText(), "= 3 pieces");
  Click(Button("SplitButton"));
  EXPECT_TRUE(form->RunInProgress());
  Spin()->setValue(5);  // the run took its settings when it started
  release = true;
  ASSERT_TRUE(WaitForRun());
  EXPECT_EQ(recovery_pieces, 3);
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  // As many as the page said, and no more.
  EXPECT_TRUE(QFileInfo::exists(Q(source + ".rec03")));
  EXPECT_FALSE(QFileInfo::exists(Q(source + ".rec04")));
  EXPECT_EQ(Spin()->value(), 5);
}

}  // namespace
}  // namespace partiva::gui_test
