#include "readme_page_widget.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>

#include "ui_ReadMePage.h"

namespace {

// The text of a file read as lines: line ends normalised, no empty line
// added after the last one.
QString TextOfLines(const QByteArray& bytes) {
  QString text = QString::fromLocal8Bit(bytes);
  text.replace("\r\n", "\n");
  if (text.endsWith('\n')) text.chop(1);
  return text;
}

}  // namespace

ReadMePage::ReadMePage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::ReadMePage>()) {
  ui_->setupUi(this);
  ui_->Memo2->setAccessibleName(tr("Read Me text"));
  FollowFont();
}

ReadMePage::~ReadMePage() = default;

void ReadMePage::Clear() { ui_->Memo2->clear(); }

bool ReadMePage::Load(const QString& path, QString* error) {
  ui_->Memo2->clear();
  QFile file(path);
  QByteArray bytes;
  bool read = file.open(QIODevice::ReadOnly);
  if (read) {
    bytes = file.readAll();
    read = file.error() == QFileDevice::NoError;
  }
  if (!read) {
    *error = file.errorString();
    return false;
  }
  ui_->Memo2->setPlainText(TextOfLines(bytes));
  return true;
}

// The text is laid out in columns: a fixed-pitch face, as large as the
// window's own.
void ReadMePage::FollowFont() {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A desktop that names no fixed face leaves the choice to fontconfig.
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  if (font().pointSizeF() > 0) {
    fixed.setPointSizeF(font().pointSizeF());
  } else {
    fixed.setPixelSize(font().pixelSize());
  }
  ui_->Memo2->setFont(fixed);
}

void ReadMePage::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::LanguageChange:
      ui_->retranslateUi(this);
      ui_->Memo2->setAccessibleName(tr("Read Me text"));
      break;
    case QEvent::FontChange:
      FollowFont();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}
