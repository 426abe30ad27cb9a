// Where a join writes: the output folder and the name of the file the pieces
// were cut from.
#pragma once

#include <optional>
#include <string>

namespace partiva {

struct PieceSet;

// The joined file's name for a set whose first piece is first_piece: the
// "Original File" of the set's manifest (<stem>.info beside the pieces) when
// it holds a usable file name, otherwise the piece's name without its own
// number extension ("app.log.1.0001" gives "app.log.1", "track07.0001"
// "track07"). Empty when neither leaves a name (a piece named ".0001").
std::string JoinOutputName(const std::string& first_piece);

// The output file: target (with "/" added when missing; an empty target is
// the current folder) and JoinOutputName of first_piece.
std::string JoinOutputPath(const std::string& target, const std::string& first_piece);

// Why the joined file must not be named output_name (a file name, as
// JoinOutputName gives it; the name comes from a list, so it is data): it
// is empty, "." or "..", holds a '/' or a control character, or names one of
// set's own files: a piece listed or found, any name that is a piece of the
// set's stem by the set's rules ("a.0004"), the manifest "<stem>.info" or
// the SFV "<stem>.sfv". Nothing when the name may be written. Checked before
// anything is written, whatever the output folder.
std::optional<std::string> OutputNameProblem(const std::string& output_name, const PieceSet& set);

}  // namespace partiva
