// The About box through its real widgets: layout, version read from this
// executable, OK and the link acting on the press, hover colours, the hand
// cursor and its restoring, and the keys that close the box.
#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>

#include "AboutFormUnit.h"
#include "app/main_form_fixture.h"
#include "program_icon.h"
#include "url_opener.h"

namespace partiva::gui_test {
namespace {

// Drives an open TAboutBox with made-up mouse, key, enter and leave events and compares what its
// widgets then show. SetUp puts a recorder in place of the URL opener, so a press on the link
// lands in opened; TearDown puts the former opener back. Widgets are found by object name through
// In, which searches whatever box points at, so a test that replaces the box must update that
// pointer. TearDown deletes box, and null is fine there.
class AboutBoxTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The recorder captures this, so it must not stay installed once the fixture is gone; the
    // opener returned here is kept for TearDown.
    previous_opener_ = SetUrlOpener([this](const QString& url) {
      opened.push_back(url);
      return true;
    });
    box = new TAboutBox(form.get());
    // open() shows the dialog and returns at once, where exec() would block in its own event loop
    // before the test could act.
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  }

  void TearDown() override {
    // The box is a child of form, which would delete it as well, so it has to go before the base
    // class tears down.
    delete box;
    SetUrlOpener(previous_opener_);
    MainFormTest::TearDown();
  }

  template <class Widget>
  Widget* In(const char* name) {
    // A missing name fails the test here but still returns null, since ASSERT can't be used in a
    // function that returns a value.
    Widget* widget = box->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  static void Enter(QWidget* widget) {
    // The event is sent straight to the widget, so it doesn't depend on where the real pointer is.
    // The point (2, 2) is in the widget's own coordinates.
    QEnterEvent enter(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
  }
  static void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
  static bool HandCursorShown() {
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::PointingHandCursor;
  }
  static QColor TextColor(QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

  TAboutBox* box = nullptr;
  std::vector<QString> opened;

 private:
  UrlOpener previous_opener_;
};

TEST_F(AboutBoxTest, ControlsSitWhereTheDesignPutsThem) {
  EXPECT_EQ(box->windowTitle(), "About");
  EXPECT_TRUE(box->isModal());
  EXPECT_EQ(box->size(), QSize(298, 213));
  EXPECT_EQ(box->minimumSize(), box->maximumSize());
  Qt::WindowFlags flags = box->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
  EXPECT_EQ(box->palette().color(QPalette::Window), QColor(225, 225, 225));
  EXPECT_EQ(box->font().family(), "Verdana");
  EXPECT_EQ(box->font().pixelSize(), 11);

  QFrame* panel = In<QFrame>("Panel1");
  struct Case {
    const char* name;
    QWidget* parent;
    QRect design;  // labels may grow to fit a stand-in face, never shrink or move
    bool grows;
  };
  // Positions are relative to the parent, so the icon at (8, 8) in a panel at (9, 8) lies at (17,
  // 16) in the box.
  for (Case c : {Case{"Panel1", box, {9, 8, 281, 161}, false}, Case{"ProgramIcon", panel, {8, 8, 50, 50}, false},
                 Case{"ProductName", panel, {104, 24, 76, 27}, true}, Case{"Version", panel, {104, 56, 43, 13}, true},
                 Case{"Copyright", panel, {8, 80, 207, 26}, true}, Case{"UrlLabel", panel, {8, 130, 265, 17}, false},
                 Case{"OkButton", box, {99, 178, 100, 25}, false}}) {
    QWidget* widget = In<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), c.parent) << c.name;
    EXPECT_EQ(widget->pos(), c.design.topLeft()) << c.name;
    if (c.grows) {
      EXPECT_GE(widget->width(), c.design.width()) << c.name;
      EXPECT_GE(widget->height(), c.design.height()) << c.name;
    } else {
      EXPECT_EQ(widget->size(), c.design.size()) << c.name;
    }
  }
  EXPECT_EQ(In<QWidget>("Copyright")->width(), 207);  // it wraps instead

  QLabel* product = In<QLabel>("ProductName");
  EXPECT_EQ(product->text(), "Partiva");
  EXPECT_EQ(product->font().family(), "Ravie");
  EXPECT_EQ(product->font().pixelSize(), 24);
  EXPECT_EQ(TextColor(product), QColor(0, 0, 255));
  EXPECT_EQ(In<QLabel>("ProgramIcon")->pixmap().toImage(), PartivaPicture(32, box->devicePixelRatioF()).toImage());
  EXPECT_EQ(box->windowIcon().pixmap(QSize(32, 32)).toImage(), PartivaIcon().pixmap(QSize(32, 32)).toImage());
  EXPECT_TRUE(In<QLabel>("Copyright")->text().startsWith(PARTIVA_COPYRIGHT));
  EXPECT_TRUE(In<QLabel>("Copyright")->wordWrap());

  auto* link = In<TUrlLabel>("UrlLabel");
  EXPECT_EQ(link->text(), WebSiteAddress);
  EXPECT_EQ(link->Url, WebSiteAddress);
  EXPECT_EQ(link->alignment(), Qt::AlignCenter);
  EXPECT_EQ(link->font().family(), "Verdana");
  EXPECT_EQ(link->font().pointSize(), 10);
  EXPECT_TRUE(link->font().bold() && link->font().underline());
  EXPECT_EQ(TextColor(link), QColor(0, 0, 128));

  auto* ok = In<TUrlButton>("OkButton");
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->Url.isEmpty());
  EXPECT_EQ(ok->NormalColor, QColor(225, 225, 225));
  EXPECT_EQ(ok->BackgroundColor(), QColor(225, 225, 225));
}

