// What other runs of Partiva left, or are writing, in an output folder: the
// work folders (see work_folder.h) found there, told apart by their marker
// and its lock, never by a name alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// Removes from folder ("" is the current folder) the work folders that runs
// killed before their end left behind, and nothing else. A work folder is
// removed only when it is a folder (a symbolic link is never followed) owned
// by this user, its marker is one that this program wrote and no live run
// holds its lock, and it holds nothing but that run's files: anything else
// in it (a sub-folder, a link, another user's file, one of inputs, the files
// this run reads, under any name) leaves the whole folder as it is. Quiet:
// what cannot be removed stays.
void RemoveStaleWorkFolders(const std::string& folder, const std::vector<std::string>& inputs);

// Whether a live run of Partiva, of this user or another, writes the set
// set_name in folder: its work folder there is locked and its marker names
// the set.
bool SetBeingWritten(const std::string& folder, std::string_view set_name);

}  // namespace partiva
