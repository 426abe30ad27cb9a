/*
 * Works out the file names a run would write and refuses the run at the first name held by
 * something it may not replace. The answer rests on what the file contains: its creator, its set
 * id and the names of the pieces described.
 */
#include "par2/par2_earlier_set.h"

#include <filesystem>

#include "par2/par2_maker.h"
#include "par2/par2_reader.h"
#include "par2/par2_slice_size.h"
#include "par2/par2_volumes.h"
#include "set/piece_set.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// A PAR2 file this program made whose descriptions name pieces of stem
// alone. Its creator packet is read first, from the file's tail: a foreign
// file costs no more than that.
bool WrittenHereFor(const std::string& path, const std::string& stem) {
  try {
    const std::optional<Par2Origin> origin = ReadPar2FileOrigin(path);
    if (!origin || !origin->creator.starts_with("Partiva ")) return false;
    const Par2Reading reading = ReadPar2Files({path});
    // The creator comes from a separate read of the file; equal set ids tie it to the set whose
    // files are checked next.
    if (!reading.set || reading.set->set_id != origin->set_id) return false;
    for (const Par2File& file : reading.set->files) {
      if (!IsPieceOf(file.name, stem)) return false;
    }
    return true;
  } catch (const std::exception&) {
    // A file whose reading raises an error counts as foreign, so the run refuses and leaves it
    // alone.
    return false;
  }
}

}  // namespace

std::vector<std::string> Par2NamesFor(const std::string& stem, const std::vector<int64_t>& piece_sizes, int percent) {
  int64_t total = 0;
  for (int64_t size : piece_sizes) total += size;
  const int64_t slice_size = ChoosePar2SliceSize(piece_sizes, percent);
  std::vector<std::string> names = {Par2IndexName(stem)};
  for (const Par2Volume& volume : Par2Volumes(stem, Par2RecoverySliceCount(total, slice_size, percent))) {
    names.push_back(volume.name);
  }
  return names;
}

std::optional<std::string> ForeignPar2Refusal(const std::string& folder, const std::string& stem,
                                              const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present; is_regular_file
    // does follow, fails for it, and the run refuses.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder + name, error))) continue;
    if (std::filesystem::is_regular_file(folder + name, error) && WrittenHereFor(folder + name, stem)) continue;
    return EscapeControlCharacters(name) +
           " exists and was not written by Partiva for this set: move it or choose another folder";
  }
  return std::nullopt;
}

}  // namespace partiva
