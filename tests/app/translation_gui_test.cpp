// The window in German: the embedded translation loads and the window's
// captions change with the language, and back.
#include "app_translation.h"
#include "main_form_fixture.h"

namespace partiva::gui_test {
namespace {

class TranslationTest : public MainFormTest {
 protected:
  void TearDown() override {
    RemoveTranslation();
    MainFormTest::TearDown();
  }

  static void DeliverLanguageChange() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }
};

TEST_F(TranslationTest, TheWindowSpeaksGermanAndBack) {
  ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
  DeliverLanguageChange();
  EXPECT_EQ(Tool("SplitPageButton")->text(), "Teilen");
  EXPECT_EQ(Tool("JoinPageButton")->text(), "Vereinen");
  EXPECT_EQ(Button("SplitButton")->text(), "&Teilen");
  EXPECT_EQ(Button("CancelButton")->text(), "&Abbrechen");
  EXPECT_EQ(Label("Label1")->text(), "Quelldatei");
  EXPECT_EQ(Label("Label14")->text(), "Keine geteilte Datei!");
  EXPECT_EQ(Label("RecoveryPiecesLabel")->text(), "&Wiederherstellungsteile");
  EXPECT_EQ(Label("RecoveryCountLabel")->text(), "keine");
  EXPECT_EQ(Edit("SplitSourceEdit")->accessibleName(), "Quelldatei");
  // The settings stay what they were.
  EXPECT_EQ(Edit("SplitSourceEdit")->text(), "");
  EXPECT_EQ(Edit("SplitBufSizeEdit")->text(), "100");

  RemoveTranslation();
  DeliverLanguageChange();
  EXPECT_EQ(Tool("SplitPageButton")->text(), "Split");
  EXPECT_EQ(Label("Label14")->text(), "Not a split file!");
  EXPECT_EQ(Label("RecoveryCountLabel")->text(), "none");
}

TEST_F(TranslationTest, ALanguageWithoutATranslationStaysEnglish) {
  EXPECT_FALSE(InstallTranslation(QLocale(QLocale::Japanese)));
  DeliverLanguageChange();
  EXPECT_EQ(Tool("SplitPageButton")->text(), "Split");
}

}  // namespace
}  // namespace partiva::gui_test
