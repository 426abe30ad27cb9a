#include <QApplication>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "MainFormUnit.h"
#include "app_translation.h"
#include "window_arguments.h"

namespace {

std::vector<std::string> ArgumentsOf(const QStringList& arguments) {
  std::vector<std::string> args;
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toLocal8Bit().toStdString());
  return args;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version need no display: answered before the toolkit starts.
  std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (AsksForTextOnly(raw)) {
    WindowArguments read = ReadWindowArguments(raw, stdout, stderr);
    if (read.exit_status) return std::fflush(stdout) == 0 ? *read.exit_status : 1;
  }

  QApplication application(argc, argv);
  // The log's time stamps take the C library's date and time forms, as the
  // command line's do.
  std::setlocale(LC_TIME, "");
  QApplication::setApplicationName("Partiva");
  // Ties the windows to the installed menu entry.
  QGuiApplication::setDesktopFileName(PARTIVA_APP_ID);
  InstallTranslation(QLocale::system());

  // What is left once the toolkit has taken its own options. A file
  // manager's "Open with" passes the file.
  WindowArguments read = ReadWindowArguments(ArgumentsOf(QApplication::arguments()), stdout, stderr);
  if (read.exit_status) return *read.exit_status;

  TMainForm MainForm;
  if (!read.file.empty()) MainForm.OpenFile(QString::fromLocal8Bit(read.file.c_str()));
  MainForm.show();
  return application.exec();
}
