// A file that takes the place of the one at its final path only once it is
// complete. It is written under a temporary name of its own kind in the same
// folder (".<name>.<random>.partiva-tmp") and renamed into place by Commit,
// so a cancel, an error, a full disk, a kill or a crash leaves any earlier
// file of that name as it was. A symbolic link at the final path is replaced
// by the new file, never written through.
#pragma once

#include <string>
#include <string_view>

#include "support/raw_file.h"

namespace partiva {

class ReplacementFile {
 public:
  // Creates the temporary beside final_path. Throws FileError naming
  // final_path when it cannot be created.
  static ReplacementFile Create(const std::string& final_path);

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

  // How Commit treats the data before the rename.
  enum class Flush { First, Later };

  // Closes the file if it is still open and renames it to the final path.
  // With Flush::First the data is forced to the device before the rename, so
  // that a crash leaves either the earlier file or the whole new one; a
  // caller that flushes the file itself later may skip that. Throws
  // FileError; the temporary then stays until Discard.
  void Commit(Flush flush = Flush::First);
  // Closes the file quietly and removes the temporary, unless committed.
  void Discard() noexcept;

 private:
  std::string final_path_;
  std::string temporary_path_;
  RawFile file_;
  // A second descriptor of the temporary that holds its lock until it is
  // renamed or removed, so that RemoveStaleTemporaries leaves it alone.
  int lock_handle_ = -1;
  bool committed_ = false;
};

// Whether a file name is that of a ReplacementFile's temporary.
bool IsReplacementTemporary(std::string_view name);

// Removes from folder ("" is the current folder) the temporaries that runs
// killed before their end left behind: those that no live run holds.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace partiva
