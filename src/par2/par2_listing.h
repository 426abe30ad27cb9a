// Where neither a manifest nor an SFV lists a set, its PAR2 files are its
// list: the set is the pieces that the file descriptions of NAME.par2 name,
// of the lengths they give, rather than every file whose last extension is a
// number. Only the index is read, and only its descriptions are used: cheap
// enough for the Join page.
#pragma once

#include "set/piece_set.h"

namespace partiva {

// Makes the pieces that the PAR2 index of set describes its list
// (ListDescribedPieces). Changes nothing when a manifest or SFV lists the
// set, or the index is not there, cannot be read or describes no piece of
// set.stem.
void ListByPar2(PieceSet& set);

}  // namespace partiva
