// A folder as a split of doc.bin leaves it: 2500 bytes in three pieces of
// 1000 bytes, and on request its manifest and SFV file.
#pragma once

#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace partiva::testkit {

struct SplitFolder {
  SplitFolder();

  // The path of name in the folder.
  std::string Path(const std::string& name) const { return dir.File(name); }
  // doc.bin.info listing listed (default: the three pieces, in another folder).
  void Manifest(std::vector<std::string> listed = {}) const;
  // doc.bin.sfv listing listed (default: the three pieces) with the CRC-32 of
  // the 1000 bytes at the listed position.
  void Sfv(std::vector<std::string> listed = {}) const;
  // Flips one bit of the byte at offset in piece name.
  void Damage(const std::string& name, size_t offset) const;

  TempDir dir;
  std::string data;
  std::vector<std::string> names = {"doc.bin.0001", "doc.bin.0002", "doc.bin.0003"};
};

}  // namespace partiva::testkit
