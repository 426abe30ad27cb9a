// Keeps the log's last line in view. The verdict and the elapsed time are the
// lines a user looks for after a run, and the message bar that appears then
// takes height from the log: without this they would slip below its edge.
// A user who scrolls up to read is left there until the next ShowEnd.
#pragma once

#include <QObject>

class QPlainTextEdit;

class LogFollower : public QObject {
  Q_OBJECT

 public:
  explicit LogFollower(QPlainTextEdit* log);

  // Shows the last line now and keeps it in view while the log grows or
  // changes height.
  void ShowEnd();

 private:
  void RangeChanged();
  void ValueChanged(int value);

  QPlainTextEdit* log_;
  bool following_ = true;
};
