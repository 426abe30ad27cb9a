#include "par2/par2_set_check.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "par2/md5.h"
#include "par2/par2_client_view.h"
#include "par2/par2_held_data.h"
#include "par2/par2_reader.h"
#include "par2/par2_slice_scan.h"
#include "par2/par2_volumes.h"
#include "set/piece_set.h"
#include "support/file_error.h"
#include "support/number_format.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/shell_quote.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// "bytes 0 to 4095 and 8192 to 12287" for the bad slices, merged where they touch.
std::string StretchesText(const std::vector<int64_t>& slices, int64_t slice_size, int64_t length) {
  std::string text = "bytes ";
  for (size_t i = 0; i < slices.size();) {
    size_t j = i;
    while (j + 1 < slices.size() && slices[j + 1] == slices[j] + 1) ++j;
    const int64_t first = slices[i] * slice_size;
    const int64_t last = std::min(length, (slices[j] + 1) * slice_size) - 1;
    if (i > 0) text += j + 1 == slices.size() ? " and " : ", ";
    text += std::to_string(first) + " to " + std::to_string(last);
    i = j + 1;
  }
  return text;
}

// Whether a file's last slice is judged by the file's MD5 rather than its
// own: when its zero padding is longer than the file, hashing that padding
// would cost more than the file's bytes (a slice size far beyond the
// pieces'). Where the PAR2 files agree with themselves both say the same.
bool LastSliceByFileMd5(const Par2Set& set, const Par2File& file) {
  const int64_t tail = file.length % set.slice_size;
  return tail != 0 && set.slice_size - tail > file.length;
}

