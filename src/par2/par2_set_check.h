// Checking a set's pieces against the PAR2 files beside it, whoever made
// them: each piece the PAR2 files describe is read once, slice by slice,
// against the slices' MD5s; the result names each missing piece, each piece
// of another length and the stretches of each damaged one, and says whether
// the recovery slices found suffice for a par2 client to rebuild them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "par2/par2_reader.h"
#include "par2/par2_set.h"
#include "par2/par2_set_files.h"
#include "par2/par2_slice_scan.h"

namespace partiva {

struct Par2PieceFinding {
  std::string name;
  std::string text;  // "doc.0003: damaged in bytes 0 to 4095 (by its PAR2 slice checksums)"
};

// A file that the check read to its end: what it held then.
struct Par2FileRead {
  int64_t length = 0;
  uint32_t crc = 0;  // CRC-32
};

struct Par2SetCheck {
  std::string index_name;                  // NAME.par2
  std::vector<std::string> problems;       // what was wrong with the PAR2 files themselves
  bool usable = false;                     // the PAR2 files describe a set
  std::vector<Par2PieceFinding> findings;  // the pieces that are not as described
  std::vector<std::string> described;      // the names of the pieces described, in the main packet's order
  // The description of the joined file itself (its name is the set's stem),
  // when the PAR2 files protect it: no piece is checked against it.
  std::optional<Par2File> original;
  int64_t bad_slices = 0;  // slices found nowhere
  // Slices found where a par2 client does not look: the last, shorter slice
  // of a file shifted inside a longer one or followed by other bytes, and
  // slices found only in files the set does not name. par2 counts them as
  // lost, and its verdict is the one the advice must predict.
  int64_t par2_misses = 0;
  int64_t recovery_slices = 0;
  // The pieces damaged or missing that the PAR2 files do not describe.
  std::vector<std::string> uncovered;
  // Every file that the check read to its end, by name: the lists' CRC
  // checks need not read them again.
  std::map<std::string, Par2FileRead, std::less<>> files_read;
  bool Repairable() const { return usable && uncovered.empty() && bad_slices + par2_misses <= recovery_slices; }
};

// What a check read, for a run that goes on to rebuild from it: the PAR2
// files, the set they describe and where the scan found each slice.
struct Par2CheckReading {
  std::vector<std::string> paths;  // the PAR2 files read, the index first
  Par2Reading reading;
  std::vector<Par2ScanFile> files;  // the files scanned
  std::vector<int64_t> sizes;       // their lengths as the scan read them (-1 where it could not)
  Par2SliceScan scan;
};

struct Par2CheckHooks {
  std::function<void(int64_t)> progress = [](int64_t) {};
  std::function<bool()> cancelled = [] { return false; };
  bool from_device = false;  // as in Par2FileScanHooks
};

// Checks the pieces that the PAR2 files of stem describe; nothing when
// stem has no PAR2 files (Par2FilesOf). Only names of pieces of stem are checked: the
// joined file's description is kept aside as original, and any other name
// is refused, all of them in one line of problems. Returns early, without
// findings, once hooks.cancelled says so. With kept, what was read is left
// there once the scan is done.
std::optional<Par2SetCheck> CheckSetAgainstPar2(const std::string& folder, const std::string& stem,
                                                const Par2CheckHooks& hooks = {}, Par2CheckReading* kept = nullptr);

// "a.par2 protects a, the joined file, not its pieces".
std::string Par2ProtectsOriginalText(const std::string& index_name, const std::string& stem);

// The line that opens a check of the pieces against the PAR2 files:
// "Checking the pieces against NAME.par2 and its 6 volumes".
std::string Par2CheckingLine(const std::vector<std::string>& files);

// The line that tells the user to run par2: "par2 repair -- 'NAME.par2'",
// the path quoted so that a shell takes it as it is.
std::string Par2RepairCommand(const std::string& folder, const std::string& index_name);

// Both commands that rebuild a set from its PAR2 files, Partiva's first:
// "partiva-cli repair -- 'NAME.info' (or par2 repair -- 'NAME.par2')", where
// repair_file is the file that opens the set (its manifest, where it has one).
std::string Par2RepairCommands(const std::string& repair_file, const std::string& folder,
                               const std::string& index_name);

// For a set that its own recovery pieces cannot make whole: whether the
// PAR2 files can, with the commands that do it, or nothing when the check
// found no bad slice.
std::optional<std::string> Par2RepairAdvice(const Par2SetCheck& check, const std::string& folder,
                                            const std::string& repair_file);

}  // namespace partiva
