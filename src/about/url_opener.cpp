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

bool OpenUrl(const QString& url) {
  if (CurrentOpener()) return CurrentOpener()(url);
  // A bare host name is taken as a web address.
  return QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

UrlOpener SetUrlOpener(UrlOpener opener) { return std::exchange(CurrentOpener(), std::move(opener)); }
