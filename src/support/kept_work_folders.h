// The work folders that runs which ended early kept in an output folder to be
// resumed: no live run holds their marker, and their resume journal (see
// resume_journal.h) is whole.
#pragma once

#include <string>
#include <vector>

#include "support/resume_journal.h"

namespace partiva {

struct KeptWorkFolder {
  std::string name;  // the work folder's name inside the output folder
  ResumeJournal journal;
};

// Those of folder ("" is the current folder) that belong to this user.
std::vector<KeptWorkFolder> FindKeptWorkFolders(const std::string& folder);

// Removes the kept work folder name in folder with everything in it: the run
// that kept it starts over. False when a live run holds it.
bool DiscardKeptWorkFolder(const std::string& folder, const std::string& name);

}  // namespace partiva
