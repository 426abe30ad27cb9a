/*
 * Makes a real split set on disk by running SplitFile itself, then lets a test break it. The
 * constructor writes orig.bin, makes the folders set and out, and splits into set; Remove and
 * Damage then change files there, under the names that Piece and Recovery build. data keeps the
 * original bytes in memory.
 */
#include "testkit/recovery_split.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "split/split_run.h"
#include "testkit/recording_host.h"

namespace partiva::testkit {

RecoverySplit::RecoverySplit(int64_t original_size, int64_t piece_size, int32_t recovery, uint32_t seed,
                             int32_t par2_percent)
    : data(RandomBytes(static_cast<size_t>(original_size), seed)) {
  WriteFile(dir.File("orig.bin"), data);
  ::mkdir(dir.File("set").c_str(), 0755);
  ::mkdir(dir.File("out").c_str(), 0755);
  SplitSettings settings;
  settings.source = dir.File("orig.bin");
  settings.target = dir.File("set");
  settings.split_size = piece_size;
  settings.write_sfv = true;
  settings.recovery_pieces = recovery;
  settings.par2_percent = par2_percent;
  RecordingHost host;
  CancelFlag cancelled{false};
  // The host is local to this constructor, so its log goes into the exception; otherwise the
  // reason for the failure would be lost.
  if (!SplitFile(settings, host, cancelled).Succeeded()) {
    std::string log;
    for (const std::string& line : host.lines) log += line + "\n";
    throw std::runtime_error("the split for the test failed:\n" + log);
  }
}

std::string RecoverySplit::Piece(int number) const {
  char name[32];
  std::snprintf(name, sizeof name, "orig.bin.%04d", number);
  return name;
}

std::string RecoverySplit::Recovery(int number) const {
  char name[32];
  std::snprintf(name, sizeof name, "orig.bin.rec%02d", number);
  return name;
}

void RecoverySplit::Remove(const std::string& name) const { ::unlink(SetPath(name).c_str()); }

void RecoverySplit::Damage(const std::string& name, int64_t offset) const {
  std::fstream file(SetPath(name), std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(offset);
  char byte = 0;
  file.get(byte);
  // Reading moved the position past the byte, so it is set back, which a file stream also needs
  // between a read and a write.
  file.seekp(offset);
  // 0x41 becomes 0x51; the same call again would restore it.
  file.put(static_cast<char>(byte ^ 0x10));
}

uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace partiva::testkit
