// What a split keeps for a resume and how it finds it again: the settings
// its journal holds, the kept work folder of the same source and output
// folder, and the texts that tell the user how to go on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "run/kept_work_text.h"
#include "split/split_run.h"
#include "support/file_stamp.h"
#include "support/kept_work_folders.h"

namespace partiva {

// The settings that shape a split's outputs, by the names its journal uses.
std::map<std::string, std::string> SplitJournalSettings(const SplitSettings& settings);

// The journal's header for a split of a source as stamp describes it.
ResumeHeader SplitJournalHeader(const SplitSettings& settings, const FileStamp& stamp);

// The work folder that an interrupted split of the same source name kept in
// the same output folder, or nothing.
std::optional<KeptWorkFolder> FindKeptSplit(const SplitSettings& settings);

// Why the kept split cannot go on with settings ("the interrupted split of
// a.bin used pieces of 1 GiB: resume with --size 1G, or --discard"), or
// nothing when they are its own.
std::optional<std::string> SplitSettingsChangeText(const SplitSettings& settings, const ResumeHeader& kept);

// "no interrupted split of a.bin in /media/stick to resume"
std::string NoSplitToResumeText(const SplitSettings& settings);

// The refusal of a run that was not told what to do with a kept split.
std::string KeptSplitRefusal(const SplitSettings& settings, const ResumeJournal& kept);

// The command that resumes the split, its names quoted for a shell:
// "partiva-cli split 'a.bin' --size 1G --out '/media/stick' --resume".
std::string SplitResumeCommand(const SplitSettings& settings);

// The line before the error line of a split that kept kept of total bytes.
std::string SplitKeptLine(const SplitSettings& settings, int64_t kept, int64_t total);

}  // namespace partiva
