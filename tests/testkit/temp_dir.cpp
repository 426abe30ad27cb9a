/*
 * Gives tests a folder of their own and the helpers that fill, read and list it. TempDir owns the
 * folder from construction to destruction; the free functions take plain paths and work on other
 * folders too. The listing functions all build on FileNames, and those that write or read files
 * throw on failure, so a broken fixture stops the test early.
 */
#include "testkit/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace partiva::testkit {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "partiva-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the buffer itself, so pattern holds the real folder name
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  // The standard fixes the output of mt19937, so a seed gives the same bytes with every library.
  for (char& c : bytes) c = static_cast<char>(engine() & 0xFF);
  return bytes;
}

void MakeSparseFile(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // ftruncate sets the length without writing data, which leaves the file one hole.
  if (fd < 0 || ::ftruncate(fd, size) != 0) throw std::runtime_error("cannot make sparse file " + path);
  ::close(fd);
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FinalNames(const std::string& folder) {
  std::vector<std::string> names = FileNames(folder);
  // The same prefix test as in WorkFolderNames, reversed: each entry of the folder is in exactly
  // one of the two lists.
  std::erase_if(names, [](const std::string& name) { return name.starts_with(".partiva-work."); });
  return names;
}

std::vector<std::string> WorkFolderNames(const std::string& folder) {
  std::vector<std::string> names = FileNames(folder);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(".partiva-work."); });
  return names;
}

void RemoveWorkFolders(const std::string& folder) {
  // The names are collected before the first removal, so the folder does not change while it is
  // being iterated.
  for (const std::string& name : WorkFolderNames(folder)) std::filesystem::remove_all(folder + "/" + name);
}

}  // namespace partiva::testkit
