// A set split with recovery pieces, for the runs that read them: the
// original orig.bin in the test's folder, its pieces, manifest, SFV file and
// recovery pieces in the folder "set", an empty folder "out" for joins.
#pragma once

#include <cstdint>
#include <string>

#include "testkit/temp_dir.h"

namespace partiva::testkit {

struct RecoverySplit {
  // original_size random bytes (from seed) in pieces of piece_size, with
  // recovery recovery pieces per group and PAR2 files of par2_percent; the
  // split must succeed.
  RecoverySplit(int64_t original_size, int64_t piece_size, int32_t recovery, uint32_t seed = 11,
                int32_t par2_percent = 0);

  std::string SetPath(const std::string& name) const { return dir.File("set/" + name); }
  std::string Piece(int number) const;     // "orig.bin.0001" for 1
  std::string Recovery(int number) const;  // "orig.bin.rec01" for 1
  void Remove(const std::string& name) const;
  // Flips one bit of the byte at offset in the named file of the set.
  void Damage(const std::string& name, int64_t offset) const;
  std::string Manifest() const { return SetPath("orig.bin.info"); }
  std::string OutFolder() const { return dir.File("out"); }

  TempDir dir;
  std::string data;
};

// The CRC-32 of bytes by zlib, a reference independent of the program's own.
uint32_t ZlibCrc(const std::string& bytes);

}  // namespace partiva::testkit
