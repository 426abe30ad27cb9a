// The engine writes its verdicts, its progress line and the Join page's notes
// in English, as the log and the command line keep them. The window shows
// them in the user's language: a line that matches one of the engine's known
// forms is translated, its variable parts (numbers, names, lists of such
// forms) carried over; any other line is shown as the engine wrote it.
#pragma once

#include <QString>
#include <string>

QString CoreText(const QString& english);
QString CoreText(const std::string& english);
