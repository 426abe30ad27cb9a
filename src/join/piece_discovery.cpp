#include "join/piece_discovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "support/path_parts.h"
#include "support/text_to_int.h"

namespace partiva {

bool PassesNumberTest(std::string_view extension) {
  std::optional<int32_t> value = TextToInt(extension);
  return value && *value != -1;
}

std::vector<std::string> FindJoinFiles(const std::string& join_source) {
  std::vector<std::string> files;
  if (join_source.empty()) return files;
  std::string extension = ExtractFileExt(join_source);
  if (extension.empty() || !PassesNumberTest(extension)) return files;

  // The search "folder/name.*": entries starting with the chosen name up to
  // and including its last dot. The pieces always come from the chosen
  // piece's folder, spelled as the user spelled it.
  std::string folder = ExtractFilePath(join_source);
  std::string name = ExtractFileName(join_source);
  std::string prefix = name.substr(0, name.size() - extension.size());

  std::error_code error;
  std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string& entry_path = entry->path().native();
    std::string_view entry_name = std::string_view(entry_path).substr(entry_path.rfind('/') + 1);
    if (entry_name.size() < prefix.size() || entry_name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!PassesNumberTest(ExtractFileExt(entry_name))) continue;
    files.push_back(folder + std::string(entry_name));
  }

  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned char: exactly the byte order wanted, independent of the locale.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace partiva
