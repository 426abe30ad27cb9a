#include "support/text_file_write.h"

#include "support/replace_file.h"
#include "support/run_report.h"

namespace partiva {

void WriteTextFile(const std::string& path, std::string_view text) {
  ReplacementFile file = ReplacementFile::Create(path);
  auto size = static_cast<int64_t>(text.size());
  if (file.File().Write(text.data(), size) < size) {
    throw RunError("error writing " + file.File().ShortWriteReason());
  }
  file.Commit();
}

}  // namespace partiva
