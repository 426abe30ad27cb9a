#include <QApplication>
#include <QCommandLineParser>
#include <clocale>

#include "MainFormUnit.h"
#include "app_translation.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The log's time stamps take the C library's date and time forms, as the
  // command line's do.
  std::setlocale(LC_TIME, "");
  QApplication::setApplicationName("Partiva");
  // Ties the windows to the installed menu entry.
  QGuiApplication::setDesktopFileName(PARTIVA_APP_ID);
  InstallTranslation(QLocale::system());

  // A file manager's "Open with" passes the file.
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addPositionalArgument("file", QApplication::translate("main", "A file to split, or a piece, manifest or "
                                                                       "SFV file of a set to join."));
  parser.process(application);

  TMainForm MainForm;
  if (!parser.positionalArguments().isEmpty()) MainForm.OpenFile(parser.positionalArguments().constFirst());
  MainForm.show();
  return application.exec();
}
