#include <QApplication>

#include "MainFormUnit.h"
#include "program_icon.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Partiva");
  // Ties the windows to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(PARTIVA_APP_ID);
  QApplication::setWindowIcon(PartivaIcon());
  TMainForm MainForm;
  MainForm.show();
  return application.exec();
}
