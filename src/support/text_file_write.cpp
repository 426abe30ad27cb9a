/*
 * Writes a text into a pending replacement file and hands it back closed but not committed; the
 * permission bits are set before the first byte goes in, so the content never sits under wider
 * ones.
 */
#include "support/text_file_write.h"

#include "support/file_mode.h"
#include "support/run_error.h"

namespace partiva {

ReplacementFile WritePendingTextFile(const std::string& path, std::string_view text, WorkFolder& work,
                                     mode_t permission_bits) {
  ReplacementFile file = ReplacementFile::Create(path, work);
  SetPermissionBits(file.File(), permission_bits);
  auto size = static_cast<int64_t>(text.size());
  if (file.File().Write(text.data(), size) < size) {
    throw RunError("error writing " + file.File().ShortWriteReason());
  }
  file.File().Close();
  return file;
}

}  // namespace partiva
