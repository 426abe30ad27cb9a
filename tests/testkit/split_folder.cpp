/*
 * Writes the files of a split by hand, without running the splitter. The constructor cuts data
 * into the pieces; Manifest and Sfv compute their checksums from data in memory, not from the
 * files, so they describe the undamaged set even when called after Damage.
 */
#include "testkit/split_folder.h"

#include <algorithm>

#include "set/sfv_file.h"
#include "split/split_manifest.h"
#include "support/crc32.h"

namespace partiva::testkit {
namespace {

uint32_t Crc(const std::string& bytes) { return FinishCrc(UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart)); }

}  // namespace

SplitFolder::SplitFolder() : data(RandomBytes(2500, 7)) {
  // The third piece starts at 2000 and gets the 500 bytes left.
  for (size_t i = 0; i < names.size(); ++i) WriteFile(dir.File(names[i]), data.substr(i * 1000, 1000));
}

void SplitFolder::Manifest(std::vector<std::string> listed) const {
  if (listed.empty()) {
    for (const auto& name : names) listed.push_back("/far/away/" + name);
  }
  partiva::Manifest manifest{"/far/away/doc.bin", 2500, 1000, Crc(data), Crc(data), listed};
  WriteFile(dir.File("doc.bin.info"), ManifestText(manifest));
}

void SplitFolder::Sfv(std::vector<std::string> listed) const {
  if (listed.empty()) listed = names;
  std::vector<SfvEntry> entries;
  for (size_t i = 0; i < listed.size(); ++i) {
    // substr throws for a start past the end, so a fourth listed name, at 3000, is held to 2500
    // and gets the CRC-32 of no bytes.
    entries.push_back({listed[i], Crc(data.substr(std::min<size_t>(i * 1000, data.size()), 1000))});
  }
  WriteFile(dir.File("doc.bin.sfv"), SfvText(entries));
}

void SplitFolder::Damage(const std::string& name, size_t offset) const {
  std::string bytes = ReadFile(dir.File(name));
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x10);
  WriteFile(dir.File(name), bytes);
}

}  // namespace partiva::testkit
