// The output-folder test behind the Split and Join buttons.
#pragma once

#include <string>

namespace partiva {

// True when text names an existing directory. One trailing separator is
// ignored ("/out/" is tested as "/out"); "/" is the root; empty text is false.
bool FolderExists(const std::string& text);

}  // namespace partiva
