// The Read Me page: the text beside the program, in a fixed-pitch face of
// the window's size.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class ReadMePage;
}

class ReadMePage : public QWidget {
  Q_OBJECT

 public:
  explicit ReadMePage(QWidget* parent = nullptr);
  ~ReadMePage() override;

  void Clear();
  // The file's lines, read afresh. False (and the page empty) when it
  // cannot be read; error then says why.
  bool Load(const QString& path, QString* error);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void FollowFont();

  // ReadMePage.ui keeps the design's numbered name: Memo2 shows readme.txt
  // (or the translated readme of the window's language).
  std::unique_ptr<Ui::ReadMePage> ui_;
};
