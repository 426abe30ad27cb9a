#include "AboutFormUnit.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <algorithm>

#include "info.h"
#include "program_icon.h"
#include "screen_cursor.h"
#include "url_opener.h"

namespace {

const QColor kFormColor(225, 225, 225);  // 0xE1E1E1
const QColor kFrameGrey(128, 128, 128);

QWidget* AsParent(QObject* owner) { return owner && owner->isWidgetType() ? static_cast<QWidget*>(owner) : nullptr; }

// The desktop face the design's 11 pixels stand beside.
constexpr double kDesignDesktopPixels = 13.0;

double DesignScale() { return std::max(1.0, QFontInfo(QApplication::font()).pixelSize() / kDesignDesktopPixels); }

QFont FontOfPixels(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

// The width of the longest word of the label's text.
int WidestWord(const QLabel* label) {
  int widest = 0;
  for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts)) {
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
  }
  return widest + 2 * label->margin();
}

// A label placed at its design rectangle that grows, never shrinks, to show
// all its text in whatever face stands in for the one asked for; a wrapping
// label keeps its width unless one word is wider.
void PlaceLabel(QLabel* label, const QRect& design) {
  label->setGeometry(design);
  QSize needed = label->sizeHint();
  if (label->wordWrap()) {
    int width = std::max(design.width(), WidestWord(label));
    needed = QSize(width, label->heightForWidth(width));
  }
  label->resize(label->size().expandedTo(needed));
}

// The press of either control: its handler if set, else its address.
void PressLink(QObject* sender, const UrlClickHandler& on_url_click, const QString& url) {
  if (on_url_click) {
    on_url_click(sender);
  } else if (!url.isEmpty()) {
    OpenUrl(url);
  }
}

}  // namespace

// ---- TUrlLabel ----

TUrlLabel::TUrlLabel(QObject* owner) : QLabel(AsParent(owner)), NormalColor(0, 0, 128), HoverColor(0, 0, 255) {
  QFont link(font().family());
  link.setPointSize(10);
  link.setBold(true);
  link.setUnderline(true);
  setFont(link);
  SetFontColor(NormalColor);
}

TUrlLabel::~TUrlLabel() {
  if (underMouse()) ShowDefaultCursor();
}

void TUrlLabel::SetFontColor(const QColor& color) { SetTextColor(this, color); }

void TUrlLabel::enterEvent(QEnterEvent*) {
  SetFontColor(HoverColor);
  ShowHandCursor();
}

void TUrlLabel::leaveEvent(QEvent*) {
  SetFontColor(NormalColor);
  ShowDefaultCursor();
}

void TUrlLabel::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) PressLink(this, OnUrlClick, Url);
}

// The box may close while the pointer is over the link.
void TUrlLabel::hideEvent(QHideEvent*) { ShowDefaultCursor(); }

// ---- TUrlButton ----

TUrlButton::TUrlButton(QObject* owner) : QAbstractButton(AsParent(owner)) {
  NormalColor = palette().color(QPalette::Button);
  HoverColor = palette().color(QPalette::Base);
  background_ = NormalColor;
  // Unlike a speed button it takes focus: a keyboard user must reach it.
  setFocusPolicy(Qt::StrongFocus);
  resize(100, 25);
}

TUrlButton::~TUrlButton() {
  if (underMouse()) ShowDefaultCursor();
}

void TUrlButton::SetBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

void TUrlButton::enterEvent(QEnterEvent*) {
  SetBackgroundColor(HoverColor);
  ShowHandCursor();
}

void TUrlButton::leaveEvent(QEvent*) {
  SetBackgroundColor(NormalColor);
  ShowDefaultCursor();
}

void TUrlButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) PressLink(this, OnUrlClick, Url);
}

// Space, Enter or Return on the focused button: the press of the mouse.
void TUrlButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      PressLink(this, OnUrlClick, Url);
      return;
    default:
      QAbstractButton::keyPressEvent(event);
  }
}

// The press did all there is to do: no pressed look, no clicked signal.
void TUrlButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void TUrlButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TUrlButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The painter's default font, not the button's own: every property set,
  // or the painter would fill the unset ones from the button's font.
  QFont default_font = QGuiApplication::font();
  default_font.setResolveMask(QFont::AllPropertiesResolved);
  painter.setFont(default_font);
  painter.fillRect(QRect(0, 0, width(), height()), background_);
  painter.setPen(kFrameGrey);
  painter.drawRect(0, 0, width() - 1, height() - 1);
  QFontMetrics metrics(painter.font());
  int x = width() / 2 - metrics.horizontalAdvance(text()) / 2;
  int y = height() / 2 - metrics.height() / 2;
  painter.setPen(Qt::black);
  painter.drawText(x, y + metrics.ascent(), text());
  if (hasFocus()) {
    // Where the keyboard is: a dotted line inside the frame.
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(2, 2, width() - 5, height() - 5);
  }
}

