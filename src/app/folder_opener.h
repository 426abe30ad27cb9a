// Shows a folder in the user's file manager through xdg-open, and tells why
// when that did not happen: no xdg-open, or an xdg-open that found no
// program for folders and said so on its standard error. The desktop's own
// URL service cannot tell: it reports success once xdg-open has started.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

struct FolderOpenFailure {
  bool no_program = false;  // the opener itself could not be started
  int exit_code = 0;        // what it ended with otherwise (-1: it crashed)
  QString said;             // the end of what it wrote to standard error
};

// Starts the opener for folder and returns at once. failed runs on
// context's thread if it fails, and not at all once context is gone. The
// opener is not ended with the window: the file manager it may have become
// stays open.
void OpenFolder(const QString& folder, QObject* context, std::function<void(const FolderOpenFailure&)> failed);

// The program OpenFolder runs ("xdg-open"); tests put a script of their own
// in its place. Gives back the one it replaces; an empty one restores xdg-open.
QString SetFolderOpenerProgram(QString program);
