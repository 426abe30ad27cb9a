// A run's own folder inside its output folder, ".partiva-work.<random>"
// (mode 0700), where the run's files stay under temporary names until they
// take their final names beside it. A marker file that only this program
// writes, locked for as long as the run lives, tells the folder from a
// user's files and a live run's folder from one that a killed run left (see
// work_folder_scan.h): a later run removes only what a run of Partiva made.
// The files go into the work folder, not beside their final names, because
// no name pattern alone can tell a run's temporary from a user's file.
#pragma once

#include <optional>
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

  // Takes over the work folder work_name in folder that a run which ended
  // early kept for a resume: locks its marker (nothing when a live run holds
  // it or it is no marker of ours), says in it that this run, of the kind run
  // writing set_name, holds it now, and counts every file in it as the
  // folder's own, so that Remove clears them all.
  static std::optional<WorkFolder> TakeOver(const std::string& folder, const std::string& work_name,
                                            std::string_view set_name, std::string_view run = {});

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
  // The path of the file name in the work folder, which Remove removes with
  // the rest: for a file of the run's own with a name of its own.
  std::string OwnPath(std::string_view name);
  // Removes every file the folder holds but the marker and those named keep.
  void RemoveAllBut(const std::vector<std::string>& keep) noexcept;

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

  // Keeps the folder, its marker and the files named keep (names inside the
  // folder) through Remove, for a later run to go on from them; every other
  // file it made goes. The lock ends with Remove all the same.
  void KeepForResume(std::vector<std::string> keep) {
    kept_ = std::move(keep);
    keep_for_resume_ = true;
  }
  // The same for every file in it.
  void KeepEverything() { KeepForResume(names_made_); }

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
  bool keep_for_resume_ = false;
  std::vector<std::string> kept_;
};

}  // namespace partiva
