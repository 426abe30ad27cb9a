// Where a join writes: the output folder and the name of the file the pieces
// were cut from.
#pragma once

#include <string>

namespace partiva {

// The joined file's name for a set whose first piece is first_piece: the
// "Original File" of the set's manifest (<stem>.info beside the pieces) when
// it holds a usable file name, otherwise the piece's name without its own
// number extension ("app.log.1.0001" gives "app.log.1", "track07.0001"
// "track07"). Empty when neither leaves a name (a piece named ".0001").
std::string JoinOutputName(const std::string& first_piece);

// The output file: target (with "/" added when missing; an empty target is
// the current folder) and JoinOutputName of first_piece.
std::string JoinOutputPath(const std::string& target, const std::string& first_piece);

}  // namespace partiva
