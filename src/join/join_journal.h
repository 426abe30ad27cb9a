// The join's side of a resume: what to do with the output that an
// interrupted join into the same file kept, taking it over (its stretches
// read once from the disk against the journal, the rest cut off), the journal
// of the pieces this run copies whole, and at the end keeping the output and
// journal for a resume or removing them. The journal's text is described in
// docs/resume-format.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "run/run_sequence.h"
#include "support/kept_work_folders.h"
#include "support/replace_file.h"
#include "support/resume_journal.h"
#include "support/work_folder.h"

namespace partiva {

class JoinJournal {
 public:
  JoinJournal(const JoinSettings& settings, RunSequence& run) : settings_(settings), run_(run) {}

  // Once the output's name and the pieces are known, before the output is
  // touched: the refusal of a run told neither to resume nor to discard
  // that finds a kept join, or told to resume that finds none.
  std::optional<std::string> Decide(const std::string& folder, const std::string& output_name,
                                    const std::vector<std::string>& files, int64_t total);
  // The bytes the kept output holds, which it needs no new room for.
  int64_t RoomHeld() const { return kept_ ? kept_->journal.KeptBytes() : 0; }
  // A kept join whose pieces changed since, or that the user starts over, goes.
  void Settle();

  // Takes the output's set lock in folder and the output: a new one with a
  // new journal, or the kept one with the stretches that still hold what
  // the journal says. Throws what the steps throw.
  void Open(const std::string& output_path, WorkFolder& work, ReplacementFile& output);
  // The pieces the output holds after Open, in order, each read again.
  const std::vector<JournalPiece>& KeptPieces() const { return journaled_; }
  int64_t KeptBytes() const { return PiecesBytes(journaled_); }

  // Piece number (from 1) was copied whole into output: length bytes, CRC.
  // The output is flushed and the pieces written down now and then, so that
  // a kill loses little and the copy seldom waits for the disk.
  void PieceCopied(ReplacementFile& output, int64_t number, int64_t length, uint32_t crc);
  // The copy ended or stopped: every piece copied whole is written down.
  void CopyEnded(ReplacementFile& output) noexcept;
  // The run's read-back proved every piece written down.
  void Proved() noexcept;
  // The output takes its name now: from here on it is not resumed.
  void BeforeNaming() noexcept { journal_.Remove(); }

  // At the end of a run whose output did not take its name: keeps the
  // output and its journal for a resume when keep is true and there is
  // something to keep, and says so before the error line; else removes them.
  void KeepOrDiscard(bool keep, WorkFolder& work, ReplacementFile& output);

 private:
  std::vector<JournalPiece> ReproveKept(const std::string& path);
  void WriteDown(ReplacementFile& output) noexcept;

  const JoinSettings& settings_;
  RunSequence& run_;
  std::string folder_;
  std::string output_name_;
  ResumeHeader header_;
  std::optional<KeptWorkFolder> kept_;  // the interrupted join this run goes on from
  ResumeJournalWriter journal_;
  std::vector<JournalPiece> journaled_;  // the pieces in the journal, in order
  std::vector<JournalPiece> pending_;    // copied whole, not yet flushed and written down
  int64_t pending_bytes_ = 0;
  bool rewritten_ = false;  // the kept journal was written anew with what held
};

}  // namespace partiva
