#include "par2/par2_listing.h"

#include "par2/par2_reader.h"
#include "par2/par2_set_check.h"
#include "par2/par2_volumes.h"
#include "support/file_error.h"

namespace partiva {

void ListByPar2(PieceSet& set) {
  if (set.Listed() || !set.listing_error.empty() || !HasPar2Index(set.folder, set.stem)) return;
  const std::string index = set.folder + Par2IndexName(set.stem);
  Par2Reading reading;
  try {
    reading = ReadPar2Files({index});
  } catch (const FileError&) {
    return;  // verify and join name what is wrong with it when they check the pieces
  }
  if (!reading.set) return;
  std::vector<DescribedPiece> described;
  for (const Par2File& file : reading.set->files) {
    if (IsPieceOf(file.name, set.stem)) described.push_back({file.name, file.length});
  }
  ListDescribedPieces(set, index, described);
}

}  // namespace partiva
