#include "support/text_file_write.h"

#include "support/raw_file.h"
#include "support/run_report.h"

namespace partiva {

void WriteTextFile(const std::string& path, std::string_view text) {
  RawFile file = RawFile::Create(path);
  auto size = static_cast<int64_t>(text.size());
  if (file.Write(text.data(), size) < size) {
    throw RunError("error writing '" + path + "': out of room on the disk or over the file-size limit");
  }
  file.Close();
}

}  // namespace partiva
