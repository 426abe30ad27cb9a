// What a join keeps for a resume and how it finds it again: the journal's
// header of a set as its pieces stand, the kept work folder of the same
// output in the same folder, and the texts that tell the user how to go on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/join_run.h"
#include "support/kept_work_folders.h"
#include "support/resume_journal.h"

namespace partiva {

// The pieces in join order, each with its stamp as it is now.
std::vector<JournalInput> PiecesAsTheyAre(const std::vector<std::string>& files);

// The journal's header of a join of pieces into output_name, total bytes.
ResumeHeader JoinJournalHeader(const JoinSettings& settings, const std::string& output_name,
                               std::vector<JournalInput> pieces, int64_t total);

// The work folder that an interrupted join into output_name kept in folder
// ("" is the current one), or nothing.
std::optional<KeptWorkFolder> FindKeptJoin(const std::string& folder, const std::string& output_name);

// Why the kept join cannot go on with the pieces as they are now ("The piece
// 'a.bin.0002' changed since the join was interrupted (...): the join starts
// over."); nothing when every piece is as it was.
std::optional<std::string> PiecesChangedText(const std::vector<JournalInput>& then,
                                             const std::vector<JournalInput>& now);

// "no interrupted join of a.bin in /media/stick to resume"
std::string NoJoinToResumeText(const JoinSettings& settings, const std::string& output_name);

// The refusal of a join that was not told what to do with a kept one.
std::string KeptJoinRefusal(const JoinSettings& settings, const std::string& output_name, const ResumeJournal& kept);

// "partiva-cli join 'a.bin.0001' --out '/media/stick' --resume", its names
// quoted for a shell.
std::string JoinResumeCommand(const JoinSettings& settings);

// The line before the error line of a join that kept kept of total bytes.
std::string JoinKeptLine(const JoinSettings& settings, int64_t kept, int64_t total);

}  // namespace partiva
