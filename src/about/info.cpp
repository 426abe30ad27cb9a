#include "info.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "elf_section.h"

namespace {

using VersionStrings = std::vector<std::pair<std::string, std::string>>;

constexpr char kSectionName[] = ".partiva.version";
// Far above what the program's own information takes; a larger section is
// not version information.
constexpr size_t kMaxSectionSize = 64 * 1024;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Next zero-terminated text from pos; nothing when no zero ends it.
std::optional<std::string> NextText(const std::string& bytes, size_t& pos) {
  size_t end = bytes.find('\0', pos);
  if (end == std::string::npos) return std::nullopt;
  std::string text = bytes.substr(pos, end - pos);
  pos = end + 1;
  return text;
}

// The (path, value) pairs of the section, up to the empty path that ends
// them; nothing when the list is cut short.
std::optional<VersionStrings> ParseVersionStrings(const std::string& bytes) {
  VersionStrings strings;
  size_t pos = 0;
  for (;;) {
    std::optional<std::string> path = NextText(bytes, pos);
    if (!path) return std::nullopt;
    if (path->empty()) return strings;
    std::optional<std::string> value = NextText(bytes, pos);
    if (!value) return std::nullopt;
    strings.emplace_back(std::move(*path), std::move(*value));
  }
}

// Paths compare without regard to case, as the keys "LegalTradeMarks" and
// "LegalTrademarks" name the same value.
const std::string* Find(const VersionStrings& strings, std::string_view path) {
  for (const auto& [key, value] : strings) {
    if (SameIgnoringCase(key, path)) return &value;
  }
  return nullptr;
}

bool HoldsBlock(const VersionStrings& strings, std::string_view block) {
  for (const auto& entry : strings) {
    std::string_view key = entry.first;
    if (key.size() > block.size() && SameIgnoringCase(key.substr(0, block.size()), block)) return true;
  }
  return false;
}

}  // namespace

void TEPInfoExe::ReadInfo() {
  std::optional<std::string> section = partiva::ReadElfSection(ExeName_, kSectionName, kMaxSectionSize);
  if (!section) return;
  std::optional<VersionStrings> strings = ParseVersionStrings(*section);
  if (!strings) return;
  const std::string block = "StringFileInfo\\" + LangId_ + "04E4\\";
  if (!HoldsBlock(*strings, block)) return;
  const std::pair<const char*, std::string*> properties[] = {
      {"CompanyName", &CompanyName_},           {"FileDescription", &FileDescription_},
      {"FileVersion", &FileVersion_},           {"InternalName", &InternalName_},
      {"LegalCopyright", &LegalCopyright_},     {"LegalTradeMarks", &LegalTradeMarks_},
      {"OriginalFilename", &OriginalFilename_}, {"ProductName", &ProductName_},
      {"ProductVersion", &ProductVersion_},     {"Comments", &Comments_},
  };
  for (const auto& [key, property] : properties) {
    const std::string* value = Find(*strings, block + key);
    *property = value ? *value : std::string();
  }
}
