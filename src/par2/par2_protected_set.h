// The set that a PAR2 file protects, for a user who names the PAR2 file as
// par2 clients take it: the file is read alone (an index or any volume
// carries the file descriptions), and the set is found by the pieces it
// describes, under whatever name the PAR2 file itself has.
#pragma once

#include <string>

namespace partiva {

struct Par2ProtectedSet {
  std::string file;   // a file of the set that opens it: its manifest, its SFV or a piece
  std::string error;  // why none was found; file is then empty
};

// Whether name is a PAR2 file's (it ends in .par2).
bool IsPar2FileName(const std::string& name);

Par2ProtectedSet SetProtectedBy(const std::string& par2_path);

}  // namespace partiva
