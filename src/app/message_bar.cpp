/*
 * Shows the outcome of a run as a tinted strip with a title, a text and an optional action button.
 * ShowMessage stores the kind and the action, fills the labels, lets ApplyKind derive colours and
 * icon from the kind, then shows the bar and announces it. Dismiss hides it again. Both emit
 * HeightTaken after the visibility change, so a listener finds the bar already in its new state.
 */
#include "message_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The tints of success, warning and failure; a notice takes the palette's highlight.
const QColor kSuccessTint(0x27, 0xae, 0x60);
const QColor kWarningTint(0xf0, 0xad, 0x4e);
const QColor kFailureTint(0xda, 0x44, 0x53);
// How much of the tint goes into the window's background.
constexpr double kTintShare = 0.2;

// Blends channel by channel; share runs from 0 (all base) to 1 (all tint). With a white base, the
// success tint and a share of 0.2, red becomes 255 * 0.8 + 39 * 0.2, about 212 of 255.
QColor Mix(const QColor& base, const QColor& tint, double share) {
  return QColor::fromRgbF(float(base.redF() * (1 - share) + tint.redF() * share),
                          float(base.greenF() * (1 - share) + tint.greenF() * share),
                          float(base.blueF() * (1 - share) + tint.blueF() * share));
}

}  // namespace

MessageBar::MessageBar(QWidget* parent)
    : QFrame(parent),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      action_button_(new QPushButton(this)),
      close_button_(new QToolButton(this)) {
  setObjectName("MessageBar");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  icon_->setObjectName("MessageBarIcon");
  title_->setObjectName("MessageBarTitle");
  text_->setObjectName("MessageBarText");
  action_button_->setObjectName("MessageBarAction");
  close_button_->setObjectName("MessageBarClose");

  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  for (QLabel* label : {title_, text_}) {
    label->setWordWrap(true);
    // Left to detect the format, a label could take a file name with angle brackets for markup and
    // swallow part of it.
    label->setTextFormat(Qt::PlainText);
    // The error names a file: the user may want to copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  icon_->setAlignment(Qt::AlignTop);
  close_button_->setAutoRaise(true);
  close_button_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  connect(close_button_, &QToolButton::clicked, this, &MessageBar::Dismiss);
  connect(action_button_, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a bar without an action must not get that far.
    if (action_) action_();
  });

  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(title_);
  words->addWidget(text_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 4, 4);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addLayout(words, 1);
  row->addWidget(action_button_, 0, Qt::AlignVCenter);
  row->addWidget(close_button_, 0, Qt::AlignTop);
  Retranslate();
  // An explicit hide keeps the bar out of sight when its parent is shown, and makes isHidden true,
  // so a Dismiss before the first message emits nothing.
  hide();
}

void MessageBar::ShowMessage(Kind kind, const QString& title, const QString& text, const QString& action_caption,
                             std::function<void()> action) {
  kind_ = kind;
  title_->setText(title);
  text_->setText(text);
  text_->setVisible(!text.isEmpty());
  action_ = std::move(action);
  action_button_->setText(action_caption);
  // The button needs both a caption and something to run. The test reads the member because the
  // parameter has been moved from by now.
  action_button_->setVisible(!action_caption.isEmpty() && action_);
  ApplyKind();
  show();
  emit HeightTaken();
  Announce();
}

// A screen reader says the bar at once, as it says an alert box: the user
// waiting for a run's end hears how it ended without looking for it.
void MessageBar::Announce() {
  // Runs after ApplyKind, so the title replaces the accessible name that the kind gave.
  setAccessibleName(title_->text());
  setAccessibleDescription(text_->text());
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  emit Announced();
}

void MessageBar::Dismiss() {
  // isHidden asks about the bar's own state, not whether it is on screen: a bar shown inside a
  // page that is itself hidden can still be dismissed.
  if (isHidden()) return;
  hide();
  emit HeightTaken();
}

QString MessageBar::Text() const {
  return text_->text().isEmpty() ? title_->text() : title_->text() + '\n' + text_->text();
}

void MessageBar::Retranslate() {
  close_button_->setToolTip(tr("Close"));
  close_button_->setAccessibleName(tr("Close the message"));
}

// From the palette the bar would have without a kind of its own: the
// window's, as the theme gives it.
void MessageBar::ApplyKind() {
  // Starting from the bar's own palette would mix the new tint into the previous one, and the
  // background would drift with every message.
  QPalette window = parentWidget() ? parentWidget()->palette() : QApplication::palette();
  QColor tint = kind_ == Kind::Success   ? kSuccessTint
                : kind_ == Kind::Warning ? kWarningTint
                : kind_ == Kind::Failure ? kFailureTint
                                         : window.color(QPalette::Highlight);
  QPalette palette = window;
  palette.setColor(QPalette::Window, Mix(window.color(QPalette::Window), tint, kTintShare));
  palette.setColor(QPalette::WindowText, window.color(QPalette::WindowText));
  for (QPalette::ColorRole edge : {QPalette::Light, QPalette::Dark, QPalette::Mid}) palette.setColor(edge, tint);
  setPalette(palette);
  int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  QStyle::StandardPixmap icon = kind_ == Kind::Success   ? QStyle::SP_DialogApplyButton
                                : kind_ == Kind::Warning ? QStyle::SP_MessageBoxWarning
                                : kind_ == Kind::Failure ? QStyle::SP_MessageBoxCritical
                                                         : QStyle::SP_MessageBoxInformation;
  icon_->setPixmap(style()->standardIcon(icon).pixmap(size, size));
  icon_->setProperty("standardIcon", int(icon));
  setAccessibleName(kind_ == Kind::Success   ? tr("Success")
                    : kind_ == Kind::Warning ? tr("Run finished with a warning")
                    : kind_ == Kind::Failure ? tr("Failure")
                                             : tr("Notice"));
}
