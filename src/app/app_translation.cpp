/*
 * Swaps two translators, Qt's own and the program's, in and out of the application. Both are
 * function-local statics shared by the functions here, and installing starts by removing, so a
 * second language replaces the first. The language code is recorded only once the program's own
 * translation has loaded.
 */
#include "app_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace {

QTranslator& OwnTranslator() {
  static QTranslator translator;
  return translator;
}

QString& InstalledLanguage() {
  static QString language;
  return language;
}

QTranslator& QtTranslator() {
  static QTranslator translator;
  return translator;
}

}  // namespace

bool InstallTranslation(const QLocale& locale) {
  RemoveTranslation();
  if (QtTranslator().load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&QtTranslator());
  }
  if (!OwnTranslator().load(locale, "partiva", "_", ":/i18n")) return false;
  QCoreApplication::installTranslator(&OwnTranslator());
  // Keeps what stands before the first separator: "de_DE" and "de-DE" both give "de".
  InstalledLanguage() = OwnTranslator().language().section(QRegularExpression("[_-]"), 0, 0);
  return true;
}

void RemoveTranslation() {
  QCoreApplication::removeTranslator(&OwnTranslator());
  QCoreApplication::removeTranslator(&QtTranslator());
  InstalledLanguage().clear();
}

QString TranslationLanguage() { return InstalledLanguage(); }
