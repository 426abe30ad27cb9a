// The permission bits of a file Partiva writes.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/raw_file.h"

namespace partiva {

// Gives the open file at most the permission bits of mode (read, write and
// execute for owner, group and others): what the system's umask took away
// stays away. Best effort: a file system without permission bits keeps its own.
void SetPermissionBits(RawFile& file, mode_t mode);

// The permission bits of the file at path, or nothing when it cannot be read.
bool PermissionBitsOf(const std::string& path, mode_t& mode);

}  // namespace partiva
