#include "folder_opener.h"

#include <QProcess>
#include <QUrl>
#include <memory>
#include <utility>

namespace {

// Enough of the opener's standard error for its reason; the pipe is kept
// empty, so a file manager that writes there for hours never blocks on it.
constexpr qsizetype kSaidKept = 2048;

QString& Program() {
  static QString program;
  return program;
}

}  // namespace

void OpenFolder(const QString& folder, QObject* context, std::function<void(const FolderOpenFailure&)> failed) {
  // Without a parent: a running QProcess that is destroyed kills its
  // program, which may by then be the file manager itself.
  auto* process = new QProcess;
  process->setProgram(Program().isEmpty() ? QStringLiteral("xdg-open") : Program());
  process->setArguments({QUrl::fromLocalFile(folder).toString()});
  process->setStandardOutputFile(QProcess::nullDevice());
  auto said = std::make_shared<QByteArray>();
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
    said->append(process->readAllStandardError());
    if (said->size() > kSaidKept) said->remove(0, said->size() - kSaidKept);
  });
  QObject::connect(process, &QProcess::errorOccurred, context, [failed](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) failed({true, 0, {}});
  });
  QObject::connect(process, &QProcess::finished, context, [process, said, failed](int code, QProcess::ExitStatus how) {
    if (how == QProcess::NormalExit && code == 0) return;
    said->append(process->readAllStandardError());
    failed({false, how == QProcess::NormalExit ? code : -1, QString::fromLocal8Bit(said->right(kSaidKept)).trimmed()});
  });
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) process->deleteLater();
  });
  process->start();
}

QString SetFolderOpenerProgram(QString program) { return std::exchange(Program(), std::move(program)); }
