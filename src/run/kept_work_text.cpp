/*
 * Words two things for the log: which kept work a folder holds and how far it got, and why a
 * resume cannot go on from it. The first reads the journals found in the folder; the second
 * compares two stamps of one file.
 */
#include "run/kept_work_text.h"

#include "run/progress_text.h"
#include "support/kept_work_folders.h"
#include "support/path_parts.h"

namespace partiva {

std::string DoneOfTotalText(int64_t done, int64_t total) {
  return ByteAmountText(done) + " of " + ByteAmountText(total);
}

std::vector<std::string> KeptWorkLines(const std::string& folder) {
  std::vector<std::string> lines;
  for (const KeptWorkFolder& kept : FindKeptWorkFolders(folder)) {
    const ResumeHeader& header = kept.journal.header;
    // A join is known by the file it makes, a split by its source.
    const std::string name = header.output.empty() ? ExtractFileName(header.source) : header.output;
    lines.push_back("a resumable " + header.run + " of " + name +
                    " in this folder: " + DoneOfTotalText(kept.journal.KeptBytes(), header.total));
  }
  return lines;
}

// The tests run from the broadest change to the narrowest, and the first that fits gives the
// reason. Sizes are compared only once device and inode agree, so a replaced file is reported as
// another file even when its size differs too.
std::optional<std::string> ChangedSinceStopText(std::string_view run, std::string_view what, const std::string& path,
                                                const FileStamp& then, const FileStamp& now) {
  if (then == now) return std::nullopt;
  std::string why;
  if (!now.exists) {
    why = then.exists ? "it is no longer there" : "it is there now";
  } else if (!then.exists || now.device != then.device || now.inode != then.inode) {
    why = "it is another file now";
  } else if (now.size != then.size) {
    why = "its size changed from " + std::to_string(then.size) + " to " + std::to_string(now.size) + " bytes";
  } else {
    // Existence, device, inode and size all agree here, so the stamps differ in something else
    // they hold.
    why = "it was written to since";
  }
  const std::string kind(run);
  return "The " + std::string(what) + " '" + path + "' changed since the " + kind + " was interrupted (" + why +
         "): the " + kind + " starts over.";
}

}  // namespace partiva
