// Writing a small text file (a manifest, an SFV) in one go.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/replace_file.h"
#include "support/work_folder.h"

namespace partiva {

// The file at path holding text, written and closed under a temporary name
// in work: it takes its name only with Commit, together with the files it
// describes. Throws FileError when it cannot be created, written or closed,
// and RunError when the disk or the file-size limit runs out of room. It
// takes at most permission_bits: a set's listings are as private as its pieces.
ReplacementFile WritePendingTextFile(const std::string& path, std::string_view text, WorkFolder& work,
                                     mode_t permission_bits = 0666);

}  // namespace partiva
