// The window in German: the embedded translation loads and the window's
// captions change with the language, and back; no text the window shows
// outside the log stays English; the Read Me page in German.
#include <QCheckBox>
#include <QRegularExpression>
#include <QSpinBox>
#include <filesystem>
#include <map>

#include "app_translation.h"
#include "core_text.h"
#include "main_form_fixture.h"
#include "message_bar.h"
#include "run/run_outcome.h"
#include "testkit/split_folder.h"

namespace partiva::gui_test {
namespace {

class TranslationTest : public MainFormTest {
 protected:
  void TearDown() override {
    RemoveTranslation();
    MainFormTest::TearDown();
  }

  static void DeliverLanguageChange() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }

  void German() {
    ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
    DeliverLanguageChange();
  }

  // Every text of the window's controls that a user reads or hears, by
  // control and kind of text.
  std::map<std::pair<QObject*, int>, QString> WindowTexts() {
    std::map<std::pair<QObject*, int>, QString> texts;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      if (auto* label = qobject_cast<QLabel*>(widget)) texts[{widget, 0}] = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts[{widget, 0}] = button->text();
      if (auto* spin = qobject_cast<QSpinBox*>(widget)) texts[{widget, 0}] = spin->specialValueText();
      texts[{widget, 1}] = widget->toolTip();
      texts[{widget, 2}] = widget->accessibleName();
      texts[{widget, 3}] = widget->accessibleDescription();
    }
    return texts;
  }

  // What a run leaves outside the log: the bar's lines and the progress line.
  QStringList RunTexts() {
    QStringList lines = Find<MessageBar>("MessageBar")->Text().split('\n');
    lines << Find<QLabel>("ProgressText")->text();
    return lines;
  }

  // Words that read the same in both languages, or are names.
  static bool HasEnglishWords(const QString& text) {
    static const QRegularExpression word(R"([A-Za-z]{3,})");
    static const QStringList same = {"Partiva", "SFV",     "CRC",     "Bytes", "bin",   "doc",  "info",
                                     "tmp",     "partiva", "Version", "OK",    "Start", "Name", "PAR"};
    for (auto it = word.globalMatch(text); it.hasNext();) {
      if (!same.contains(it.next().captured())) return true;
    }
    return false;
  }

  // A verify of a set with a piece missing: the verdict, its count and the
  // progress line.
  QStringList VerifyWithAPieceMissing(const testkit::SplitFolder& set) {
    Click(Tool("JoinPageButton"));
    Type(Edit("JoinSourceEdit"), Q(set.Path("doc.bin.0001")));
    Click(Button("VerifyButton"));
    EXPECT_TRUE(WaitForRun());
    return RunTexts();
  }
};

