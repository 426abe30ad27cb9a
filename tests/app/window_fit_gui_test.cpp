// The window in the desktop's face, on whatever screen the platform gives
// (CTest runs these tests again at 1.5x and 2x on a 1024 x 600 screen): no
// caption cut off, in English or German, every control on the screen or
// reachable by scrolling its page, and a larger face growing the controls.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <cstdio>

#include "app_translation.h"
#include "main_form_fixture.h"

namespace partiva::gui_test {
namespace {

class WindowFitTest : public MainFormTest {
 protected:
  void TearDown() override {
    RemoveTranslation();
    MainFormTest::TearDown();
  }

  static void Speak(bool german) {
    if (german) {
      ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
    } else {
      RemoveTranslation();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  }

  // Long values in the labels that show them.
  void FillTheLabels() {
    Label("Label3")->setText("1,023.9 MB");
    Label("Label8")->setText("9999");
  }

  // Both pages with a disabled button and the line that says why: the
  // longest reason on the Split page, a missing folder on the Join page.
  void DisableBothButtons() {
    for (const char* name : {"reason.bin.0001", "reason.bin.0002"}) {
      std::FILE* file = std::fopen(dir.File(name).c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fputs("piece", file);
      std::fclose(file);
    }
    Click(Tool("SplitPageButton"));
    Type(Edit("SplitEdit"), "0");
    Click(Tool("JoinPageButton"));
    Type(Edit("JoinSourceEdit"), Q(dir.File("reason.bin.0001")));
    Type(Edit("JoinTargetEdit"), Q(dir.File("missing")));
    ASSERT_FALSE(Button("SplitButton")->isEnabled());
    ASSERT_FALSE(Button("JoinButton")->isEnabled());
  }

  // Whether the label shows all of its text: as tall as its lines need at
  // its width, and inside its page, whose scroll area brings any part of
  // the page into view (or inside the window, off the pages).
  static bool Whole(QWidget* window, QLabel* label) {
    const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    if (label->height() < needed) return false;
    for (QWidget* w = label->parentWidget(); w && w != window; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        QWidget* page = area->widget();
        return page->rect().contains(QRect(label->mapTo(page, QPoint(0, 0)), label->size()));
      }
    }
    return window->rect().contains(QRect(label->mapTo(window, QPoint(0, 0)), label->size()));
  }

  // Whether the control can be seen: inside the window, or inside its
  // page's scroll area, which brings it into view.
  static bool Reachable(QWidget* window, QWidget* control) {
    for (QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
        return window->rect().contains(view);
      }
    }
    return window->rect().contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size()));
  }

  // Each page in turn: the window inside the screen, every caption whole,
  // every control reachable; at the window's least size, unless the window
  // is left as it is.
  void CheckEveryPage(const char* language, bool at_least_size = true) {
    QRect area = form->screen()->availableGeometry();
    if (at_least_size) form->resize(form->minimumSizeHint());
    QTest::qWait(20);
    EXPECT_LE(form->width(), area.width()) << language;
    EXPECT_LE(form->height(), area.height()) << language;
    for (const char* button : {"SplitPageButton", "JoinPageButton", "LogPageButton"}) {
      Click(Tool(button));
      QApplication::processEvents();
      QWidget* page = Notebook()->currentWidget();
      for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!control->isVisible()) continue;
        const std::string name = std::string(language) + " " + control->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(control)) {
          if (!label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << name;
            EXPECT_GE(label->height(), label->sizeHint().height()) << name;
          }
          if (!label->text().isEmpty()) {
            EXPECT_TRUE(Whole(form.get(), label)) << name;
          }
        }
        if (qobject_cast<QAbstractButton*>(control)) {
          EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name;
        }
        if (control->focusPolicy() != Qt::NoFocus) {
          EXPECT_TRUE(Reachable(form.get(), control)) << name;
        }
      }
    }
    for (QToolButton* tool : form->findChildren<QToolButton*>()) {
      if (tool->objectName().endsWith("Button") && tool->parentWidget()->objectName() == "Panel5") {
        EXPECT_TRUE(Reachable(form.get(), tool)) << language << tool->objectName().toStdString();
        EXPECT_GE(tool->width(), tool->sizeHint().width()) << language << tool->objectName().toStdString();
      }
    }
  }
};

TEST_F(WindowFitTest, NothingIsCutOffOrOutOfReachInEnglishOrGerman) {
  for (bool german : {false, true}) {
    Speak(german);
    FillTheLabels();
    CheckEveryPage(german ? "de" : "en");
  }
}

// The line beside a disabled button is part of its page: at the window's
// least size it lies inside the page, never below its edge.
TEST_F(WindowFitTest, TheReasonBesideADisabledButtonIsNeverCutOff) {
  // The line appears in a window already at its least size: the page makes
  // room for it there.
  form->resize(form->minimumSizeHint());
  QTest::qWait(20);
  DisableBothButtons();
  CheckEveryPage("en, disabled in place", false);
  for (bool german : {false, true}) {
    Speak(german);
    ASSERT_FALSE(Label("SplitDisabledLabel")->isHidden());
    ASSERT_FALSE(Label("JoinDisabledLabel")->isHidden());
    CheckEveryPage(german ? "de, disabled" : "en, disabled");
  }
}

// A page larger than the screen's room scrolls instead of pushing its
// buttons off the screen.
TEST_F(WindowFitTest, APageTallerThanTheScreenScrolls) {
  auto* area = Find<QScrollArea>("SplitPageContentScroll");
  QSize page = area->widget()->minimumSizeHint();
  QSize room = form->screen()->availableGeometry().size();
  form->resize(form->minimumSizeHint());
  QTest::qWait(20);
  if (page.height() + Tool("SplitPageButton")->height() > room.height()) {
    EXPECT_LT(area->viewport()->height(), page.height());
    area->ensureWidgetVisible(Button("SplitButton"));
    EXPECT_TRUE(area->viewport()->rect().contains(
        QRect(Button("SplitButton")->mapTo(area->viewport(), QPoint(0, 0)), Button("SplitButton")->size())));
  } else {
    EXPECT_GE(area->viewport()->height(), page.height());
  }
}

// With the desktop's face at 16 points the controls grow with it, and still
// nothing is cut off.
TEST_F(WindowFitTest, ASixteenPointFaceGrowsTheControls) {
  const int edit_height = Edit("SplitSourceEdit")->sizeHint().height();
  const int button_height = Button("SplitButton")->sizeHint().height();
  const int tool_height = Tool("SplitPageButton")->sizeHint().height();
  const QFont desktop = QApplication::font();
  QFont large = desktop;
  large.setPointSize(16);
  QApplication::setFont(large);
  form->close();
  form.reset();
  OpenForm();
  EXPECT_GT(Edit("SplitSourceEdit")->sizeHint().height(), edit_height);
  EXPECT_GT(Button("SplitButton")->sizeHint().height(), button_height);
  EXPECT_GT(Tool("SplitPageButton")->sizeHint().height(), tool_height);
  for (bool german : {false, true}) {
    Speak(german);
    CheckEveryPage(german ? "de 16pt" : "en 16pt");
  }
  QApplication::setFont(desktop);
}

}  // namespace
}  // namespace partiva::gui_test
