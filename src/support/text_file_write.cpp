#include "support/text_file_write.h"

#include "support/run_error.h"

namespace partiva {

ReplacementFile WritePendingTextFile(const std::string& path, std::string_view text, WorkFolder& work) {
  ReplacementFile file = ReplacementFile::Create(path, work);
  auto size = static_cast<int64_t>(text.size());
  if (file.File().Write(text.data(), size) < size) {
    throw RunError("error writing " + file.File().ShortWriteReason());
  }
  file.File().Close();
  return file;
}

}  // namespace partiva