void TUrlButton::hideEvent(QHideEvent*) { ShowDefaultCursor(); }

// ---- TAboutBox ----

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  BuildForm();
  FormCreate();
}

// The controls of the form's design; the link and the OK button come from
// FormCreate.
void TAboutBox::BuildForm() {
  setObjectName("AboutBox");
  setWindowTitle(tr("About"));
  setModal(true);
  scale_ = DesignScale();
  setFixedSize(Scaled(298), Scaled(213));
  setWindowIcon(PartivaIcon());
  // The box keeps its own light face in a dark theme too, so its text must
  // not take the theme's light text colour.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kFormColor);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::ButtonText, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(FontOfPixels("Verdana", Scaled(11)));

  // Raised inside a lowered edge: a Box frame drawn sunken.
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(0);
  Panel1->setGeometry(Scaled(QRect(9, 8, 281, 161)));

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(Scaled(QRect(8, 8, 50, 50)));
  ProgramIcon->setAlignment(Qt::AlignCenter);
  ProgramIcon->setPixmap(PartivaPicture(Scaled(32), devicePixelRatioF()));

  ProductName = new QLabel("Partiva", Panel1);
  ProductName->setObjectName("ProductName");
  QFont product_font = FontOfPixels("Ravie", Scaled(24));
  product_font.setStyleHint(QFont::Decorative);
  ProductName->setFont(product_font);
  SetTextColor(ProductName, QColor(0, 0, 255));
  ProductName->setWordWrap(true);
  PlaceLabel(ProductName, Scaled(QRect(104, 24, 76, 27)));

  Version = new QLabel("Version", Panel1);
  Version->setObjectName("Version");
  PlaceLabel(Version, Scaled(QRect(104, 56, 43, 13)));

  Copyright = new QLabel(PARTIVA_COPYRIGHT ".", Panel1);
  Copyright->setObjectName("Copyright");
  Copyright->setWordWrap(true);
  PlaceLabel(Copyright, Scaled(QRect(8, 80, 207, 26)));
}

void TAboutBox::FormCreate() {
  {
    TEPInfoExe info;  // gone at the end of this block, also on an exception
    info.SetExeName("/proc/self/exe");
    info.SetLangId("0C09");
    info.ReadInfo();
    Version->setText(tr("Version %1").arg(QString::fromStdString(info.FileVersion())));
    PlaceLabel(Version, Scaled(QRect(104, 56, 43, 13)));
  }

  UrlLabel = new TUrlLabel(Panel1);
  UrlLabel->setObjectName("UrlLabel");
  UrlLabel->setAlignment(Qt::AlignCenter);
  UrlLabel->setGeometry(Scaled(QRect(8, 130, 265, 17)));
  QFont link = UrlLabel->font();
  link.setPointSizeF(link.pointSizeF() * scale_);
  UrlLabel->setFont(link);
  UrlLabel->setText(WebSiteAddress);
  UrlLabel->Url = WebSiteAddress;

  OkButton = new TUrlButton(this);
  OkButton->setObjectName("OkButton");
  OkButton->NormalColor = palette().color(QPalette::Window);
  OkButton->SetBackgroundColor(OkButton->NormalColor);
  OkButton->setGeometry(Scaled(QRect(99, 178, 100, 25)));
  OkButton->setText(tr("OK"));
  OkButton->Url.clear();
  OkButton->OnUrlClick = [this](QObject* sender) { OkButtonClick(sender); };
  OkButton->setFocus();

  CentreOnScreen();
}

void TAboutBox::OkButtonClick(QObject*) { done(QDialog::Accepted); }

// Enter anywhere in the box is OK; Escape closes it as the close box does
// (the dialog's own handling).
void TAboutBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      OkButtonClick(OkButton);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

int TAboutBox::Scaled(int length) const { return int(length * scale_ + 0.5); }

QRect TAboutBox::Scaled(const QRect& design) const {
  return QRect(Scaled(design.left()), Scaled(design.top()), Scaled(design.width()), Scaled(design.height()));
}

void TAboutBox::CentreOnScreen() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  move(area.center() - rect().center());
}