TEST_F(AboutBoxTest, TextStaysDarkOnItsLightFaceInADarkTheme) {
  QPalette previous = QApplication::palette();
  QPalette dark = previous;
  dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  // The palette is set for the whole application, so it has to be in place before dark_box is
  // built and put back after it is destroyed, or later tests would run dark.
  QApplication::setPalette(dark);
  {
    TAboutBox dark_box(form.get());
    for (const char* name : {"Version", "Copyright"}) {
      EXPECT_EQ(TextColor(dark_box.findChild<QLabel*>(name)), QColor(Qt::black)) << name;
    }
    // The OK button's hover colour is the window background of the box's own
    // light face, under its black caption.
    EXPECT_EQ(dark_box.findChild<TUrlButton*>("OkButton")->HoverColor, QColor(Qt::white));
  }
  QApplication::setPalette(previous);
}

TEST_F(AboutBoxTest, ShowsTheVersionOfTheRunningExecutable) {
  EXPECT_EQ(In<QLabel>("Version")->text(), "Version " PARTIVA_VERSION);
}

TEST_F(AboutBoxTest, OkClosesOnThePressWithTheOkResult) {
  auto* ok = In<TUrlButton>("OkButton");
  int clicks = 0;
  // A plain Qt button emits clicked on the release. Here the press has already closed the box, so
  // the release that follows must not add a click.
  QObject::connect(ok, &QAbstractButton::clicked, [&] { ++clicks; });
  QTest::mousePress(ok, Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->result(), QDialog::Accepted);
  QTest::mouseRelease(ok, Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(opened.empty());
}

TEST_F(AboutBoxTest, TheRightButtonOnOkDoesNothing) {
  QTest::mousePress(In<TUrlButton>("OkButton"), Qt::RightButton);
  EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, TheCloseBoxClosesWithTheCancelResult) {
  box->close();
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->result(), QDialog::Rejected);
}

// A keyboard user can close the box: OK has the focus, Enter and Space press
// it, Escape closes as the close box does.
TEST_F(AboutBoxTest, TheKeyboardClosesTheBox) {
  struct Case {
    Qt::Key key;
    QDialog::DialogCode result;
  };
  for (Case c : {Case{Qt::Key_Escape, QDialog::Rejected}, Case{Qt::Key_Return, QDialog::Accepted},
                 Case{Qt::Key_Enter, QDialog::Accepted}, Case{Qt::Key_Space, QDialog::Accepted}}) {
    // Each key closes the box, so each case starts with a new one; box is updated because In and
    // TearDown use it.
    delete box;
    box = new TAboutBox(form.get());
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // Without an active window there is no focus widget, and keyClick below would get a null
    // pointer.
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    EXPECT_EQ(QApplication::focusWidget(), In<TUrlButton>("OkButton")) << c.key;
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_FALSE(box->isVisible()) << c.key;
    EXPECT_EQ(box->result(), c.result) << c.key;
  }
}

