/*
 * Ties an interrupted split to the one that takes it up again. SplitJournalSettings turns the
 * settings that shape the outputs into text; the header stores that text, and
 * SplitSettingsChangeText later compares it with the new run's. FindKeptSplit looks for the work
 * folder, and the remaining functions word refusals and the command to type. Nothing here changes
 * the kept work: the split run acts on the answers.
 */
#include "split/split_resume.h"

#include "support/path_parts.h"
#include "support/shell_quote.h"

namespace partiva {
namespace {

constexpr int64_t kKiB = 1024;

// The size as --size takes it back: "1G", "640M", "64K" or bytes.
std::string SizeArgumentText(int64_t bytes) {
  // Largest unit first and exact multiples only, so nothing is rounded: 1610612736 gives 1536M,
  // and 2147483640, a multiple of none, stays in bytes.
  for (const auto& [unit, letter] : {std::pair{kKiB * kKiB * kKiB, "G"}, {kKiB * kKiB, "M"}, {kKiB, "K"}}) {
    if (bytes % unit == 0) return std::to_string(bytes / unit) + letter;
  }
  return std::to_string(bytes);
}

// The size in words: "1 GiB", "640 MiB", "64 KiB", "1500 bytes".
std::string SizeInWords(int64_t bytes) {
  for (const auto& [unit, name] : {std::pair{kKiB * kKiB * kKiB, " GiB"}, {kKiB * kKiB, " MiB"}, {kKiB, " KiB"}}) {
    if (bytes % unit == 0) return std::to_string(bytes / unit) + name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string SourceName(const SplitSettings& settings) { return ExtractFileName(settings.source); }

// A setting the journal lacks reads as empty text. That differs from every value
// SplitJournalSettings writes, so such a journal is refused as changed.
std::string Setting(const ResumeHeader& header, const std::string& name) {
  auto found = header.settings.find(name);
  return found == header.settings.end() ? std::string() : found->second;
}

}  // namespace

// The names and the form of the values are what kept journals are compared by, as text; changing
// either makes a resume of existing ones fail the comparison. The read-back from disk, the buffer
// size and the PAR2 threads are left out, so a resume may change them.
std::map<std::string, std::string> SplitJournalSettings(const SplitSettings& settings) {
  return {{"size", std::to_string(settings.split_size)},
          {"sfv", settings.write_sfv ? "1" : "0"},
          {"recovery", std::to_string(settings.recovery_pieces)},
          {"par2", std::to_string(settings.par2_percent)}};
}

ResumeHeader SplitJournalHeader(const SplitSettings& settings, const FileStamp& stamp) {
  // The source's size also serves as the total that the done part is told against; the stamp lets
  // the resume see whether the source has changed since.
  return {"split", settings.source, settings.target, stamp, stamp.size, SplitJournalSettings(settings), {}, {}};
}

std::optional<KeptWorkFolder> FindKeptSplit(const SplitSettings& settings) {
  for (KeptWorkFolder& kept : FindKeptWorkFolders(settings.target)) {
    const ResumeHeader& header = kept.journal.header;
    // File names are compared and not whole paths, so a source moved to another folder still finds
    // its kept split. Whether its content is the same is settled by the stamp once the source is
    // open.
    if (header.run == "split" && ExtractFileName(header.source) == SourceName(settings)) return std::move(kept);
  }
  return std::nullopt;
}

// Stops at the first setting that differs, so with two changed ones the second is named only on
// the next try.
std::optional<std::string> SplitSettingsChangeText(const SplitSettings& settings, const ResumeHeader& kept) {
  const std::string start = "the interrupted split of " + SourceName(settings) + " ";
  const std::map<std::string, std::string> now = SplitJournalSettings(settings);
  if (Setting(kept, "size") != now.at("size")) {
    // The leading zero lets an absent size, read as empty text, parse as 0 where stoll would
    // throw; in front of digits it changes nothing.
    const int64_t size = std::stoll("0" + Setting(kept, "size"));
    return start + "used pieces of " + SizeInWords(size) + ": resume with --size " + SizeArgumentText(size) +
           ", or --discard";
  }
  if (Setting(kept, "sfv") != now.at("sfv")) {
    return start + (Setting(kept, "sfv") == "1" ? "wrote an SFV file: resume with --sfv, or --discard"
                                                : "wrote no SFV file: resume without --sfv, or --discard");
  }
  if (Setting(kept, "recovery") != now.at("recovery")) {
    return start + "wrote " + Setting(kept, "recovery") + " recovery pieces a group: resume with --recovery " +
           Setting(kept, "recovery") + ", or --discard";
  }
  if (Setting(kept, "par2") != now.at("par2")) {
    const std::string par2 = Setting(kept, "par2");
    return start + (par2 == "0" ? "wrote no PAR2 files: resume without --par2, or --discard"
                                : "wrote PAR2 files of " + par2 + "%: resume with --par2 " + par2 + ", or --discard");
  }
  return std::nullopt;
}

std::string NoSplitToResumeText(const SplitSettings& settings) {
  return "no interrupted split of " + SourceName(settings) + " in " + settings.target + " to resume";
}

std::string KeptSplitRefusal(const SplitSettings& settings, const ResumeJournal& kept) {
  return "an interrupted split of " + SourceName(settings) + " in " + settings.target + " can be resumed (" +
         DoneOfTotalText(kept.KeptBytes(), kept.header.total) +
         " done): split again with --resume to go on, or with --discard to start over";
}

std::string SplitResumeCommand(const SplitSettings& settings) {
  std::string command = "partiva-cli split " + ShellQuotedForLog(settings.source) + " --size " +
                        SizeArgumentText(settings.split_size) + " --out " + ShellQuotedForLog(settings.target);
  if (settings.write_sfv) command += " --sfv";
  // Not among the journal's settings: it is repeated so that the resumed run proves its pieces in
  // the same way.
  if (settings.from_disk) command += " --from-disk";
  if (settings.recovery_pieces > 0) command += " --recovery " + std::to_string(settings.recovery_pieces);
  if (settings.par2_percent > 0) command += " --par2 " + std::to_string(settings.par2_percent);
  return command + " --resume";
}

std::string SplitKeptLine(const SplitSettings& settings, int64_t kept, int64_t total) {
  return "Kept " + DoneOfTotalText(kept, total) + " of this split for a resume: " + SplitResumeCommand(settings) +
         " (--discard removes it)";
}

}  // namespace partiva
