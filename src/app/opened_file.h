// Where a file given to the program at start goes: a piece, or a set's
// manifest or SFV, to the Join page; any other file to the Split page. No Qt
// here: the window only carries out the choice.
#pragma once

#include <string>

enum class OpenedFilePage { Split, Join };

struct OpenedFile {
  OpenedFilePage page = OpenedFilePage::Split;
  std::string path;  // what the page's source edit takes
};

// A manifest (.info) or SFV (.sfv) gives the first piece it lists, in the
// list's own folder; a list that cannot be read gives the first piece found
// beside it, or the list itself when there is none (the page then says it is
// no piece).
OpenedFile PlaceOpenedFile(const std::string& path);
