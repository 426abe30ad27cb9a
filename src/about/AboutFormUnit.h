// The About box: product name, version and an OK button, shown modally over
// the main window. A plain box that the full About box replaces.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* owner);

 private:
  void FormCreate();
  void OkButtonClick();

  QLabel* ProductName;
  QLabel* Version;
  QPushButton* OkButton;
};
