// The About box: the program's picture, name, version (read from the running
// executable), copyright, a link to the maker's web site and an OK button.
// Built anew for every showing and destroyed after it closes. OK (which has
// the focus), Enter, Escape or the close box closes it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>

class QFrame;

// The maker's web site: the link's caption and target.
inline constexpr char WebSiteAddress[] = PARTIVA_WEB_ADDRESS;

// Called instead of opening Url, with the control that was pressed.
using UrlClickHandler = std::function<void(QObject* sender)>;

// A label that acts as a link: navy, blue while the pointer is over it, and
// opens Url (or calls OnUrlClick) as soon as the left button goes down.
class TUrlLabel : public QLabel {
  Q_OBJECT

 public:
  // A widget owner also becomes the parent, whose font face the label takes.
  explicit TUrlLabel(QObject* owner);
  ~TUrlLabel() override;

  QColor NormalColor;
  QColor HoverColor;
  QString Url;
  UrlClickHandler OnUrlClick;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetFontColor(const QColor& color);
};

// A flat button that paints itself (background, grey frame, caption centred
// in the painter's default font), never looks pressed and acts on the press
// of the mouse, or of Space or Enter while it has the focus.
class TUrlButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TUrlButton(QObject* owner);
  ~TUrlButton() override;

  QColor NormalColor;
  QColor HoverColor;
  QString Url;
  UrlClickHandler OnUrlClick;

  // The background painted now: NormalColor, or HoverColor under the pointer.
  QColor BackgroundColor() const { return background_; }
  void SetBackgroundColor(const QColor& color);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor background_;
};

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* owner);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildForm();
  void FormCreate();
  void OkButtonClick(QObject* sender);
  void CentreOnScreen();
  // A design length or rectangle at the box's scale.
  int Scaled(int length) const;
  QRect Scaled(const QRect& design) const;

  // The design is drawn for an 11-pixel face beside a desktop face of about
  // 13; a larger desktop face enlarges the whole box by its ratio, so the
  // box keeps its look and its text still fits.
  double scale_ = 1.0;
  QFrame* Panel1 = nullptr;  // the sunken frame around the icon and the program's name, version and copyright
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  TUrlLabel* UrlLabel = nullptr;
  TUrlButton* OkButton = nullptr;
};
