/*
 * Makes a set's PAR2 files in the work folder, proves them from the disk, and clears away those
 * that this program left under the same stem before. Each step of the making feeds the next: piece
 * sizes give the slice size, that and the total give the recovery count, and the written files are
 * closed, flushed and only then checked. The removal compares bare names with the paths to keep,
 * in the form Par2FinalPaths returns, and asks each remaining file for its creator before
 * unlinking it.
 */
#include "par2/par2_step.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "par2/par2_output_check.h"
#include "par2/par2_reader.h"
#include "par2/par2_slice_size.h"
#include "par2/par2_volumes.h"
#include "support/disk_flush.h"
#include "support/file_checksum.h"
#include "support/path_parts.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Read from the file's tail alone: a run that writes no PAR2 files must not
// pay for reading whatever lies at a name like theirs.
bool MadeHere(const std::string& path) {
  try {
    const std::optional<Par2Origin> origin = ReadPar2FileOrigin(path);
    // Matches the start of Par2Creator's text and not the version after it, so files of other
    // versions count too. The two must change together, or earlier files would no longer be
    // recognised.
    return origin && origin->creator.starts_with("Partiva ");
  } catch (const std::exception&) {
    // A file whose origin cannot be read counts as someone else's and so is kept.
    return false;
  }
}

}  // namespace

std::string Par2Creator() { return std::string("Partiva ") + PARTIVA_VERSION + ", " + PARTIVA_WEB_ADDRESS; }

Par2Made MakeAndProvePar2(const Par2Step& step, RunHost& host, WorkFolder& work, const Par2Hooks& hooks) {
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const Par2Input& piece : step.pieces) {
    sizes.push_back(GetFileSize64(piece.path));
    total += sizes.back();
  }
  // At 10 percent the rule aims at 32 * 100 / 10 = 320 slices in all. The recovery count is set
  // further down because it depends on the slice size chosen here.
  Par2Request request{step.folder, step.stem, step.pieces, ChoosePar2SliceSize(sizes, step.percent), 0, Par2Creator()};
  request.permission_bits = step.permission_bits;
  request.threads = step.threads;
  request.recovery_slices = Par2RecoverySliceCount(total, request.slice_size, step.percent);
  host.AddToLog(true, "Making PAR2 files: slices of " + std::to_string(request.slice_size) + " bytes, " +
                          Plural(request.recovery_slices, "recovery slice", "recovery slices") + " (" +
                          std::to_string(step.percent) + "% of the set)");
  Par2Made made = MakePar2Files(request, work, hooks);
  std::vector<std::string> paths;
  for (Par2Output& output : made.files) {
    output.file.File().Close();
    paths.push_back(output.file.CurrentPath());
  }
  // Without this the check below could be answered from memory and would prove nothing about the
  // disk.
  FlushAndDropFromCache(paths);
  // An empty text means that every file read back well. Throwing here keeps the success line out
  // of the log otherwise.
  if (std::string problem = Par2OutputsProblem(made.files); !problem.empty()) throw std::runtime_error(problem);
  // One of the files is the index, so six files are logged as five volumes.
  host.AddToLog(true, "PAR2 files read back: " + Par2IndexName(step.stem) + " and " +
                          Plural(static_cast<int64_t>(made.files.size()) - 1, "volume", "volumes") +
                          "; a par2 client can rebuild up to " +
                          Plural(request.recovery_slices, "lost or damaged slice", "lost or damaged slices") +
                          " of the set's " + std::to_string(made.set.SliceCount()) + ".");
  return made;
}

std::vector<std::string> Par2FinalPaths(const Par2Made& made) {
  std::vector<std::string> paths;
  for (const Par2Output& output : made.files) paths.push_back(output.file.FinalPath());
  return paths;
}

void RemoveStalePar2Files(RunHost& host, const std::string& folder, const std::string& stem,
                          const std::vector<std::string>& kept_paths) {
  std::vector<std::string> written;
  for (const std::string& path : kept_paths) written.push_back(ExtractFileName(path));
  std::vector<std::string> stale;
  std::error_code error;
  // A folder that cannot be opened gives an empty range through the error code, so nothing is
  // removed.
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsPar2FileOf(name, stem) || std::find(written.begin(), written.end(), name) != written.end()) continue;
    // A matching name is not enough to delete by: the file must also be a regular one that carries
    // this program's creator text.
    if (entry.is_regular_file(error) && MadeHere(folder + name)) stale.push_back(name);
  }
  // Directory order is unspecified; sorting keeps the log line the same from run to run.
  std::sort(stale.begin(), stale.end());
  std::string removed;
  for (const std::string& name : stale) {
    // A file that cannot be unlinked is left out of the log line and does not fail the run.
    if (::unlink((folder + name).c_str()) == 0) removed += (removed.empty() ? "" : ", ") + name;
  }
  if (!removed.empty())
    host.AddToLog(true, "Removed PAR2 files of an earlier run: " + EscapeControlCharacters(removed));
}

}  // namespace partiva
