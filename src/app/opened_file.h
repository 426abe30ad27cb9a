// Where a file given to the program at start goes: a piece, a recovery
// piece, a set's manifest or SFV, or a PAR2 file of a set's pieces, to the
// Join page; any other file (a PAR2 file of any other file too) to the
// Split page. A path that names no regular file goes nowhere: the window
// says why. No Qt here: the window only carries out the choice.
#pragma once

#include <string>

enum class OpenedFilePage { Split, Join, None };

// Why a path could not be opened, as the command line says it.
enum class OpenedFileProblem { None, Missing, FolderMissing, IsFolder, NotRegular };

struct OpenedFile {
  OpenedFilePage page = OpenedFilePage::Split;
  std::string path;  // what the page's source edit takes
  OpenedFileProblem problem = OpenedFileProblem::None;
};

// A manifest (.info) or SFV (.sfv) gives the first piece it lists, in the
// list's own folder; a list that cannot be read gives the first piece found
// beside it, or the list itself when there is none (the page then says it is
// no piece). A recovery piece gives the first piece of its set beside it,
// and so does a PAR2 file (NAME.par2, NAME.vol03+04.par2) when pieces of
// NAME lie beside it; with none left, NAME's manifest or SFV leads.
OpenedFile PlaceOpenedFile(const std::string& path);
