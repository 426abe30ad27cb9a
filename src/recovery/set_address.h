// The set that a file the user names belongs to: a manifest, an SFV file, a
// piece or a recovery piece all lead to the folder and the stem of its set.
#pragma once

#include <string>

namespace partiva {

struct SetAddress {
  std::string folder;
  std::string stem;
  std::string error;  // why file names no set; folder and stem are then empty
};

SetAddress AddressOfSet(const std::string& file);

}  // namespace partiva
