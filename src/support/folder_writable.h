// Whether a folder takes new files: asked before a run writes anything, so a
// read-only folder is refused with its reason instead of failing halfway.
#pragma once

#include <optional>
#include <string>

namespace partiva {

// Why folder takes no new files (missing, no folder, no write permission, a
// read-only file system, no room for another entry, ...), naming it; nothing
// when it takes them. Besides the permission test, a file is really created
// there and removed at once, since root passes every permission test and a
// read-only mount or a full disk shows only when a file is made.
std::optional<std::string> FolderTakesNewFiles(const std::string& folder);

}  // namespace partiva
