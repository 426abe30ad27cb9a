// Test fixtures: a fresh temporary folder per test and files made in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partiva::testkit {

// A new empty folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// size pseudo-random bytes, the same for the same seed.
std::string RandomBytes(size_t size, uint32_t seed = 1);
// A sparse file of size bytes (reads as zeros) that takes almost no disk.
void MakeSparseFile(const std::string& path, int64_t size);
// The names of folder's entries, hidden ones too, sorted.
std::vector<std::string> FileNames(const std::string& folder);
// The same without the work folders (".partiva-work.*") that interrupted
// runs keep for a resume: the names a user or a join sees.
std::vector<std::string> FinalNames(const std::string& folder);
// The names of those work folders, sorted.
std::vector<std::string> WorkFolderNames(const std::string& folder);
// Removes them, as a user who starts over would: for the next case of a table.
void RemoveWorkFolders(const std::string& folder);

}  // namespace partiva::testkit
