// The output-folder test behind the Split and Join buttons.
#pragma once

#include <string>

namespace partiva {

// True when text names an existing directory. One trailing separator is
// ignored ("/out/" is tested as "/out"); "/" is the root; empty text is false.
bool FolderExists(const std::string& text);

// The line beside a Split or Join button that this test keeps disabled.
inline constexpr char kNoOutputFolderReason[] = "the output folder does not exist";

}  // namespace partiva
