// The Split page's PAR2 box: 0 (off) at every start and never saved, the
// recovery data beside it, and its share in the split's settings.
#include <QFileInfo>
#include <QSpinBox>

#include "main_form_fixture.h"
#include "split/split_page.h"
#include "split/split_run.h"

namespace partiva::gui_test {
namespace {

using testkit::WriteFile;

class Par2ShareTest : public MainFormTest {
 protected:
  QSpinBox* Spin() { return Find<QSpinBox>("Par2ShareSpin"); }
  QString AmountText() { return Label("Par2AmountLabel")->text(); }
};

TEST_F(Par2ShareTest, StartsOffEvenWhenTheLastSessionAskedForSome) {
  EXPECT_EQ(Spin()->value(), 0);
  EXPECT_EQ(Spin()->minimum(), 0);
  EXPECT_EQ(Spin()->maximum(), 100);
  EXPECT_EQ(AmountText(), "none");
  EXPECT_EQ(Label("Par2ShareLabel")->buddy(), Spin());
  Type(Spin(), "25");
  ASSERT_EQ(Spin()->value(), 25);

  form->close();
  form.reset();
  OpenForm();  // over the same settings file
  EXPECT_EQ(Spin()->value(), 0);
  EXPECT_EQ(AmountText(), "none");
}

// Beside the box, the recovery data the split would write: it follows the
// share, the source and the piece size.
TEST_F(Par2ShareTest, TheAmountFollowsTheShareTheSourceAndThePieceSize) {
  const std::string source = dir.File("data.bin");
  WriteFile(source, std::string(3000 * 1024, 'p'));
  Type(Edit("SplitSourceEdit"), Q(source));
  Type(Edit("SplitEdit"), "1000");  // three pieces
  EXPECT_EQ(AmountText(), "none");
  Type(Spin(), "10");
  const int64_t ten = SplitPar2RecoveryBytes(3000 * 1024, 1000 * 1024, 10);
  ASSERT_GE(ten, 300 * 1024);
  EXPECT_EQ(AmountText(), Localised(Q("= " + SplitSizeLabel(ten, '.'))));
  Type(Spin(), "100");
  EXPECT_EQ(AmountText(),
            Localised(Q("= " + SplitSizeLabel(SplitPar2RecoveryBytes(3000 * 1024, 1000 * 1024, 100), '.'))));
  Type(Edit("SplitEdit"), "0");  // no piece size: no split, no PAR2 files
  EXPECT_EQ(AmountText(), "none");
  Type(Edit("SplitEdit"), "1000");
  Type(Spin(), "0");
  EXPECT_EQ(AmountText(), "none");
}

// The split gets the share in its settings and writes the PAR2 files with
// its pieces; the box then stays as the user left it.
TEST_F(Par2ShareTest, TheShareReachesTheSplitWhichWritesThePar2Files) {
  std::optional<int32_t> percent;
  form->SetSplitRun([&](const SplitSettings& settings, RunHost& host, CancelFlag& cancelled) {
    percent = settings.par2_percent;
    return SplitFile(settings, host, cancelled);
  });
  const std::string source = dir.File("data.bin");
  WriteFile(source, testkit::RandomBytes(50000, 3));
  Type(Edit("SplitSourceEdit"), Q(source));
  Type(Edit("SplitEdit"), "20");
  Type(Edit("SplitTargetEdit"), Q(dir.Path()));
  Type(Spin(), "5");
  Click(Button("SplitButton"));
  ASSERT_TRUE(WaitForRun());
  EXPECT_EQ(percent, 5);
  EXPECT_TRUE(form->LastOutcome().Succeeded()) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(QFileInfo::exists(Q(source + ".par2")));
  EXPECT_TRUE(QFileInfo::exists(Q(source + ".vol00+01.par2")));
  EXPECT_EQ(Spin()->value(), 5);
}

}  // namespace
}  // namespace partiva::gui_test
