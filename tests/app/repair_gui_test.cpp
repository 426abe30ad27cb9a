// The Repair button: shown after a verify that found the set repairable, and
// it repairs the set on the worker thread.
#include "main_form_fixture.h"
#include "message_bar.h"
#include "support/file_faults.h"
#include "testkit/recovery_split.h"

namespace partiva::gui_test {
namespace {

using testkit::RecoverySplit;

class RepairTest : public MainFormTest {
 protected:
  bool LogHas(const QString& message) {
    for (const QString& line : LogLines()) {
      if (line.endsWith(": " + message)) return true;
    }
    return false;
  }
  bool RepairShown() { return !Button("RepairButton")->isHidden() && Button("RepairButton")->isEnabled(); }
};

TEST_F(RepairTest, AVerifyThatFindsTheSetRepairableOffersRepairAndItRepairs) {
  RecoverySplit split(3 * 1024 * 1024, 1024 * 1024, 1);
  EXPECT_FALSE(RepairShown());
  split.Remove(split.Piece(2));
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
  Click(Button("VerifyButton"));
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogHas("1 missing, repairable"));  // a missing piece is not a damaged one
  ASSERT_TRUE(RepairShown());
  // What a mouse pointed at the button reaches: the button, not a label over it.
  QPushButton* repair = Button("RepairButton");
  EXPECT_EQ(repair->parentWidget()->childAt(repair->geometry().center()), repair);

  Click(Button("RepairButton"));
  EXPECT_FALSE(RepairShown());
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(LogLines().contains("Mode: Repair"));
  EXPECT_TRUE(LogHas("Set repaired: 1 piece rebuilt and read back from the disk."))
      << LogLines().join('\n').toStdString();
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  EXPECT_EQ(testkit::ZlibCrc(testkit::ReadFile(split.SetPath(split.Piece(2)))),
            testkit::ZlibCrc(split.data.substr(1024 * 1024, 1024 * 1024)));
  EXPECT_FALSE(RepairShown());

  // A verify of the whole set offers nothing.
  Click(Tool("JoinPageButton"));
  Click(Button("VerifyButton"));
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  EXPECT_FALSE(RepairShown());
}

// The bar that says the set failed says too that it can be repaired, and
// offers Repair where the user reads it.
TEST_F(RepairTest, TheBarOfARepairableSetOffersRepair) {
  RecoverySplit split(3 * 1024 * 1024, 1024 * 1024, 1);
  split.Remove(split.Piece(2));
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
  Click(Button("VerifyButton"));
  ASSERT_TRUE(WaitForRun());
  auto* bar = Find<MessageBar>("MessageBar");
  EXPECT_TRUE(bar->Text().contains("can rebuild")) << (bar->Text()).toStdString();
  auto* repair = bar->findChild<QPushButton*>("MessageBarAction");
  ASSERT_TRUE(repair->isVisible());
  EXPECT_EQ(repair->text(), "Repair");
  Click(repair);
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(form->LastOutcome().Succeeded());
  EXPECT_TRUE(LogLines().contains("Mode: Repair"));
  EXPECT_EQ(bar->CurrentKind(), MessageBar::Kind::Success);
}

// A set without recovery pieces that its PAR2 files can rebuild is offered
// Repair too, and the Repair button rebuilds it from them.
TEST_F(RepairTest, ASetItsPar2FilesCanRebuildOffersRepairAndItRepairs) {
  RecoverySplit split(3 * 1024 * 1024, 1024 * 1024, 0, 11, 40);
  split.Damage(split.Piece(3), 1000);
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
  Click(Button("VerifyButton"));
  ASSERT_TRUE(WaitForRun());
  auto* bar = Find<MessageBar>("MessageBar");
  EXPECT_TRUE(bar->Text().contains("can rebuild")) << (bar->Text()).toStdString();
  EXPECT_TRUE(LogLines().join('\n').contains("run: partiva-cli repair -- '")) << LogLines().join('\n').toStdString();
  ASSERT_TRUE(RepairShown());
  auto* repair = bar->findChild<QPushButton*>("MessageBarAction");
  ASSERT_TRUE(repair->isVisible());
  Click(repair);
  ASSERT_TRUE(WaitForRun());
  EXPECT_TRUE(form->LastOutcome().Succeeded()) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(LogHas("Set repaired: 1 piece rebuilt from the PAR2 files and read back from the disk."));
  EXPECT_EQ(testkit::ReadFile(split.SetPath(split.Piece(3))), split.data.substr(2 * 1024 * 1024, 1024 * 1024));
  EXPECT_FALSE(RepairShown());
}

// The message bar takes a failed repair's verdict and error from the run's
// outcome, not from the log's wording.
TEST_F(RepairTest, AFailedRepairShowsItsVerdictAndError) {
  RecoverySplit split(3 * 1024 * 1024, 1024 * 1024, 1);
  split.Remove(split.Piece(2));
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(split.SetPath(split.Piece(1))));
  Click(Button("VerifyButton"));
  ASSERT_TRUE(WaitForRun());
  auto* bar = Find<MessageBar>("MessageBar");
  auto* repair = bar->findChild<QPushButton*>("MessageBarAction");
  ASSERT_TRUE(repair->isVisible());
  InjectFileFault({FileOp::Write, 1, "orig.bin.0002", 5, 0});
  Click(repair);
  ASSERT_TRUE(WaitForRun());
  ClearFileFaults();
  const RunOutcome& outcome = form->LastOutcome();
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(bar->CurrentKind(), MessageBar::Kind::Failure);
  EXPECT_EQ(bar->Text(), "Repair FAILED\nSet NOT repaired: nothing was changed.\nERROR: " + Q(*outcome.error));
}

}  // namespace
}  // namespace partiva::gui_test
