#include "message_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed light tints with dark text, readable in a light and in a dark theme.
const QColor kSuccessBackground(0xdf, 0xf0, 0xd8);
const QColor kSuccessEdge(0x3c, 0x76, 0x3d);
const QColor kWarningBackground(0xfc, 0xf3, 0xcf);
const QColor kWarningEdge(0x8a, 0x6d, 0x3b);
const QColor kFailureBackground(0xf8, 0xd7, 0xda);
const QColor kFailureEdge(0xa9, 0x44, 0x42);
const QColor kText(0x20, 0x20, 0x20);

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
    label->setTextFormat(Qt::PlainText);
    // The error names a file: the user may want to copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  icon_->setAlignment(Qt::AlignTop);
  close_button_->setAutoRaise(true);
  close_button_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  connect(close_button_, &QToolButton::clicked, this, &QWidget::hide);
  connect(action_button_, &QPushButton::clicked, this, [this] {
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
  action_button_->setVisible(!action_caption.isEmpty() && action_);
  ApplyKind();
  show();
}

QString MessageBar::Text() const {
  return text_->text().isEmpty() ? title_->text() : title_->text() + '\n' + text_->text();
}

void MessageBar::Retranslate() {
  close_button_->setToolTip(tr("Close"));
  close_button_->setAccessibleName(tr("Close the message"));
}

void MessageBar::ApplyKind() {
  const bool failure = kind_ == Kind::Failure;
  const bool warning = kind_ == Kind::Warning;
  const QColor edge = failure ? kFailureEdge : warning ? kWarningEdge : kSuccessEdge;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, failure ? kFailureBackground : warning ? kWarningBackground : kSuccessBackground);
  palette.setColor(QPalette::WindowText, kText);
  palette.setColor(QPalette::Light, edge);
  palette.setColor(QPalette::Dark, edge);
  palette.setColor(QPalette::Mid, edge);
  setPalette(palette);
  int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  QIcon icon = style()->standardIcon(failure   ? QStyle::SP_MessageBoxCritical
                                     : warning ? QStyle::SP_MessageBoxWarning
                                               : QStyle::SP_MessageBoxInformation);
  icon_->setPixmap(icon.pixmap(size, size));
  setAccessibleName(failure ? tr("Run failed") : warning ? tr("Run finished with a warning") : tr("Run finished"));
}
