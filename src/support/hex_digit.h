// The value of one hexadecimal digit, for the typed numbers and the SFV
// file's checksums alike.
#pragma once

namespace partiva {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other character.
int HexValue(char c);

}  // namespace partiva
