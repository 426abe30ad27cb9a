// A small tmpfs mounted on a fresh folder, for the runs that must meet a
// full disk; unmounted on destruction. Where none can be mounted (no
// privilege, no tmpfs), Mounted() is false and the test skips itself.
#pragma once

#include <cstdint>
#include <string>

#include "testkit/temp_dir.h"

namespace partiva::testkit {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(int64_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // The mount point, without a trailing separator.
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

inline constexpr char kNoTmpfsMessage[] = "no tmpfs can be mounted here (it needs root and a kernel that allows it)";

// Fills the file system of folder up to its last block with the file name.
void FillFileSystem(const std::string& path);

}  // namespace partiva::testkit
