// The window in the user's language: Partiva's own translation, embedded in
// the program, and Qt's for its standard dialogs where the system has it.
// Log lines, the manifest and the command line stay English: scripts read
// them.
#pragma once

#include <QLocale>
#include <QString>

// Installs the translations for locale in place of any installed before;
// gives whether Partiva has one for it. Every window then receives a
// language change and retranslates itself.
bool InstallTranslation(const QLocale& locale);

// Back to the untranslated texts.
void RemoveTranslation();

// The language of the installed translation ("de"), empty while the window
// speaks English.
QString TranslationLanguage();
