#include "support/work_folder_layout.h"

namespace partiva {
namespace {

constexpr std::string_view kTemporarySuffix = ".partiva-tmp";
constexpr size_t kNameBytesKept = 200;
constexpr std::string_view kFirstLine = "Partiva work folder\n";
constexpr std::string_view kSetKey = "set ";

// A file name may hold a line break: it is written as "\n", and a
// backslash as "\\", so that every name stays on its own line.
std::string EscapedName(std::string_view name) {
  std::string escaped;
  for (char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> UnescapedName(std::string_view escaped) {
  std::string name;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      name += escaped[i];
      continue;
    }
    if (++i == escaped.size()) return std::nullopt;
    if (escaped[i] == '\\') {
      name += '\\';
    } else if (escaped[i] == 'n') {
      name += '\n';
    } else {
      return std::nullopt;
    }
  }
  return name;
}

}  // namespace

bool IsWorkFolderName(std::string_view name) {
  return name.size() > kWorkFolderPrefix.size() && name.starts_with(kWorkFolderPrefix);
}

std::string WorkTemporaryName(std::string_view final_name, unsigned long number) {
  return "." + std::string(final_name.substr(0, kNameBytesKept)) + "." + std::to_string(number) +
         std::string(kTemporarySuffix);
}

bool IsWorkTemporaryName(std::string_view name) {
  return name.size() > 1 + kTemporarySuffix.size() && name.front() == '.' && name.ends_with(kTemporarySuffix);
}

std::string WorkMarkerText(const std::vector<std::string>& set_names, long pid) {
  std::string text(kFirstLine);
  text += "pid " + std::to_string(pid) + "\n";
  for (const std::string& name : set_names) text += std::string(kSetKey) + EscapedName(name) + "\n";
  return text;
}

std::optional<std::vector<std::string>> WorkMarkerSetNames(std::string_view text) {
  if (!text.starts_with(kFirstLine)) return std::nullopt;
  text.remove_prefix(kFirstLine.size());
  std::vector<std::string> names;
  // Only whole lines count: a marker cut short loses its last, partial line.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.starts_with(kSetKey)) continue;
    if (auto name = UnescapedName(line.substr(kSetKey.size()))) names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace partiva
