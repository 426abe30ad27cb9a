// The GUI tests need a QApplication for the whole run. They never open
// windows on a real display: without an explicit platform they run offscreen
// (test discovery at build time included).
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

namespace {

QtMessageHandler qt_handler = nullptr;

// The offscreen platform warns about a window-manager hint on every shown
// window; that says nothing about the tests.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("propagateSizeHints")) return;
  qt_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qt_handler = qInstallMessageHandler(QuietHandler);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  // A window made without a settings file of the test's own still never
  // touches the user's settings.
  QStandardPaths::setTestModeEnabled(true);
  // Tests close windows and go on with the next one.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
