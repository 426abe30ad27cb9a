#include "split/earlier_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "run/run_report.h"
#include "set/listing_text.h"
#include "set/manifest_reader.h"
#include "set/piece_set.h"
#include "split/piece_naming.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

constexpr size_t kNamesShown = 5;

// Whether a manifest's text is one that Partiva wrote: its first line, then
// a banner line of Partiva's.
bool ManifestWrittenByPartiva(const std::string& text) {
  const std::vector<std::string_view> lines = ListingLines(text);
  return lines.size() > 2 && lines[0] == "The following files were created using:" &&
         lines[1].starts_with("Partiva ") && lines[1].find(" - file splitter and joiner.") != std::string_view::npos;
}

// Whether name in folder is a regular file of exactly size bytes.
bool RegularFileOfSize(const std::string& path, int64_t size) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == size;
}

// The names, all of them when few, else the first and the last and how many.
std::string NamesText(const std::vector<std::string>& names) {
  if (names.size() <= kNamesShown) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  }
  return std::to_string(names.size()) + " pieces, " + names.front() + " to " + names.back();
}

}  // namespace

EarlierSet ReadEarlierSet(const std::string& target, const std::string& source) {
  EarlierSet earlier;
  const std::string path = ManifestPath(target, source);
  try {
    const std::string text = ReadListingText(path);
    if (!ManifestWrittenByPartiva(text)) return earlier;
    const Manifest manifest = ParseManifest(text, path);
    for (size_t i = 0; i < manifest.pieces.size(); ++i) {
      earlier.pieces.emplace_back(ListedFileName(manifest.pieces[i]), manifest.ExpectedPieceSize(i));
    }
  } catch (const std::exception&) {
    // No manifest, or none that proves anything: every piece left is named.
  }
  return earlier;
}

std::vector<std::string> RemoveEarlierPieces(RunHost& host, const std::string& target, const std::string& source,
                                             const EarlierSet& earlier, const std::vector<std::string>& ours) {
  const std::string set_name = ExtractFileName(source);
  // Sets of up to 9999 pieces: looked up by name, not searched.
  const std::unordered_set<std::string> own(ours.begin(), ours.end());
  const std::unordered_map<std::string, int64_t> listed(earlier.pieces.begin(), earlier.pieces.end());
  std::vector<std::string> removed, left;
  for (const std::string& name : FindSetMembers(target, set_name)) {
    if (own.contains(name)) continue;
    auto size = listed.find(name);
    const std::string path = JoinPath(target, name);
    if (size != listed.end() && RegularFileOfSize(path, size->second) && ::unlink(path.c_str()) == 0) {
      removed.push_back(name);
    } else {
      left.push_back(name);
    }
  }
  if (!removed.empty()) {
    host.AddToLog(true, "Removed the pieces of an earlier split of " + set_name + " beyond this split's " +
                            std::to_string(ours.size()) + ", as its manifest listed them: " + NamesText(removed));
  }
  return left;
}

std::string EarlierPiecesWarning(const std::vector<std::string>& left, const std::string& manifest_name) {
  const bool one = left.size() == 1;
  return "Warning: left in the folder, not part of this split: " + NamesText(left) + ". No manifest of an earlier " +
         "split lists " + (one ? "it" : "them") + " as " + (one ? "it is" : "they are") + "; move " +
         (one ? "it" : "them") + " away, or a join without " + manifest_name + " may take " +
         (one ? "it for a piece" : "them for pieces") + " of this set.";
}

}  // namespace partiva
