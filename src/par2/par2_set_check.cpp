#include "par2/par2_set_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "par2/md5.h"
#include "par2/par2_hashing.h"
#include "par2/par2_reader.h"
#include "par2/par2_volumes.h"
#include "set/piece_set.h"
#include "support/file_error.h"
#include "support/number_format.h"
#include "support/path_parts.h"
#include "support/raw_file.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

constexpr int64_t kReadBlock = int64_t{8} << 20;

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

// The bad slices of the piece at path; nothing when it was cancelled.
std::optional<std::vector<int64_t>> BadSlices(const std::string& path, const Par2Set& set, const Par2File& file,
                                              const Par2CheckHooks& hooks) {
  RawFile piece = RawFile::OpenForReading(path);
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(kReadBlock, std::max<int64_t>(file.length, 1))));
  Par2SliceDigests digests(set.slice_size);
  const bool by_file_md5 = LastSliceByFileMd5(set, file);
  const int64_t sliced = by_file_md5 ? file.length - file.length % set.slice_size : file.length;
  Md5 whole;
  for (int64_t offset = 0; offset < file.length;) {
    const int64_t got = piece.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (got == 0) break;
    const int64_t in_slices = std::clamp<int64_t>(sliced - offset, 0, got);
    digests.Update(buffer.data(), static_cast<size_t>(in_slices));
    if (by_file_md5) whole.Update(buffer.data(), static_cast<size_t>(got));
    offset += got;
    hooks.progress(got);
    if (hooks.cancelled()) return std::nullopt;
  }
  std::vector<Par2SliceChecksum> found = digests.Finish();
  std::vector<int64_t> bad;
  for (size_t s = 0; s < file.slices.size(); ++s) {
    const bool last_by_md5 = by_file_md5 && s + 1 == file.slices.size();
    const bool good = last_by_md5 ? whole.Finish() == file.md5 : s < found.size() && found[s] == file.slices[s];
    if (!good) bad.push_back(static_cast<int64_t>(s));
  }
  return bad;
}

// "a.par2: 65,000 names that are no pieces of a, not used".
std::string ForeignNamesText(const std::string& index_name, const std::string& stem, int64_t count) {
  return EscapeControlCharacters(index_name) + ": " + FormatGrouped(count) +
         (count == 1 ? " name that is no piece of " : " names that are no pieces of ") +
         EscapeControlCharacters(stem) + ", not used";
}

// text in single quotes, where a shell takes every byte as it is; a quote
// ends the quoting for an escaped one, and a control character, which the
// log must not show raw, stands as $'\xHH' (bash, zsh, ksh).
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      char escaped[16];
      if (c1) {
        std::snprintf(escaped, sizeof escaped, "'$'\\x%02X\\x%02X''", byte, static_cast<unsigned char>(text[++i]));
      } else {
        std::snprintf(escaped, sizeof escaped, "'$'\\x%02X''", byte);
      }
      word += escaped;
    } else {
      word += byte == '\'' ? std::string("'\\''") : std::string(1, text[i]);
    }
  }
  return word + "'";
}

}  // namespace

std::string Par2ProtectsOriginalText(const std::string& index_name, const std::string& stem) {
  const std::string shown = EscapeControlCharacters(stem);
  return EscapeControlCharacters(index_name) + " protects " + shown + ", the joined file, not its pieces";
}

bool HasPar2Index(const std::string& folder, const std::string& stem) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder + Par2IndexName(stem), error);
}

std::vector<std::string> Par2FilesOf(const std::string& folder, const std::string& stem) {
  if (!HasPar2Index(folder, stem)) return {};
  const std::string index = Par2IndexName(stem);
  std::error_code error;
  std::vector<std::string> volumes;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name != index && IsPar2FileOf(name, stem) && entry.is_regular_file(error)) volumes.push_back(folder + name);
  }
  std::sort(volumes.begin(), volumes.end());
  volumes.insert(volumes.begin(), folder + index);
  return volumes;
}

std::optional<Par2SetCheck> CheckSetAgainstPar2(const std::string& folder, const std::string& stem,
                                                 const Par2CheckHooks& hooks) {
  const std::vector<std::string> paths = Par2FilesOf(folder, stem);
  if (paths.empty()) return std::nullopt;
  Par2SetCheck check;
  check.index_name = Par2IndexName(stem);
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
      continue;
    }
    if (!IsPieceOf(file.name, stem)) {
      ++foreign_names;
      continue;
    }
    check.described.push_back(file.name);
    const std::string shown = EscapeControlCharacters(file.name);
    const std::string path = folder + file.name;
    const int64_t slices = static_cast<int64_t>(file.slices.size());
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      check.findings.push_back({file.name, shown + ": missing (by its PAR2 files)"});
      check.bad_slices += slices;
      continue;
    }
    const auto length = static_cast<int64_t>(std::filesystem::file_size(path, error));
    if (error || length != file.length) {
      check.findings.push_back({file.name, shown + ": " + std::to_string(length) + " bytes where its PAR2 files say " +
                                               std::to_string(file.length)});
      check.bad_slices += slices;
      continue;
    }
    try {
      std::optional<std::vector<int64_t>> bad = BadSlices(path, set, file, hooks);
      if (!bad) return check;
      if (bad->empty()) continue;
      check.findings.push_back({file.name, shown + ": damaged in " + StretchesText(*bad, set.slice_size, file.length) +
                                               " (by its PAR2 slice checksums)"});
      check.bad_slices += static_cast<int64_t>(bad->size());
    } catch (const FileError& error) {
      check.findings.push_back({file.name, shown + ": cannot be read (" + error.what() + ")"});
      check.bad_slices += slices;
    }
  }
  if (foreign_names > 0) check.problems.push_back(ForeignNamesText(check.index_name, stem, foreign_names));
  if (check.original && check.described.empty()) {
    check.problems.push_back(Par2ProtectsOriginalText(check.index_name, stem));
  }
  // In the pieces' order, not the main packet's.
  std::sort(check.findings.begin(), check.findings.end(),
            [](const Par2PieceFinding& a, const Par2PieceFinding& b) { return a.name < b.name; });
  return check;
}

std::string Par2CheckingLine(const std::vector<std::string>& files) {
  std::string line = "Checking the pieces against " + EscapeControlCharacters(ExtractFileName(files.front()));
  if (files.size() > 1) line += " and its " + std::to_string(files.size() - 1) + " volumes";
  return line;
}

std::string Par2RepairCommand(const std::string& folder, const std::string& index_name) {
  // "--": a name that begins with a dash is no option.
  return "par2 repair -- " + ShellWord(folder + index_name);
}

std::optional<std::string> Par2RepairAdvice(const Par2SetCheck& check, const std::string& folder) {
  if (!check.usable || check.bad_slices == 0) return std::nullopt;
  const std::string counts =
      std::to_string(check.bad_slices) + " bad slices, " + std::to_string(check.recovery_slices) + " recovery slices";
  if (check.Repairable()) {
    return "The PAR2 files can rebuild the set (" + counts + "); run: " + Par2RepairCommand(folder, check.index_name);
  }
  return "The PAR2 files cannot rebuild the set either (" + counts + ")";
}

}  // namespace partiva
