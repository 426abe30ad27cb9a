// The window by keyboard: Alt+1 to Alt+4 choose the pages, their buttons'
// tooltips say so, and every field, box and button of the Split and Join
// pages has a mnemonic of its own, in English and in German.
#include <QComboBox>
#include <QSpinBox>
#include <map>

#include "app_translation.h"
#include "focus_ring.h"
#include "main_form_fixture.h"

namespace partiva::gui_test {
namespace {

// The letter after the single "&" of a caption, lower case; none for "&&".
std::optional<QChar> Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return std::nullopt;
}

class KeyboardTest : public MainFormTest {
 protected:
  void TearDown() override {
    RemoveTranslation();
    MainFormTest::TearDown();
  }

  // The caption that names each control of the page: a button's own, a
  // field's label.
  std::map<QWidget*, QString> Captions(QWidget* page) {
    std::map<QWidget*, QString> captions;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->buddy()) captions[label->buddy()] = label->text();
    }
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) captions[button] = button->text();
    return captions;
  }

  void CheckMnemonics(const char* page_name, const char* language) {
    QWidget* page = Find<QWidget>(page_name);
    std::map<QWidget*, QString> captions = Captions(page);
    std::map<QChar, QString> taken;
    for (QWidget* control : page->findChildren<QWidget*>()) {
      const bool field = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                         qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QAbstractButton*>(control);
      // A spin box's own line edit is the spin box.
      if (!field || qobject_cast<QAbstractSpinBox*>(control->parentWidget())) continue;
      const std::string name = std::string(language) + " " + control->objectName().toStdString();
      std::optional<QChar> letter = Mnemonic(captions[control]);
      ASSERT_TRUE(letter) << name << ": " << captions[control].toStdString();
      // Alt+1 to Alt+4 are the pages'.
      EXPECT_FALSE(QString("1234").contains(*letter)) << name;
      EXPECT_FALSE(taken.count(*letter)) << name << " and " << taken[*letter].toStdString() << " share "
                                         << QString(*letter).toStdString();
      taken[*letter] = control->objectName();
    }
  }
};

TEST_F(KeyboardTest, EveryControlOfSplitAndJoinHasItsOwnMnemonic) {
  for (bool german : {false, true}) {
    if (german) {
      ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }
    CheckMnemonics("SplitPage", german ? "de" : "en");
    CheckMnemonics("JoinPage", german ? "de" : "en");
  }
}

TEST_F(KeyboardTest, AltAndADigitChoosesAPage) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  struct Case {
    Qt::Key key;
    const char* button;
    const char* page;
  };
  for (const Case& c :
       {Case{Qt::Key_2, "JoinPageButton", "JoinPage"}, Case{Qt::Key_3, "LogPageButton", "LogPage"},
        Case{Qt::Key_4, "ReadMeButton", "ReadMePage"}, Case{Qt::Key_1, "SplitPageButton", "SplitPage"}}) {
    QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
    EXPECT_EQ(Notebook()->currentWidget()->objectName(), c.page) << c.button;
    EXPECT_TRUE(Tool(c.button)->isChecked()) << c.button;
    EXPECT_TRUE(Tool(c.button)->toolTip().contains(QString("Alt+%1").arg(QChar(c.key)))) << c.button;
  }
  // The captions stay the design's.
  EXPECT_EQ(Tool("SplitPageButton")->text(), "Split");
  EXPECT_EQ(Tool("ReadMeButton")->text(), "Read Me");
}

// A mnemonic moves to its field; on the Split page Alt+S still splits.
TEST_F(KeyboardTest, AMnemonicReachesItsField) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Edit("SplitTargetEdit"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Edit("JoinTargetEdit"));
}

// In a dark palette whose highlight is close to its background, the focused
// control still stands out: a ring around it in a colour that contrasts.
TEST_F(KeyboardTest, FocusIsVisibleInADarkPalette) {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::WindowText, QColor(0xd0, 0xd0, 0xd0));
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Highlight, QColor(0x3a, 0x3f, 0x48));
  form->setPalette(dark);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  for (const char* name : {"SplitTargetEdit", "BrowseTargetButton", "SplitCombo"}) {
    QWidget* control = Find<QWidget>(name);
    control->setFocus(Qt::TabFocusReason);
    auto* ring = form->findChild<FocusRing*>("FocusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible()) << name;
    EXPECT_EQ(ring->parentWidget(), control->parentWidget()) << name;
    EXPECT_TRUE(ring->geometry().contains(control->geometry())) << name;
    EXPECT_GE(FocusRing::Contrast(FocusRing::RingColor(ring->palette()), dark.color(QPalette::Window)), 3.0) << name;
  }
}

}  // namespace
}  // namespace partiva::gui_test
