/*
 * Finds the PAR2 files that belong to a stem, first by name and then by the set id in their first
 * packet header, so that volumes under other names are found too. Paths are built as folder +
 * name, so a folder that is not empty must end in its separator.
 */
#include "par2/par2_set_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "par2/par2_packet.h"
#include "par2/par2_volumes.h"
#include "support/file_error.h"
#include "support/raw_file.h"

namespace partiva {

bool HasPar2Index(const std::string& folder, const std::string& stem) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder + Par2IndexName(stem), error);
}

std::optional<Md5Digest> Par2LeadingSetId(const std::string& path) {
  std::array<uint8_t, kPar2HeaderLength> header{};
  try {
    RawFile file = RawFile::OpenForReading(path);
    // A file shorter than one packet header has no id to give.
    if (file.ReadAt(header.data(), kPar2HeaderLength, 0) != kPar2HeaderLength) return std::nullopt;
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (!std::equal(kPar2Magic.begin(), kPar2Magic.end(), header.begin())) return std::nullopt;
  Md5Digest id{};
  std::memcpy(id.data(), header.data() + 32, id.size());  // after the magic, the length and the packet's MD5
  return id;
}

std::vector<std::string> Par2FilesOf(const std::string& folder, const std::string& stem) {
  const std::string index = Par2IndexName(stem);
  std::error_code error;
  std::vector<std::string> own;
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".par2") || !entry.is_regular_file(error)) continue;
    (IsPar2FileOf(name, stem) ? own : others).push_back(name);
  }
  if (own.empty()) return {};
  std::sort(own.begin(), own.end(), [&](const std::string& a, const std::string& b) {
    // The index beats any other name, and the rest sort by name; its set id is therefore the one
    // compared below when it exists.
    return (a == index) != (b == index) ? a == index : a < b;
  });
  std::vector<std::string> files;
  for (const std::string& name : own) files.push_back(folder + name);
  const std::optional<Md5Digest> set_id = Par2LeadingSetId(files.front());
  if (!set_id) return files;
  std::sort(others.begin(), others.end());
  for (const std::string& name : others) {
    // set_id holds a value here, so a file without a readable leading header never matches.
    if (Par2LeadingSetId(folder + name) == set_id) files.push_back(folder + name);
  }
  return files;
}

}  // namespace partiva