TEST_F(TranslationTest, TheWindowSpeaksGermanAndBack) {
  ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
  DeliverLanguageChange();
  EXPECT_EQ(Tool("SplitPageButton")->text(), "Teilen");
  EXPECT_EQ(Tool("JoinPageButton")->text(), "Vereinen");
  EXPECT_EQ(Button("SplitButton")->text(), "&Teilen");
  EXPECT_EQ(Button("CancelButton")->text(), "&Abbrechen");
  EXPECT_EQ(Label("Label1")->text(), "&Quelldatei");
  EXPECT_EQ(Label("Label14")->text(), "Keine geteilte Datei!");
  EXPECT_EQ(Label("RecoveryPiecesLabel")->text(), "Wiede&rherstellungsteile");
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

// Compared with the English window, a text with words that reads the same
// in German is one the translation missed: the captions, tool tips and names
// of every control, the verdict in the bar and the progress line.
TEST_F(TranslationTest, NoWindowTextStaysEnglish) {
  testkit::SplitFolder set;
  set.Manifest();
  std::filesystem::remove(set.Path("doc.bin.0002"));
  QStringList english_run = VerifyWithAPieceMissing(set);
  ASSERT_TRUE(english_run.first().contains("FAILED")) << english_run.join('|').toStdString();
  auto english = WindowTexts();

  German();
  QStringList german_run = VerifyWithAPieceMissing(set);
  auto german = WindowTexts();

  QStringList untranslated;
  for (const auto& [key, text] : german) {
    if (english[key] == text && HasEnglishWords(text)) untranslated << key.first->objectName() + ": " + text;
  }
  ASSERT_EQ(english_run.size(), german_run.size()) << german_run.join('|').toStdString();
  for (qsizetype i = 0; i < german_run.size(); ++i) {
    if (english_run[i] == german_run[i] && HasEnglishWords(german_run[i])) untranslated << german_run[i];
  }
  EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join('\n').toStdString();
  EXPECT_EQ(german_run.first(), "Prüfung FEHLGESCHLAGEN");
  EXPECT_TRUE(german_run.last().contains(" von ")) << (german_run.last()).toStdString();
}

// Every phase a run can name on the progress line, or stop in, is shown in
// German: a phase added to a run needs its words here too.
TEST_F(TranslationTest, EveryPhaseAndWhereARunStoppedInItIsTranslated) {
  German();
  for (int n = 0; n <= static_cast<int>(RunPhase::kNaming); ++n) {
    const auto phase = static_cast<RunPhase>(n);
    const QString name = Q(std::string(PhaseName(phase)));
    EXPECT_NE(CoreText(name), name) << name.toStdString();
    RunOutcome outcome;
    outcome.stop = StopReason::kCancelled;
    outcome.phase = phase;
    outcome.phase_done = 1024;
    outcome.phase_total = 2048;
    const QString stopped = CoreText(WhereItStoppedText(outcome));
    EXPECT_FALSE(stopped.contains("Cancelled") || stopped.contains(name.mid(1)) || stopped.contains(" of "))
        << stopped.toStdString();
  }
}

// The line beside a disabled button, in German, each reason whole: none is
// taken apart by the engine's forms ("%1 to %2").
TEST_F(TranslationTest, TheReasonsForADisabledButtonAreTranslatedWhole) {
  German();
  EXPECT_EQ(CoreText(QString("a custom size is a whole number of KB from 1 to 2,147,483,647")),
            "eine eigene Größe ist eine ganze Zahl KB von 1 bis 2.147.483.647");
  EXPECT_EQ(CoreText(QString("the output folder does not exist")), "der Ausgabeordner existiert nicht");
  EXPECT_EQ(CoreText(QString("more than 9,999 pieces")), "mehr als 9.999 Teile");
  Type(Edit("SplitEdit"), "0");
  EXPECT_EQ(Label("SplitDisabledLabel")->text(), "eine eigene Größe ist eine ganze Zahl KB von 1 bis 2.147.483.647");
}

// The naming's count of names on the progress line, in German.
TEST_F(TranslationTest, TheNamesLeftAreTranslated) {
  German();
  EXPECT_EQ(CoreText(QString("Naming the outputs: 3 of 12 names left")), "Benennen der Ausgaben: noch 3 von 12 Namen");
}

// The Join page's line on the set, each of its parts.
TEST_F(TranslationTest, TheJoinPagesStateLineIsTranslated) {
  testkit::SplitFolder set;
  set.Manifest();
  std::filesystem::remove(set.Path("doc.bin.0002"));
  testkit::WriteFile(set.Path("doc.bin.par2"), "named, not read");
  German();
  Click(Tool("JoinPageButton"));
  Type(Edit("JoinSourceEdit"), Q(set.Path("doc.bin.0001")));
  EXPECT_EQ(Label("JoinSetStateLabel")->text(), "doc.bin.0002 fehlt; PAR2-Dateien neben dem Satz");
}

TEST_F(TranslationTest, TheReadMePageIsInTheWindowsLanguageWhereThereIsOne) {
  testkit::WriteFile(dir.File("readme.txt"), "English");
  German();
  Click(Tool("ReadMeButton"));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "English");  // none in German: the English one
  testkit::WriteFile(dir.File("readme.de.txt"), "Deutsch");
  Click(Tool("ReadMeButton"));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "Deutsch");
  RemoveTranslation();
  DeliverLanguageChange();
  Click(Tool("ReadMeButton"));
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "English");
}

}  // namespace
}  // namespace partiva::gui_test
