#include "set/piece_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <set>

#include "set/listing_text.h"
#include "set/piece_discovery.h"
#include "set/piece_runs.h"
#include "set/recovery_piece_names.h"
#include "set/sfv_file.h"
#include "support/crc_combine.h"
#include "support/file_error.h"
#include "support/number_format.h"
#include "support/path_parts.h"
#include "support/shown_text.h"
#include "support/text_to_int.h"

namespace partiva {
namespace {

int64_t NumberOf(std::string_view name) { return TextToInt(ExtractFileExt(name)).value_or(-1); }

// A name from a folder or a list, as a message shows it.
std::string Shown(std::string_view name) { return EscapeControlCharacters(name); }

// Names in the order of their numbers, equal numbers by their bytes
// (std::string compares as unsigned char), so every zero-padded set keeps
// byte order. A list's own order says nothing: other tools write theirs
// sorted by name ("a.1", "a.10", "a.2").
void SortByNumber(std::vector<std::string>& names) {
  std::vector<std::pair<int64_t, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(NumberOf(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& [number, name] : keyed) names.push_back(std::move(name));
}

// Sizes of pieces[begin, end) as a directory search reports them (anything
// but a regular file counts 0 and is marked), each relative to the folder handle.
void FillSizes(int handle, std::vector<SetPiece>& pieces, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    struct stat info {};
    if (!pieces[i].found) continue;
    if (::fstatat(handle, pieces[i].name.c_str(), &info, 0) != 0) continue;
    pieces[i].regular = S_ISREG(info.st_mode);
    if (pieces[i].regular) pieces[i].size = info.st_size;
  }
}

// The Join page refreshes after every keystroke, for up to 9999 pieces: a
// large set is measured on two threads.
void FillSizes(const std::string& folder, std::vector<SetPiece>& pieces) {
  constexpr size_t kParallelFrom = 512;
  int handle = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  if (pieces.size() < kParallelFrom) {
    FillSizes(handle, pieces, 0, pieces.size());
  } else {
    size_t half = pieces.size() / 2;
    auto first_half = std::async(std::launch::async, [&] { FillSizes(handle, pieces, 0, half); });
    FillSizes(handle, pieces, half, pieces.size());
    first_half.get();
  }
  ::close(handle);
}

std::string Shortened(std::string_view text) {
  constexpr size_t kShown = 80;
  return Shown(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

// The piece a listed path names, by file name alone: nothing outside the
// set's folder is ever opened, whatever folders the list gives. A manifest
// written on Windows separates its folders with backslashes.
std::string ListedPieceName(std::string_view listed, const std::string& stem, const std::string& list_path) {
  std::string name = ListedFileName(listed);
  if (IsPieceOf(name, stem)) return name;
  size_t backslash = name.find_last_of('\\');
  if (backslash != std::string::npos && IsPieceOf(std::string_view(name).substr(backslash + 1), stem)) {
    return name.substr(backslash + 1);
  }
  throw ListingError("'" + list_path + "' lists '" + Shortened(listed) + "', which is no piece of '" + Shown(stem) +
                     "': the list belongs to another set");
}

class SetResolver {
 public:
  SetResolver(PieceSet& set, std::vector<std::string> members) : set_(set), members_(std::move(members)) {}

  void Resolve();
  void ResolveDescribed(const std::string& list_path, const std::vector<DescribedPiece>& described);

 private:
  void ReadLists();
  std::vector<SetPiece> FromManifest(const std::string& path);
  void AddSfv(const std::string& path, std::vector<SetPiece>& pieces);
  void CompareLists();
  void FindListFaults();
  void FindSameNumbers();
  void FindNumberFaults();
  void FindUnequalSizes();
  void Add(PieceFault fault, const std::string& name, std::string text) {
    set_.findings.push_back({fault, name, std::move(text)});
  }

  PieceSet& set_;
  std::vector<std::string> members_;  // found, in number order
};

void SetResolver::Resolve() {
  try {
    ReadLists();
  } catch (const std::runtime_error& error) {  // ListingError or FileError
    set_.listing_error = error.what();
    set_.manifest.reset();
    set_.manifest_path.clear();
    set_.sfv_path.clear();
    set_.pieces.clear();
    set_.lists_agree.reset();
  }
  if (!set_.Listed()) {
    for (const std::string& name : members_) set_.pieces.push_back({name, true, 0, {}, {}});
  }
  FillSizes(set_.folder, set_.pieces);
  if (set_.Listed()) {
    CompareLists();
    FindListFaults();
  } else {
    FindNumberFaults();
    FindUnequalSizes();
  }
}

// The pieces a later layer's list describes, as a manifest of their names
// and sizes would give them.
void SetResolver::ResolveDescribed(const std::string& list_path, const std::vector<DescribedPiece>& described) {
  std::vector<std::string> names;
  std::map<std::string, int64_t, std::less<>> sizes;
  for (const DescribedPiece& piece : described) {
    if (!sizes.emplace(piece.name, piece.size).second) {
      set_.listing_error = "'" + list_path + "' describes '" + Shown(piece.name) + "' twice";
      return;
    }
    names.push_back(piece.name);
  }
  SortByNumber(names);
  std::set<std::string, std::less<>> found(members_.begin(), members_.end());
  set_.pieces.clear();
  set_.findings.clear();
  for (std::string& name : names) {
    const bool there = found.contains(name);
    const int64_t size = sizes.at(name);
    set_.pieces.push_back({std::move(name), there, 0, size, {}});
  }
  set_.par2_path = list_path;
  FillSizes(set_.folder, set_.pieces);
  FindListFaults();
}

void SetResolver::ReadLists() {
  const std::string base = set_.folder + set_.stem;
  struct stat info {};
  bool has_manifest = ::stat((base + ".info").c_str(), &info) == 0;
  bool has_sfv = ::stat((base + ".sfv").c_str(), &info) == 0;
  std::vector<SetPiece> pieces;
  if (has_manifest) pieces = FromManifest(base + ".info");
  if (has_sfv) AddSfv(base + ".sfv", pieces);
  std::set<std::string, std::less<>> found(members_.begin(), members_.end());
  for (SetPiece& piece : pieces) piece.found = found.contains(piece.name);
  set_.pieces = std::move(pieces);
}

// The manifest's pieces in number order: the n-th of them holds the n-th
// slice of the original, whatever line lists it.
std::vector<SetPiece> SetResolver::FromManifest(const std::string& path) {
  Manifest manifest = ReadManifest(path);
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  for (const std::string& listed : manifest.pieces) {
    names.push_back(ListedPieceName(listed, set_.stem, path));
    if (!seen.insert(names.back()).second) {
      throw ListingError("the manifest '" + path + "' lists '" + Shown(names.back()) + "' twice");
    }
  }
  SortByNumber(names);
  std::vector<SetPiece> pieces;
  for (size_t i = 0; i < names.size(); ++i) {
    pieces.push_back({std::move(names[i]), false, 0, manifest.ExpectedPieceSize(i), {}});
  }
  set_.manifest = std::move(manifest);
  set_.manifest_path = path;
  return pieces;
}

// The SFV alone lists the set, or gives the CRCs of the manifest's pieces:
// then both must list the same pieces.
void SetResolver::AddSfv(const std::string& path, std::vector<SetPiece>& pieces) {
  std::map<std::string, uint32_t, std::less<>> crcs;
  std::vector<std::string> names;
  for (const SfvEntry& entry : ReadSfv(path)) {
    names.push_back(ListedPieceName(entry.name, set_.stem, path));
    if (!crcs.emplace(names.back(), entry.crc).second) {
      throw ListingError("'" + path + "' lists '" + Shown(names.back()) + "' twice");
    }
  }
  set_.sfv_path = path;
  if (!set_.manifest) {
    SortByNumber(names);
    for (std::string& name : names) pieces.push_back({name, false, 0, {}, crcs.at(name)});
    return;
  }
  bool same = crcs.size() == pieces.size();
  for (SetPiece& piece : pieces) {
    auto crc = crcs.find(piece.name);
    if (crc == crcs.end()) {
      same = false;
      break;
    }
    piece.listed_crc = crc->second;
  }
  if (!same) {
    throw ListingError("the manifest '" + set_.manifest_path + "' and '" + path +
                       "' list different pieces: one of them belongs to another set");
  }
}

// With both lists, the SFV's CRCs of the pieces, combined over the sizes
// the manifest gives them, must make the manifest's Source CRC32.
void SetResolver::CompareLists() {
  if (!set_.manifest || !set_.HasSfv()) return;
  uint32_t combined = 0;  // the CRC-32 of no bytes
  for (const SetPiece& piece : set_.pieces) combined = CombineCrc(combined, *piece.listed_crc, *piece.listed_size);
  set_.lists_agree = combined == set_.manifest->source_crc;
}

void SetResolver::FindListFaults() {
  std::set<std::string, std::less<>> listed;
  for (const SetPiece& piece : set_.pieces) {
    listed.insert(piece.name);
    if (!piece.found) {
      Add(PieceFault::Missing, piece.name, Shown(piece.name) + ": missing");
    } else if (!piece.regular) {
      Add(PieceFault::NotAFile, piece.name,
          Shown(piece.name) + ": not a file (a folder, pipe or device has that name)");
    } else if (piece.listed_size && piece.size != *piece.listed_size) {
      bool shorter = piece.size < *piece.listed_size;
      Add(shorter ? PieceFault::Short : PieceFault::Long, piece.name,
          Shown(piece.name) + (shorter ? ": short, " : ": long, ") + std::to_string(piece.size) + " bytes where " +
              std::to_string(*piece.listed_size) + " are listed");
    }
  }
  FindSameNumbers();
  const std::string list = set_.DecidingListName();
  for (const std::string& name : members_) {
    if (!listed.contains(name)) Add(PieceFault::Extra, name, Shown(name) + ": extra, not listed in " + Shown(list));
  }
}

// A list that gives two names one number ("a.1", "a.0001") leaves their
// order open.
void SetResolver::FindSameNumbers() {
  for (size_t i = 1; i < set_.pieces.size(); ++i) {
    const std::string& previous = set_.pieces[i - 1].name;
    const std::string& name = set_.pieces[i].name;
    if (NumberOf(previous) == NumberOf(name)) {
      Add(PieceFault::SameNumber, name, Shown(previous) + " and " + Shown(name) + " carry the same number");
    }
  }
}

// Without a list only the numbers tell: a set starts at 0 or 1 and runs on
// without a gap; two names with one number (".1", ".0001") are one too many.
void SetResolver::FindNumberFaults() {
  int64_t expected = 1;
  const std::string* previous = nullptr;
  for (const std::string& name : members_) {
    int64_t number = NumberOf(name);
    if (previous && number == NumberOf(*previous)) {
      Add(PieceFault::SameNumber, name, Shown(*previous) + " and " + Shown(name) + " carry the same number");
    } else if (!previous && number == 0) {
      expected = 0;
    } else if (number > expected) {
      std::string where = previous ? "between " + Shown(*previous) + " and " + Shown(name) : "before " + Shown(name);
      std::string numbers = number == expected + 1 ? "no piece numbered " + std::to_string(expected)
                                                   : "no pieces numbered " + std::to_string(expected) + " to " +
                                                         std::to_string(number - 1);
      Add(PieceFault::Gap, "", numbers + " (" + where + ")");
    } else if (number < expected) {
      Add(PieceFault::Gap, "", "no piece numbered " + std::to_string(expected) + " (" + Shown(name) + " comes first)");
    }
    expected = number + 1;
    previous = &name;
  }
}

// Without a list, only the sizes can tell pieces of two splits apart: every
// piece but the last has the size of the first. A folder or device among
// them is refused by the join on its own.
void SetResolver::FindUnequalSizes() {
  if (set_.pieces.size() < 3) return;
  const SetPiece& first = set_.pieces.front();
  if (!first.regular) return;
  for (size_t i = 1; i + 1 < set_.pieces.size(); ++i) {
    const SetPiece& piece = set_.pieces[i];
    if (!piece.regular || piece.size == first.size) continue;
    Add(PieceFault::UnequalSize, piece.name,
        Shown(piece.name) + " is " + FormatGrouped(piece.size) + " bytes where " +
            (i == 1 ? "the piece before it is " : "the pieces before it are ") + FormatGrouped(first.size) +
            " bytes: these are not the pieces of one split");
    return;
  }
}

}  // namespace

std::optional<std::string> PieceSetStem(std::string_view piece_name) {
  size_t dot = piece_name.rfind('.');
  if (dot == std::string_view::npos || !PassesNumberTest(piece_name.substr(dot + 1))) return std::nullopt;
  return std::string(piece_name.substr(0, dot));
}

bool IsPieceOf(std::string_view name, std::string_view stem) {
  return name.size() > stem.size() + 1 && name.starts_with(stem) && name[stem.size()] == '.' &&
         name.find('.', stem.size() + 1) == std::string_view::npos && PassesNumberTest(name.substr(stem.size() + 1));
}

namespace {

struct FolderNames {
  std::vector<std::string> pieces;    // in number order
  std::vector<std::string> recovery;  // in number order
};

// One pass over the folder for both kinds of names. readdir rather than
// std::filesystem: no path object per entry, and the page refresh runs
// after every keystroke over up to 9999 pieces.
FolderNames ListFolder(const std::string& folder, const std::string& stem) {
  FolderNames names;
  std::vector<std::pair<int64_t, std::string>> recovery;
  DIR* search = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!search) return names;
  while (const dirent* entry = ::readdir(search)) {
    if (IsPieceOf(entry->d_name, stem)) {
      names.pieces.emplace_back(entry->d_name);
    } else if (int64_t number = RecoveryPieceNumber(entry->d_name, stem); number > 0) {
      recovery.emplace_back(number, entry->d_name);
    }
  }
  ::closedir(search);
  SortByNumber(names.pieces);
  std::sort(recovery.begin(), recovery.end());
  for (auto& [number, name] : recovery) names.recovery.push_back(std::move(name));
  return names;
}

}  // namespace

std::vector<std::string> FindSetMembers(const std::string& folder, const std::string& stem) {
  return ListFolder(folder, stem).pieces;
}

std::vector<std::string> PieceSet::Paths() const {
  std::vector<std::string> paths;
  for (const SetPiece& piece : pieces) {
    if (piece.found) paths.push_back(folder + piece.name);
  }
  return paths;
}

std::string PieceSet::ListNames() const {
  if (!ListedByCrcs()) return ExtractFileName(par2_path);
  std::string names = ExtractFileName(manifest_path);
  if (HasSfv()) names += (names.empty() ? "" : " and ") + ExtractFileName(sfv_path);
  return names;
}

std::string PieceSet::DecidingListName() const {
  if (!manifest_path.empty()) return ExtractFileName(manifest_path);
  return ExtractFileName(sfv_path.empty() ? par2_path : sfv_path);
}

std::optional<std::string> PieceSet::JoinProblem() const {
  if (!listing_error.empty()) return listing_error + "; nothing was joined.";
  constexpr size_t kShown = 5;
  std::vector<std::string> parts;
  if (std::string missing = MissingText(); !missing.empty()) parts.push_back(missing);
  for (const PieceFinding& finding : findings) {
    if (finding.fault != PieceFault::Extra && finding.fault != PieceFault::Missing) parts.push_back(finding.text);
  }
  if (parts.empty()) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < parts.size() && i < kShown; ++i) text += (i == 0 ? "" : "; ") + parts[i];
  if (parts.size() > kShown) text += "; and " + std::to_string(parts.size() - kShown) + " more";
  return "The set '" + Shown(stem) + "' cannot be joined: " + text + ". Nothing was joined.";
}

std::vector<PieceRun> PieceSet::MissingRuns() const {
  std::vector<std::string> names;
  std::vector<bool> missing;
  for (const SetPiece& piece : pieces) {
    names.push_back(piece.name);
    missing.push_back(!piece.found);
  }
  return RunsOf(names, missing);
}

std::string PieceSet::MissingText() const {
  const std::vector<PieceRun> runs = MissingRuns();
  if (runs.empty()) return "";
  if (runs.size() == 1 && runs.front().count == 1) return Shown(runs.front().first) + ": missing";
  return RunsText(runs) + " missing";
}

std::optional<uint32_t> PieceSet::TrustedCrc(const SetPiece& piece) const {
  if (lists_agree == false) return std::nullopt;
  return piece.listed_crc;
}

PieceSet ResolvePieceSet(const std::string& folder, const std::string& stem) {
  PieceSet set;
  set.folder = IncludeTrailingSeparator(folder);
  set.stem = stem;
  FolderNames names = ListFolder(set.folder, stem);
  set.recovery_names = std::move(names.recovery);
  SetResolver(set, std::move(names.pieces)).Resolve();
  return set;
}

void ListDescribedPieces(PieceSet& set, const std::string& list_path, const std::vector<DescribedPiece>& described) {
  if (set.Listed() || !set.listing_error.empty() || described.empty()) return;
  std::vector<std::string> members;
  for (const SetPiece& piece : set.pieces) members.push_back(piece.name);
  SetResolver(set, std::move(members)).ResolveDescribed(list_path, described);
}

PieceSet ResolveChosenPiece(const std::string& chosen_path) {
  std::optional<std::string> stem = PieceSetStem(ExtractFileName(chosen_path));
  if (!stem) return {};
  return ResolvePieceSet(FolderOfPath(chosen_path), *stem);
}

}  // namespace partiva