std::optional<Md5Digest> FileMd5(const std::string& path) {
  try {
    RawFile file = RawFile::OpenForReading(path);
    std::vector<uint8_t> buffer(size_t{1} << 20);
    Md5 whole;
    while (const int64_t got = file.Read(buffer.data(), static_cast<int64_t>(buffer.size())))
      whole.Update(buffer.data(), static_cast<size_t>(got));
    return whole.Finish();
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// What is scanned: each piece the PAR2 files describe that is there, and
// every other file named like a piece of stem, which may hold their data.
struct ScanList {
  std::vector<Par2ScanFile> files;
  std::vector<int64_t> sizes;                     // of files, as the scan read them (-1 where it could not)
  std::vector<std::optional<size_t>> scanned_as;  // for each of the set's files: its place in files
};

// One look at the folder: its listing says which files are there, and the
// scan, which reads each to its end, what length each has, so that a set of
// many small pieces costs no look at each.
ScanList ListFilesToScan(const std::string& folder, const std::string& stem, const Par2Set& set) {
  std::set<std::string> there;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (IsPieceOf(name, stem) && entry.is_regular_file(error)) there.insert(name);
  }
  ScanList list;
  list.scanned_as.resize(set.files.size());
  for (size_t f = 0; f < set.files.size(); ++f) {
    const std::string& name = set.files[f].name;
    if (!IsPieceOf(name, stem) || there.erase(name) == 0) continue;
    list.scanned_as[f] = list.files.size();
    list.files.push_back({folder + name, f, true});
  }
  for (const std::string& name : there) list.files.push_back({folder + name, std::nullopt, true});  // the strays
  return list;
}

// A last slice judged by the file's MD5 that the scan did not find is in
// its own place when the file is of its length and MD5.
void PlaceByFileMd5(const Par2Set& set, const ScanList& list, Par2SliceScan& scan) {
  for (size_t f = 0; f < set.files.size(); ++f) {
    const Par2File& file = set.files[f];
    if (!list.scanned_as[f] || file.slices.empty() || !LastSliceByFileMd5(set, file)) continue;
    const size_t i = *list.scanned_as[f];
    std::optional<Par2SlicePlace>& last = scan.places[f].back();
    if (last || list.sizes[i] != file.length || FileMd5(list.files[i].path) != file.md5) continue;
    last = Par2SlicePlace{i, static_cast<int64_t>(file.slices.size() - 1) * set.slice_size};
  }
}

// The line for one of the set's files that is not as described, or
// nothing when it is: every slice in its own place and the length right.
std::optional<std::string> FindingFor(const Par2Set& set, size_t f, const ScanList& list, const Par2SliceScan& scan) {
  const Par2File& file = set.files[f];
  const std::string shown = EscapeControlCharacters(file.name);
  if (!list.scanned_as[f]) return shown + ": missing (by its PAR2 files)";
  const size_t i = *list.scanned_as[f];
  std::vector<int64_t> lost;
  bool all_own = true;
  for (size_t s = 0; s < file.slices.size(); ++s) {
    const std::optional<Par2SlicePlace>& place = scan.places[f][s];
    if (!place) lost.push_back(static_cast<int64_t>(s));
    all_own = all_own && place && place->scanned == i && place->offset == static_cast<int64_t>(s) * set.slice_size;
  }
  const std::string& error = scan.scanned[i].error;
  if (!error.empty()) return shown + ": cannot be read (" + error + ")";
  const std::string damage = lost.empty() ? "" : "damaged in " + StretchesText(lost, set.slice_size, file.length);
  if (list.sizes[i] != file.length) {
    std::string text =
        shown + ": " + std::to_string(list.sizes[i]) + " bytes where its PAR2 files say " + std::to_string(file.length);
    return damage.empty() ? text : text + "; " + damage + " (by its PAR2 slice checksums)";
  }
  if (!damage.empty()) return shown + ": " + damage + " (by its PAR2 slice checksums)";
  if (!all_own) return shown + ": holds other data than its PAR2 files describe";
  return std::nullopt;
}

// Adds a finding for each of the set's files of stem that is not as
// described, and the lines that say which files hold their data.
void AddFindings(Par2SetCheck& check, const std::string& stem, const Par2Set& set, const ScanList& list,
                 const Par2SliceScan& scan) {
  for (size_t f = 0; f < set.files.size(); ++f) {
    if (!IsPieceOf(set.files[f].name, stem)) continue;
    if (auto text = FindingFor(set, f, list, scan)) check.findings.push_back({set.files[f].name, *text});
  }
  // In the pieces' order, not the main packet's.
  std::sort(check.findings.begin(), check.findings.end(),
            [](const Par2PieceFinding& a, const Par2PieceFinding& b) { return a.name < b.name; });
  // Each line speaks of one of the set's files ("... of NAME"), and follows its finding.
  for (const std::string& line : Par2DataHeldElsewhere(set, list.files, scan)) {
    for (size_t k = 0; k < check.findings.size(); ++k) {
      const std::string& name = check.findings[k].name;
      if (!line.ends_with(" of " + EscapeControlCharacters(name))) continue;
      size_t at = k + 1;
      while (at < check.findings.size() && check.findings[at].name == name) ++at;
      check.findings.insert(check.findings.begin() + static_cast<std::ptrdiff_t>(at), {name, line});
      break;
    }
  }
}

// "a.par2: 65,000 names that are no pieces of a, not used".
std::string ForeignNamesText(const std::string& index_name, const std::string& stem, int64_t count) {
  return EscapeControlCharacters(index_name) + ": " + FormatGrouped(count) +
         (count == 1 ? " name that is no piece of " : " names that are no pieces of ") + EscapeControlCharacters(stem) +
         ", not used";
}

}  // namespace

std::string Par2ProtectsOriginalText(const std::string& index_name, const std::string& stem) {
  const std::string shown = EscapeControlCharacters(stem);
  return EscapeControlCharacters(index_name) + " protects " + shown + ", the joined file, not its pieces";
}