TEST_F(AboutBoxTest, TheLinkOpensTheWebSiteOnThePressAndTheBoxStaysOpen) {
  QTest::mousePress(In<TUrlLabel>("UrlLabel"), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{WebSiteAddress});
  QTest::mouseRelease(In<TUrlLabel>("UrlLabel"), Qt::LeftButton);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(box->isVisible());
}

TEST_F(AboutBoxTest, AClickHandlerTakesThePlaceOfTheAddress) {
  auto* link = In<TUrlLabel>("UrlLabel");
  QObject* sender = nullptr;
  // The handler holds a reference to the local sender, so the link must not be pressed after this
  // test body ends.
  link->OnUrlClick = [&](QObject* s) { sender = s; };
  QTest::mousePress(link, Qt::LeftButton);
  EXPECT_EQ(sender, link);
  EXPECT_TRUE(opened.empty());
}

TEST_F(AboutBoxTest, HoverColoursAndTheHandCursor) {
  auto* link = In<TUrlLabel>("UrlLabel");
  Enter(link);
  EXPECT_EQ(TextColor(link), QColor(0, 0, 255));
  EXPECT_TRUE(HandCursorShown());
  Leave(link);
  EXPECT_EQ(TextColor(link), QColor(0, 0, 128));
  // Null means the whole stack of override cursors is empty, so a hand pushed twice on entry and
  // popped once would be caught.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  auto* ok = In<TUrlButton>("OkButton");
  Enter(ok);
  EXPECT_EQ(ok->BackgroundColor(), ok->HoverColor);
  EXPECT_EQ(ok->HoverColor, ok->palette().color(QPalette::Base));
  // Halfway across and 3 pixels down is inside the frame and clear of the caption, so it shows the
  // plain face. This checks what is painted, not just what BackgroundColor() reports.
  EXPECT_EQ(ok->grab().toImage().pixelColor(ok->width() / 2, 3), ok->HoverColor);
  EXPECT_TRUE(HandCursorShown());
  Leave(ok);
  EXPECT_EQ(ok->BackgroundColor(), QColor(225, 225, 225));
  EXPECT_EQ(ok->grab().toImage().pixelColor(ok->width() / 2, 3), QColor(225, 225, 225));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AboutBoxTest, ClosingUnderThePointerLeavesTheDefaultCursor) {
  Enter(In<TUrlLabel>("UrlLabel"));
  // The test sends no leave event, so closing has to take the hand cursor away.
  box->close();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  box->open();
  auto* ok = In<TUrlButton>("OkButton");
  Enter(ok);
  QTest::mousePress(ok, Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AboutBoxTest, OkIsPaintedInThePaintersDefaultFontWithAGreyFrame) {
  auto* ok = In<TUrlButton>("OkButton");
  QImage plain = ok->grab().toImage();
  EXPECT_EQ(plain.pixelColor(0, 0), QColor(128, 128, 128));
  EXPECT_EQ(plain.pixelColor(99, 24), QColor(128, 128, 128));
  QFont big("DejaVu Serif");
  // At 20 pixels in a 25 pixel high button, this font would change the image if the caption used
  // it.
  big.setPixelSize(20);
  ok->setFont(big);  // the button's own font is not used for the caption
  EXPECT_EQ(ok->grab().toImage(), plain);
  QTest::mousePress(ok, Qt::RightButton);  // and it never looks pressed
  EXPECT_FALSE(ok->isDown());
}

TEST_F(AboutBoxTest, EachPressOfAboutBuildsAFreshBoxThatIsGoneAfterwards) {
  // The fixture's modal box would block the form and be found by findChildren below. The null
  // keeps TearDown from deleting it twice.
  delete box;
  box = nullptr;
  for (int round = 0; round < 2; ++round) {
    QString version;
    // The handler is set before the click because version is compared as soon as Click returns.
    // version is new in each round, so the second can't pass on the first one's text.
    OnNextModal([&](QWidget* shown) {
      version = shown->findChild<QLabel*>("Version")->text();
      EXPECT_EQ(shown->parentWidget(), form.get());
    });
    Click(Tool("AboutButton"));
    EXPECT_EQ(version, "Version " PARTIVA_VERSION);
    EXPECT_TRUE(form->findChildren<TAboutBox*>().isEmpty());
  }
}

}  // namespace
}  // namespace partiva::gui_test
