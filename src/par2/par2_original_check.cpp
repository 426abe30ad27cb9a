/*
 * Checks the joined file's length before reading any content, so a wrong size costs no hashing,
 * then takes its MD5 block by block. A mismatch gives one log line, an empty list means a match,
 * and nullopt means cancelled.
 */
#include "par2/par2_original_check.h"

#include <algorithm>

#include "support/raw_file.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

constexpr int64_t kReadBlock = int64_t{8} << 20;

}  // namespace

std::optional<std::vector<std::string>> CheckAgainstOriginal(const std::string& path, const std::string& name,
                                                             const Par2File& original, const std::string& index_name,
                                                             const Par2CheckHooks& hooks) {
  RawFile file = RawFile::OpenForReading(path);
  const int64_t length = file.Length();
  const std::string shown = EscapeControlCharacters(name);
  const std::string index = EscapeControlCharacters(index_name);
  if (length != original.length) {
    return std::vector<std::string>{"The joined file " + shown + " has " + std::to_string(length) + " bytes where " +
                                    index + " gives the original " + std::to_string(original.length)};
  }
  // An empty file still gets a one-byte buffer, so the first read returns 0 because the file
  // ended, not because no room was offered.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(length, 1, kReadBlock)));
  Md5 md5;
  while (const int64_t got = file.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) {
    md5.Update(buffer.data(), static_cast<size_t>(got));
    hooks.progress(got);
    // Polled after the last block too, so a late cancel discards even a finished hash.
    if (hooks.cancelled()) return std::nullopt;
  }
  file.Close();
  if (md5.Finish() == original.md5) return std::vector<std::string>{};
  return std::vector<std::string>{"The joined file " + shown + " does not have the MD5 that " + index +
                                  " gives the original"};
}

}  // namespace partiva