std::optional<Par2SetCheck> CheckSetAgainstPar2(const std::string& folder, const std::string& stem,
                                                const Par2CheckHooks& hooks, Par2CheckReading* kept) {
  const std::vector<std::string> paths = Par2FilesOf(folder, stem);
  if (paths.empty()) return std::nullopt;
  Par2SetCheck check;
  check.index_name = ExtractFileName(paths.front());  // NAME.par2, or a volume where it is gone
  Par2Reading reading;
  try {
    reading = ReadPar2Files(paths, hooks.cancelled);
  } catch (const FileError& error) {
    check.problems.push_back(error.what());
    return check;
  } catch (const Par2ReadCancelled&) {
    return check;
  }
  for (const std::string& problem : reading.problems) check.problems.push_back(EscapeControlCharacters(problem));
  if (!reading.set) return check;
  check.usable = true;
  check.recovery_slices = static_cast<int64_t>(reading.recovery.size());
  const Par2Set& set = *reading.set;
  int64_t foreign_names = 0;
  for (const Par2File& file : set.files) {
    if (file.name == stem) {
      check.original = file;
      check.original->slices.clear();
    } else if (IsPieceOf(file.name, stem)) {
      check.described.push_back(file.name);
    } else {
      ++foreign_names;
    }
  }
  if (foreign_names > 0) check.problems.push_back(ForeignNamesText(check.index_name, stem, foreign_names));
  if (check.original && check.described.empty()) {
    check.problems.push_back(Par2ProtectsOriginalText(check.index_name, stem));
  }
  ScanList list = ListFilesToScan(folder, stem, set);
  std::optional<Par2SliceScan> scan = ScanForPar2Slices(
      set, list.files, {.progress = hooks.progress, .cancelled = hooks.cancelled, .from_device = hooks.from_device});
  if (!scan) return check;
  for (size_t i = 0; i < list.files.size(); ++i) {
    const Par2FileScanResult& scanned = scan->scanned[i];
    list.sizes.push_back(scanned.length);
    if (scanned.length >= 0) check.files_read[ExtractFileName(list.files[i].path)] = {scanned.length, scanned.crc};
  }
  PlaceByFileMd5(set, list, *scan);
  for (size_t f = 0; f < set.files.size(); ++f) {
    if (!IsPieceOf(set.files[f].name, stem)) continue;
    check.bad_slices += std::count(scan->places[f].begin(), scan->places[f].end(), std::nullopt);
  }
  check.par2_misses = SlicesPar2Misses(set, list.files, list.sizes, *scan);
  AddFindings(check, stem, set, list, *scan);
  if (kept) *kept = {paths, std::move(reading), std::move(list.files), std::move(list.sizes), std::move(*scan)};
  return check;
}

std::string Par2CheckingLine(const std::vector<std::string>& files) {
  const std::string first = EscapeControlCharacters(ExtractFileName(files.front()));
  if (first.find(".vol") != std::string::npos) {
    return "Checking the pieces against " + std::to_string(files.size()) +
           (files.size() == 1 ? " PAR2 volume (" : " PAR2 volumes (") + first + (files.size() == 1 ? ")" : ", ...)");
  }
  std::string line = "Checking the pieces against " + first;
  if (files.size() > 1) line += " and its " + std::to_string(files.size() - 1) + " volumes";
  return line;
}

std::string Par2RepairCommand(const std::string& folder, const std::string& index_name) {
  // "--": a name that begins with a dash is no option.
  return "par2 repair -- " + ShellQuotedForLog(folder + index_name);
}

std::string Par2RepairCommands(const std::string& repair_file, const std::string& folder,
                               const std::string& index_name) {
  return "partiva-cli repair -- " + ShellQuotedForLog(repair_file) + " (or " + Par2RepairCommand(folder, index_name) +
         ")";
}

std::optional<std::string> Par2RepairAdvice(const Par2SetCheck& check, const std::string& folder,
                                            const std::string& repair_file) {
  if (!check.usable || (check.findings.empty() && check.uncovered.empty())) return std::nullopt;
  const std::string counts = std::to_string(check.bad_slices + check.par2_misses) + " bad slices, " +
                             std::to_string(check.recovery_slices) + " recovery slices";
  if (check.usable && !check.uncovered.empty()) {
    std::string names;
    for (size_t i = 0; i < check.uncovered.size(); ++i) {
      if (i > 0) names += i + 1 == check.uncovered.size() ? " and " : ", ";
      names += EscapeControlCharacters(check.uncovered[i]);
    }
    return "The PAR2 files cannot rebuild the set: they do not cover " + names;
  }
  if (check.Repairable()) {
    return "The PAR2 files can rebuild the set (" + counts +
           "); run: " + Par2RepairCommands(repair_file, folder, check.index_name);
  }
  return "The PAR2 files cannot rebuild the set either (" + counts + ")";
}

}  // namespace partiva
