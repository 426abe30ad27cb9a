/*
 * Counts the misses in two passes: the first gathers the checksums of matches that Par2FindsThere
 * accepts, the second counts the set's slices that the scan placed but whose checksum was not
 * gathered.
 */
#include "par2/par2_client_view.h"

#include <set>
#include <utility>

namespace partiva {
namespace {

bool Par2FindsThere(const Par2Set& set, const Par2SliceMatch& match, int64_t scanned_length, int64_t own_length) {
  if (match.by == Par2FoundBy::kWindow || match.by == Par2FoundBy::kAfterPrevious) return true;
  // For 200 bytes of slice data in a scanned file of 1000, only offset 800 passes.
  const bool at_end = match.offset + set.DataInSlice(match.file, match.slice) == scanned_length;
  return at_end && (scanned_length == own_length || scanned_length < set.slice_size);
}

}  // namespace

int64_t SlicesPar2Misses(const Par2Set& set, const std::vector<Par2ScanFile>& files, const std::vector<int64_t>& sizes,
                         const Par2SliceScan& scan) {
  // By checksum: a slice found is every slice of the same bytes found.
  std::set<std::pair<Md5Digest, uint32_t>> found;
  for (size_t i = 0; i < files.size() && i < scan.scanned.size(); ++i) {
    // Matches in a file the set does not describe are passed over, so a slice found only there
    // becomes a miss.
    if (!files[i].described) continue;
    const int64_t own_length = set.files[*files[i].described].length;
    for (const Par2SliceMatch& match : scan.scanned[i].matches) {
      if (!Par2FindsThere(set, match, sizes[i], own_length)) continue;
      const Par2SliceChecksum& checksum = set.files[match.file].slices[static_cast<size_t>(match.slice)];
      found.insert({checksum.md5, checksum.crc});
    }
  }
  int64_t misses = 0;
  for (size_t f = 0; f < set.files.size() && f < scan.places.size(); ++f) {
    for (size_t s = 0; s < scan.places[f].size(); ++s) {
      const Par2SliceChecksum& checksum = set.files[f].slices[s];
      // Slices of the same bytes are each counted when their checksum is absent; a slice without a
      // place is left out, as the scan did not find it either.
      if (scan.places[f][s] && !found.contains({checksum.md5, checksum.crc})) ++misses;
    }
  }
  return misses;
}

}  // namespace partiva
