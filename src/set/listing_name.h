// Whether a split may give its pieces a source's name: every name it writes
// into the manifest and the SFV file must read back as the same name, and
// every file it creates must fit the folder's name limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace partiva {

// Why the pieces of a source named name (a file name, no folder) could not
// be listed so that the set reads back: an empty name, a '/', a control
// character (a line break would cut a list's line in two, and the joined
// file's name is refused with one), or a leading ';' (an SFV comment).
// Nothing when the lists hold the name: blanks anywhere, '#', a backslash,
// bytes that are no UTF-8.
std::optional<std::string> ListingNameProblem(std::string_view name);

// Why the files of a split of source_name into folder would not fit the
// file system's name limit (pathconf _PC_NAME_MAX of folder): the pieces
// "<name>.0001" to "<name>.9999", the manifest "<name>.info" and the SFV
// "<name>.sfv". Nothing when they fit, or when the folder gives no limit.
std::optional<std::string> NameLengthProblem(const std::string& folder, std::string_view source_name);

}  // namespace partiva
