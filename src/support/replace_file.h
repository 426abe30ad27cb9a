// A file that takes the place of the one at its final path only once it is
// complete. It is written under a temporary name in the run's work folder
// (see work_folder.h), which lies in the final path's folder, and renamed
// into place by Commit, so a cancel, an error, a full disk, a kill or a crash
// leaves any earlier file of that name as it was. A symbolic link at the
// final path is replaced by the new file, never written through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/file_error.h"
#include "support/file_stamp.h"
#include "support/raw_file.h"
#include "support/work_folder.h"

namespace partiva {

// Commit found another file at the final path than the one the run saw there.
class FinalNameChangedError : public FileError {
 public:
  using FileError::FileError;
};

// What stands at path itself (a symbolic link is not followed): which file,
// its size and times; exists is false when nothing does. A folder counts.
FileStamp StampOfName(const std::string& path);

class ReplacementFile {
 public:
  // Creates the temporary in work, which must lie in final_path's folder
  // (std::logic_error otherwise). Throws FileError naming final_path when it
  // cannot be created.
  static ReplacementFile Create(const std::string& final_path, WorkFolder& work);
  // The same in a work folder of its own, made in final_path's folder and
  // removed with the temporary: for a file replaced on its own, outside a
  // run that has a work folder. Throws FileError also when the work folder
  // cannot be made.
  static ReplacementFile Create(const std::string& final_path);

  // A file of an earlier run that it wrote to temporary in its work folder
  // and kept for a resume; this run names it like one it wrote itself.
  static ReplacementFile Resume(const std::string& final_path, std::string temporary);

  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // Discard

  // The open temporary; its messages name the final path.
  RawFile& File() { return file_; }
  // Where the bytes are: the temporary until Commit, then the final path.
  const std::string& CurrentPath() const { return committed_ ? final_path_ : temporary_path_; }
  const std::string& FinalPath() const { return final_path_; }
  bool Committed() const { return committed_; }
  // Whether a temporary waits for Commit or Discard.
  bool Pending() const { return !committed_ && !temporary_path_.empty(); }

  // What the run saw at the final path: Commit puts the file in place only
  // while the same file, unchanged, still stands there (or still nothing).
  // Create takes it as the final path stands then; a run that looked
  // earlier gives what it saw.
  void ExpectAtFinalPath(const FileStamp& seen) { seen_at_final_ = seen; }
  // Whether a file stood at the final path when the run looked: once
  // CheckFinalPathUnchanged holds, whether one stands there now.
  bool FoundAtFinalPath() const { return seen_at_final_.exists; }

  // Throws FinalNameChangedError when the final path no longer holds what
  // the run saw there.
  void CheckFinalPathUnchanged() const;

  // How Commit treats the data before the rename.
  enum class Flush { First, Later };

  // Closes the file if it is still open and renames it to the final path.
  // With Flush::First the data is forced to the device before the rename, so
  // that a crash leaves either the earlier file or the whole new one; a
  // caller that flushes the file itself later may skip that. Throws
  // FinalNameChangedError, renaming nothing, when the final path no longer
  // holds what the run saw there, and FileError when the rename fails; the
  // temporary then stays until Discard.
  void Commit(Flush flush = Flush::First);
  // Closes the file quietly and removes the temporary, unless committed.
  void Discard() noexcept;
  // Closes the file quietly and leaves the temporary where it is, for a
  // later run to go on from; this one no longer answers for it.
  void KeepTemporary() noexcept;

 private:
  // A replacement of final_path whose temporary, just created, is file.
  static ReplacementFile Adopt(const std::string& final_path, std::string temporary, RawFile file);

  std::string final_path_;
  std::string temporary_path_;
  RawFile file_;
  bool committed_ = false;
  FileStamp seen_at_final_;
  std::optional<WorkFolder> own_work_;  // made by the one-argument Create
};

}  // namespace partiva
