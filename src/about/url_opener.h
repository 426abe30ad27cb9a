// Opens a web address in the user's browser. Tests put their own opener in
// place so that nothing is launched.
#pragma once

#include <QString>
#include <functional>

using UrlOpener = std::function<void(const QString& url)>;

// Asks the desktop to open url; a failure is not reported.
void OpenUrl(const QString& url);
// Makes opener the one OpenUrl calls and gives back the one it replaces; an
// empty opener restores the desktop's.
UrlOpener SetUrlOpener(UrlOpener opener);
