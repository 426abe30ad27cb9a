/*
 * Works on the path text alone: cleanPath folds any ".." without touching the disk.
 */
#include "readme_location.h"

#include <QDir>

QStringList ReadMeFolders(const QString& program_folder) {
  return {program_folder, QDir::cleanPath(QDir(program_folder).filePath(PARTIVA_DATA_FROM_BIN))};
}
