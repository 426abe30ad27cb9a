#include "par2/par2_listing.h"

#include <cstdint>
#include <filesystem>

#include "par2/par2_reader.h"
#include "par2/par2_set_check.h"
#include "par2/par2_volumes.h"
#include "support/file_error.h"

namespace partiva {
namespace {

// The file to read the descriptions from: the index, which holds nothing
// else, or where it is gone the smallest of the set's volumes, since each
// carries them too.
std::string ListingPar2File(const std::string& folder, const std::string& stem) {
  if (HasPar2Index(folder, stem)) return folder + Par2IndexName(stem);
  std::string smallest;
  uintmax_t least = UINTMAX_MAX;
  std::error_code error;
  for (const std::string& path : Par2FilesOf(folder, stem)) {
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size < least) smallest = path, least = size;
  }
  return smallest;
}

}  // namespace

void ListByPar2(PieceSet& set) {
  if (set.Listed() || !set.listing_error.empty()) return;
  const std::string index = ListingPar2File(set.folder, set.stem);
  if (index.empty()) return;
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
