#include "join/piece_discovery.h"

#include <dirent.h>

#include <algorithm>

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

  // readdir rather than std::filesystem: no path object per entry, and the
  // refresh runs after every keystroke over up to 9999 pieces.
  DIR* search = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!search) return files;
  while (const dirent* entry = ::readdir(search)) {
    std::string_view entry_name(entry->d_name);
    if (!entry_name.starts_with(prefix)) continue;
    if (!PassesNumberTest(ExtractFileExt(entry_name))) continue;
    files.push_back(folder + std::string(entry_name));
  }
  ::closedir(search);

  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned char: exactly the byte order wanted, independent of the locale.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace partiva
