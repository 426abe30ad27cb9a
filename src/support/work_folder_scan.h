// What other runs of Partiva left, or are writing, in an output folder: the
// work folders (see work_folder.h) found there, told apart by their marker
// and its lock, never by a name alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// Removes from folder ("" is the current folder) the work folders that runs
// killed before their end left behind, and nothing else. A work folder is
// removed only when it is a folder (a symbolic link is never followed) owned
// by this user, its marker is one that this program wrote and no live run
// holds its lock, and it holds nothing but that run's files: temporaries
// named for the sets its marker names, and, of a run killed while naming its
// outputs, its naming journal (naming only outputs of those sets) and the
// earlier files it kept aside. Those earlier files go back to their names
// first (see naming_put_back.h), unless the journal says every name was
// taken. Anything else in it (a sub-folder, a link, another user's file, a
// file of another name, one of inputs, the files this run reads, under any
// name) leaves the whole folder as it is. Gives one line naming the files
// put back, and one for each dead folder of this user left, naming it and
// the file that kept it; other folders that cannot be removed stay quietly.
std::vector<std::string> RemoveStaleWorkFolders(const std::string& folder, const std::vector<std::string>& inputs);

// The run of Partiva that writes a set, as its marker tells it.
struct SetWriter {
  long pid = 0;
  std::string run;  // "split", "join", "repair"; empty when the marker does not say

  // "a split, process 1234", for a message that names the run.
  std::string Text() const;
};

// The live run of Partiva, of this user or another, that writes the set
// set_name in folder: its work folder there is locked and its marker names
// the set. The work folder own_work (a path, as WorkFolder::Path gives it)
// is the caller's own and is not looked at.
std::optional<SetWriter> FindSetWriter(const std::string& folder, std::string_view set_name,
                                       const std::string& own_work = {});

// Whether FindSetWriter finds one.
bool SetBeingWritten(const std::string& folder, std::string_view set_name);

}  // namespace partiva
