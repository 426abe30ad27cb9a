// A run's own folder inside its output folder, ".partiva-work.<random>"
// (mode 0700), where the run's files stay under temporary names until they
// take their final names beside it. A marker file that only this program
// writes, locked for as long as the run lives, tells the folder from a
// user's files and a live run's folder from one that a killed run left (see
// work_folder_scan.h): a later run removes only what a run of Partiva made.
// The files go into the work folder, not beside their final names, because
// no name pattern alone can tell a run's temporary from a user's file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace partiva {

class WorkFolder {
 public:
  // Creates the work folder in folder ("" is the current folder) for a run
  // of the kind run ("split", "join", "repair"; may be empty) that writes
  // the set set_name there, with its marker, and locks the marker. Throws
  // FileError naming folder and the system's reason. Tests make it fail with
  // a Create fault on the path "<folder>/.partiva-work".
  static WorkFolder Create(const std::string& folder, std::string_view set_name, std::string_view run = {});

  WorkFolder() = default;
  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&& other) noexcept;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();  // Remove

  // The work folder, e.g. "out/.partiva-work.Ab3dEf".
  const std::string& Path() const { return path_; }
  // The folder it was made in, as given to Create.
  const std::string& Parent() const { return parent_; }
  bool Exists() const { return marker_handle_ >= 0; }

  // A path inside the work folder, not handed out before, for a file that
  // will take the name final_name; the name keeps the start of final_name
  // so that a user who finds the file sees what it was for.
  std::string TemporaryPath(std::string_view final_name);
  // Whether path lies directly in Parent(), so that a file in the work
  // folder can be renamed to it without crossing file systems.
  bool IsInParent(const std::string& path) const;

  // The open folders, for a caller that works on names inside them.
  int FolderHandle() const { return folder_handle_; }
  int ParentHandle() const { return parent_handle_; }

  // Keeps the marker and the folder through Remove: the folder holds earlier
  // files that could not go back to their names, and the clean-up of a later
  // run, finding it dead, puts them back (see work_folder_scan.h).
  void LeaveForRecovery() { leave_for_recovery_ = true; }

  // Removes the files of the paths handed out that are still there, the
  // marker and the work folder (when nothing else is in it), and ends the
  // lock. Nothing else is touched. Quiet: a cleanup must not hide the error
  // that ended the run.
  void Remove() noexcept;

 private:
  // Opens the new folder and writes and locks its marker: 0, or the errno
  // of the step that failed.
  int OpenAndMark(std::string_view set_name, std::string_view run);

  std::string parent_;
  std::string path_;
  int parent_handle_ = -1;
  int folder_handle_ = -1;
  // Open for the folder's whole life: its lock says the run is alive.
  int marker_handle_ = -1;
  std::vector<std::string> names_made_;
  unsigned long temporaries_named_ = 0;
  bool leave_for_recovery_ = false;
};

}  // namespace partiva
