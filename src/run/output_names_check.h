// Whether a run's outputs can take their final names: asked before the copy
// starts, since a stream cannot be read again, and once more by the output
// batch just before its first rename.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace partiva {

// Why a file could not take the name final_path: a folder stands there, or
// the name is longer than its folder's file system takes. Nothing when it can.
std::optional<std::string> NameTakingProblem(const std::string& final_path);

// The first NameTakingProblem of final_paths, then why their folders no
// longer take new files; nothing when every name can be taken.
std::optional<std::string> NamesTakingProblem(const std::vector<std::string>& final_paths);

// Why a run that may write the names may_write accepts cannot write into
// folder ("" is the current folder): a folder stands at one of them. For a
// run that does not know all its names before it starts (a split of a
// stream, whose piece count shows only at its end).
std::optional<std::string> FolderAtAnOutputName(const std::string& folder,
                                                const std::function<bool(const std::string&)>& may_write);

}  // namespace partiva
