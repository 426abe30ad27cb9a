#include "decimal_separator.h"

#include <QLocale>
#include <QString>

// A separator outside ASCII (none of the common locales has one) falls back
// to the point, which the engine's formats can write.
char DecimalSeparator() {
  QString point = QLocale::system().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() < 0x80) return point.at(0).toLatin1();
  return '.';
}
