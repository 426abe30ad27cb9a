// Where the Read Me page looks for readme.txt.
#pragma once

#include <QStringList>

// The program's own folder first (a build tree, or a readme.txt put beside
// the program), then the data folder of an installed program (bin/../share/partiva).
QStringList ReadMeFolders(const QString& program_folder);
