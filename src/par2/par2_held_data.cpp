/*
 * Groups each scanned file's slice matches by the set's file they belong to, leaving out the file
 * it is described as, and words each group as one line. Names pass through EscapeControlCharacters
 * before they are shown.
 */
#include "par2/par2_held_data.h"

#include <algorithm>
#include <map>
#include <set>

#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

std::string HeldLine(const std::string& holder, const Par2File& file, size_t slices_held) {
  const std::string name = EscapeControlCharacters(file.name);
  if (slices_held == file.slices.size()) return holder + " holds the data of " + name;
  return holder + " holds " + std::to_string(slices_held) + " of the " + std::to_string(file.slices.size()) +
         " slices of " + name;
}

}  // namespace

std::vector<std::string> Par2DataHeldElsewhere(const Par2Set& set, const std::vector<Par2ScanFile>& files,
                                               const Par2SliceScan& scan) {
  std::vector<std::string> lines;
  // Files and scan results are paired by index, so the shorter list ends the loop.
  for (size_t i = 0; i < files.size() && i < scan.scanned.size(); ++i) {
    std::map<std::string, std::pair<size_t, std::set<int64_t>>> held;  // by the set's file name
    for (const Par2SliceMatch& match : scan.scanned[i].matches) {
      if (files[i].described == match.file) continue;
      auto& [file, slices] = held[set.files[match.file].name];
      file = match.file;
      // A slice matched at several offsets counts once: matches of slices 2, 2 and 5 make two
      // held, so the count cannot be inflated by repeats.
      slices.insert(match.slice);
    }
    const std::string holder = EscapeControlCharacters(ExtractFileName(files[i].path));
    for (const auto& [name, entry] : held)
      lines.push_back(HeldLine(holder, set.files[entry.first], entry.second.size()));
  }
  return lines;
}

}  // namespace partiva
