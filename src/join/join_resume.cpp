/*
 * Describes a join's pieces in a journal header, finds that header again among the kept work
 * folders, and compares the recorded pieces with those of now. FindKeptJoin matches by run kind
 * and output name alone, so PiecesChangedText has to tell whether the kept bytes still belong to
 * these pieces. The other functions build the user's texts from the settings and byte counts.
 */
#include "join/join_resume.h"

#include <utility>

#include "run/kept_work_text.h"
#include "support/file_stamp.h"
#include "support/shell_quote.h"

namespace partiva {
namespace {

// The output folder as the user gave it, as the texts show it.
std::string FolderShown(const JoinSettings& settings) {
  // An empty target means the current folder; "." also keeps --out in the resume command from
  // getting an empty argument.
  return settings.target.empty() ? std::string(".") : settings.target;
}

}  // namespace

std::vector<JournalInput> PiecesAsTheyAre(const std::vector<std::string>& files) {
  std::vector<JournalInput> pieces;
  pieces.reserve(files.size());
  for (const std::string& path : files) pieces.push_back({path, StampOfPath(path)});
  return pieces;
}

ResumeHeader JoinJournalHeader(const JoinSettings& settings, const std::string& output_name,
                               std::vector<JournalInput> pieces, int64_t total) {
  ResumeHeader header;
  header.run = "join";
  header.source = settings.source;
  header.target = settings.target;
  // Read before the move below, which empties pieces.
  header.stamp = pieces.empty() ? FileStamp{} : pieces.front().stamp;
  header.stamp.exists = true;  // a first piece rebuilt from recovery pieces may be missing
  header.total = total;
  header.output = output_name;
  header.inputs = std::move(pieces);
  return header;
}

std::optional<KeptWorkFolder> FindKeptJoin(const std::string& folder, const std::string& output_name) {
  // The reference is not const so that the match can be moved out; the first match wins.
  for (KeptWorkFolder& kept : FindKeptWorkFolders(folder)) {
    if (kept.journal.header.run == "join" && kept.journal.header.output == output_name) return std::move(kept);
  }
  return std::nullopt;
}

std::optional<std::string> PiecesChangedText(const std::vector<JournalInput>& then,
                                             const std::vector<JournalInput>& now) {
  // Equal counts make now[i] valid for each index below.
  if (then.size() != now.size()) {
    return "The set has " + std::to_string(now.size()) + " pieces to join now, " + std::to_string(then.size()) +
           " when the join was interrupted: the join starts over.";
  }
  for (size_t i = 0; i < then.size(); ++i) {
    // Paths are compared as text and by position, so "./a.0001" in place of "a.0001" already
    // starts the join over.
    if (then[i].path != now[i].path) {
      return "The piece '" + now[i].path + "' takes the place of '" + then[i].path +
             "' since the join was interrupted: the join starts over.";
    }
    if (auto why = ChangedSinceStopText("join", "piece", now[i].path, then[i].stamp, now[i].stamp)) return why;
  }
  return std::nullopt;
}

std::string NoJoinToResumeText(const JoinSettings& settings, const std::string& output_name) {
  return "no interrupted join of " + output_name + " in " + FolderShown(settings) + " to resume";
}

std::string KeptJoinRefusal(const JoinSettings& settings, const std::string& output_name, const ResumeJournal& kept) {
  // Both figures come from the journal, not from the pieces as they are now.
  return "an interrupted join of " + output_name + " in " + FolderShown(settings) + " can be resumed (" +
         DoneOfTotalText(kept.KeptBytes(), kept.header.total) +
         " done): join again with --resume to go on, or with --discard to start over";
}

std::string JoinResumeCommand(const JoinSettings& settings) {
  std::string command =
      "partiva-cli join " + ShellQuotedForLog(settings.source) + " --out " + ShellQuotedForLog(FolderShown(settings));
  // Repeated so that the resumed run gets the same from_disk setting for its read-back.
  if (settings.from_disk) command += " --from-disk";
  return command + " --resume";
}

std::string JoinKeptLine(const JoinSettings& settings, int64_t kept, int64_t total) {
  return "Kept " + DoneOfTotalText(kept, total) + " of this join for a resume: " + JoinResumeCommand(settings) +
         " (--discard removes it)";
}

}  // namespace partiva
