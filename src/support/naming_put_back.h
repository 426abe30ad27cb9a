// Undoing a naming step that did not finish: the earlier files that a run
// kept aside in its work folder go back to their names, and the names that
// held nothing before are freed of the run's files. Used by the run itself
// when a rename fails, and by the clean-up of a work folder whose run was
// killed while naming, both from the run's journal (see naming_journal.h).
#pragma once

#include <string>
#include <vector>

#include "support/naming_journal.h"

namespace partiva {

struct PutBackResult {
  std::vector<std::string> put_back;  // earlier files back at their names
  std::vector<std::string> freed;     // names that held nothing before, freed of the run's file
  // Kept files that could not go back, each "name (reason)": they stay in
  // the work folder, which then must stay too.
  std::vector<std::string> failed;
};

// Puts back what journal records, in the folder open as parent, from the
// work folder open as work. A kept file goes back only while its name holds
// nothing, the run's own file or the earlier file itself; a file that anyone
// else put at the name stays, and the kept one is dropped, as that name's
// earlier file was replaced by them. A run's file is removed from a name
// only while it is that very file (by inode).
PutBackResult PutBackKeptFiles(int parent, int work, const NamingJournal& journal);

// Removes the kept files of journal from work: every name was taken.
void DropKeptFiles(int work, const NamingJournal& journal);

}  // namespace partiva
