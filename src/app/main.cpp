#include <QApplication>

#include "MainFormUnit.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Partiva");
  TMainForm MainForm;
  MainForm.show();
  return application.exec();
}
