// Opens a web address in the user's browser, or a folder in the file
// manager. Tests put their own opener in place so that nothing is launched.
#pragma once

#include <QString>
#include <functional>

// Gives whether the desktop took the address: false when it has no program
// to open it with (xdg-open missing).
using UrlOpener = std::function<bool(const QString& url)>;

// Asks the desktop to open url; whether it could.
bool OpenUrl(const QString& url);
// Makes opener the one OpenUrl calls and gives back the one it replaces; an
// empty opener restores the desktop's.
UrlOpener SetUrlOpener(UrlOpener opener);
