// Rebuilding the files of a set that its PAR2 files describe and that are
// missing, of another length or damaged, from the recovery slices and the
// slices at hand, wherever the scan found them. Every rebuilt slice is held
// against its slice checksums as it is made; each new file is then read back
// from the disk against its PAR2 description and the set's lists. Where the
// new files go is the caller's: repair names them in the set's folder, the
// join reads them from its work folder and names none of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "par2/md5.h"
#include "par2/par2_decoder.h"
#include "par2/par2_files_read_back.h"
#include "par2/par2_set_check.h"
#include "run/run_sequence.h"
#include "set/piece_set.h"
#include "support/crc32.h"
#include "support/replace_file.h"

namespace partiva {

// Raised once the run stops for a Cancel or a short write, which the run
// has already been told of.
struct Par2RebuildStopped {};

// A new, empty file for the set's file name, where the caller wants it.
using Par2FileMaker = std::function<ReplacementFile(const std::string& name)>;

// The PAR2 files' view of what is to be rebuilt, and the slices that
// rebuild it: Par2DecodeRequest of a check's reading, each slice where the
// scan found it, every recovery slice found.
Par2DecodeRequest Par2RequestOf(const Par2CheckReading& reading);

// Whether read, a file's length and digests as a run read them, is the file
// that want describes.
bool MatchesPar2Description(const Par2File& read, const Par2File& want);

class Par2Rebuild {
 public:
  // how names the run in the lines that say why nothing is rebuilt
  // ("not repairable").
  Par2Rebuild(RunSequence& run, const PieceSet& set, Par2FileMaker make_file, std::string how);

  // Rebuilds the set's pieces only, not its recovery pieces: for a run that
  // reads the pieces and changes nothing of the set.
  void RebuildPiecesOnly() { pieces_only_ = true; }
  // Checks the pieces against the PAR2 files, holds those files against the
  // set's lists and chooses what to rebuild. False when the PAR2 files can
  // rebuild nothing, or hold fewer recovery slices than are lost (logged). Raises Par2RebuildStopped and RunError.
  bool Prepare();
  // Nothing is bad, once Prepare held.
  bool NothingToRebuild() const { return targets_.empty(); }
  // Whether the set's piece name is among what Prepare chose.
  bool Rebuilds(const std::string& name) const;
  // Rebuilds every chosen file, copies the slices found into it and reads
  // it back; false when the recovery slices cannot rebuild them or a file
  // read back is not as described (logged, the run's check failed).
  bool RebuildAndProve();
  // The new files in the order of their names, once RebuildAndProve held.
  std::vector<ReplacementFile*> FilesByName();
  // The file rebuilt for name, once RebuildAndProve held.
  ReplacementFile* FileFor(const std::string& name);
  // What Prepare read, for a run that rebuilds the files itself, and where
  // the file name is in it.
  const Par2CheckReading& Reading() const { return kept_; }
  std::optional<size_t> FileOf(const std::string& name) const;
  // What Prepare found of the pieces, once it held.
  const Par2SetCheck& Check() const { return *check_; }
  // The length that the PAR2 files give the file name, once Prepare held.
  std::optional<int64_t> DescribedLength(const std::string& name) const;
  // The CRC-32 of each file as it was read back, by name.
  const std::map<std::string, uint32_t>& ReadBackCrcs() const { return read_back_crcs_; }

 private:
  // The running checksums of one slice being rebuilt.
  struct SliceHash {
    Md5 md5;
    uint32_t crc_register = kCrcStart;
  };

  bool ReadAndWeigh();
  void ScanOtherDescribed();
  bool IsGood(size_t file) const;
  void ChooseTargets();
  std::string CountsText(const Par2DecodeRequest& request);
  bool EnoughRecoverySlices(const Par2DecodeRequest& request);
  bool Rebuild(const Par2DecodeRequest& request);
  void TakeRebuilt(int64_t index, int64_t offset, std::span<const uint8_t> bytes);
  void CopyFoundSlices();
  void Write(size_t file, const uint8_t* bytes, int64_t length, int64_t offset);
  std::vector<size_t> FixesByName() const;
  void LogRebuilt();
  bool ProveFixes();
  std::vector<std::string> ProofFaults(size_t file, const Par2FileReadBack& read);
  void Progress(int64_t bytes);
  void StopIfCancelled();
  void Log(const std::string& text) { run_.Host().AddToLog(true, text); }
  void Refuse(const std::string& why);

  RunSequence& run_;
  const PieceSet& set_;
  Par2FileMaker make_file_;
  std::string how_;
  bool pieces_only_ = false;
  std::optional<Par2SetCheck> check_;
  Par2CheckReading kept_;
  const Par2Set* par2_ = nullptr;
  std::vector<size_t> targets_;               // the set's files in Par2Set::files to rewrite
  std::map<size_t, ReplacementFile> fixes_;   // by file
  std::map<size_t, int64_t> rebuilt_slices_;  // by file
  std::map<int64_t, SliceHash> hashing_;      // by slice index, made before the rebuild
  std::mutex take_lock_;               // for what slices rebuilt or copied side by side share: the run, the counts
  std::vector<size_t> file_of_slice_;  // slice index -> file
  std::map<std::string, uint32_t> read_back_crcs_;
  int64_t done_ = 0;
};

}  // namespace partiva
