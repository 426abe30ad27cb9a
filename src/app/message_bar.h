// A bar above the log that says how the last run ended, where no one can miss
// it: an icon, the whole text (wrapped, never cut at the window's edge), an
// optional action button and a close button. Its colours come from the
// window's palette, tinted by what the message is, so that it reads in a
// light and in a dark theme alike.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

class MessageBar : public QFrame {
  Q_OBJECT

 public:
  // Warning: a run that succeeded but left the user something to act on.
  // Notice: neither success nor failure (a run the user cancelled).
  enum class Kind { Success, Warning, Failure, Notice };

  explicit MessageBar(QWidget* parent = nullptr);

  // Shows the bar with a bold title and the text below it. An action with
  // a caption adds a button that runs it.
  void ShowMessage(Kind kind, const QString& title, const QString& text, const QString& action_caption = {},
                   std::function<void()> action = {});
  Kind CurrentKind() const { return kind_; }
  // Hides the bar (as its close button does).
  void Dismiss();
  // The title and the text as shown, without markup.
  QString Text() const;

  // The close button's caption for screen readers, after a language change.
  void Retranslate();

 signals:
  // The bar was shown or hidden: the log below it changed height.
  void HeightTaken();
  // The bar's message went to screen readers as an alert.
  void Announced();

 private:
  void ApplyKind();
  void Announce();

  Kind kind_ = Kind::Success;
  QLabel* icon_;
  QLabel* title_;
  QLabel* text_;
  QPushButton* action_button_;
  QToolButton* close_button_;
  std::function<void()> action_;
};
