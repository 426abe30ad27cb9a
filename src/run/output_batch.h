// Every output of one run, named together: the one way a run's files take
// their final names. Before the first rename every name is checked again,
// and each earlier file that a rename will replace is kept aside in the
// run's work folder, written down in its naming journal (see
// support/naming_journal.h), until the last name is taken and the folder's
// entries are on the device. When any rename fails, or the run is killed in
// between (then the clean-up of the next run does it), the kept files go back
// and the names that held nothing before are freed: a naming that fails
// leaves the folder as it was before the run.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "run/run_host.h"
#include "support/naming_journal.h"
#include "support/replace_file.h"
#include "support/work_folder.h"

namespace partiva {

class OutputBatch {
 public:
  // For a run of the kind run ("split", "join", "repair", "PAR2 run"), as
  // the log names it, whose files lie in work.
  OutputBatch(RunHost& host, WorkFolder& work, std::string run);

  // Adds file (its temporary in work) to be named, in the order of the calls:
  // the order in which a crash may leave the names taken.
  void Add(ReplacementFile& file);

  // Names every file added and logs their names. The host hears the names
  // taken as the count of the naming phase, of the files added. Throws RunError when a name
  // can no longer be taken (nothing is renamed then), FinalNameChangedError
  // or FileError when a rename fails; the log then says what was put back.
  void Name();

  // The final paths named, once Name has succeeded.
  const std::vector<std::string>& Named() const { return named_; }

 private:
  std::vector<NamingEntry> Plan() const;
  void KeepAside(const std::vector<NamingEntry>& entries);
  void Rename();
  void ReportNamed(size_t named, bool last);
  void PutBack(const NamingJournal& journal) noexcept;
  std::string JournalPath() const;

  RunHost& host_;
  WorkFolder& work_;
  std::string run_;
  std::vector<ReplacementFile*> files_;
  std::vector<std::string> named_;
  std::chrono::steady_clock::time_point reported_{};  // when the host last heard the count
};

}  // namespace partiva
