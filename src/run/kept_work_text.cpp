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
    lines.push_back("a resumable " + header.run + " of " + ExtractFileName(header.source) +
                    " in this folder: " + DoneOfTotalText(kept.journal.KeptBytes(), header.total));
  }
  return lines;
}

}  // namespace partiva
