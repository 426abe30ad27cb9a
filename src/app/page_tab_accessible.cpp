/*
 * Presents checkable buttons that choose a page as page tabs to assistive technology.
 * ExposeAsPageTab marks a button with a dynamic property, and PageTabFactory, which Qt calls
 * whenever an object needs an accessible interface, answers only for widgets carrying that mark.
 * The resulting PageTabAccessible reads name and selection from the live button, so it keeps no
 * state of its own.
 */
#include "page_tab_accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace {

const char kPageTabProperty[] = "partivaPageTab";

class PageTabAccessible : public QAccessibleWidget {
 public:
  explicit PageTabAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {
    addControllingSignal(QLatin1String("clicked(bool)"));
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      QString name = widget()->accessibleName();
      return name.isEmpty() ? Button()->text() : name;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = Button()->isChecked();
    return state;
  }

  QStringList actionNames() const override { return {pressAction()}; }

  // Goes through click(), so a screen reader's press emits the same signals as a mouse click.
  void doAction(const QString& action) override {
    if (action == pressAction() && Button()->isEnabled()) Button()->click();
  }

 private:
  // The cast holds because the factory builds this class only after qobject_cast has succeeded.
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Null means "not mine", and Qt goes on to its other factories.
QAccessibleInterface* PageTabFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType() || !object->property(kPageTabProperty).toBool()) return nullptr;
  auto* button = qobject_cast<QAbstractButton*>(object);
  return button ? new PageTabAccessible(button) : nullptr;
}

}  // namespace

void ExposeAsPageTab(QAbstractButton* button) {
  static const bool installed = [] {
    QAccessible::installFactory(PageTabFactory);
    return true;
  }();
  (void)installed;
  // The mark must precede the query below, which may itself call the factory.
  button->setProperty(kPageTabProperty, true);
  // A screen reader may have asked for the button while it was built, and
  // Qt keeps the button interface it made then: drop it for the tab's.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
  if (made && made->role() != QAccessible::PageTab) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}
