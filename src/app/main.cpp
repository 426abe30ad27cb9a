#include <QApplication>

#include "MainFormUnit.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Partiva");
  // Ties the windows to the installed menu entry.
  QGuiApplication::setDesktopFileName(PARTIVA_APP_ID);
  TMainForm MainForm;
  MainForm.show();
  return application.exec();
}
