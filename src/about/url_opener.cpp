#include "url_opener.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace {

UrlOpener& CurrentOpener() {
  static UrlOpener opener;
  return opener;
}

}  // namespace

void OpenUrl(const QString& url) {
  if (CurrentOpener()) {
    CurrentOpener()(url);
    return;
  }
  // A bare host name is taken as a web address.
  QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

UrlOpener SetUrlOpener(UrlOpener opener) { return std::exchange(CurrentOpener(), std::move(opener)); }
