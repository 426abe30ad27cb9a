/*
 * Builds and takes apart the names and the marker text by which work folders and their files are
 * recognised, all on strings without touching the disk. Writers and readers mirror each other and
 * must change together: WorkTemporaryName makes what WorkTemporaryNumber and IsTemporaryOfSet
 * split, and WorkMarkerText writes the lines that ParseWorkMarker reads.
 */
#include "support/work_folder_layout.h"

#include <charconv>

namespace partiva {
namespace {

constexpr std::string_view kTemporarySuffix = ".partiva-tmp";
// With two dots, up to 20 digits and the 12-byte suffix, a name comes to at most 234 bytes, under
// the usual limit of 255.
constexpr size_t kNameBytesKept = 200;
constexpr std::string_view kFirstLine = "Partiva work folder\n";
constexpr std::string_view kSetKey = "set ";
constexpr std::string_view kPidKey = "pid ";
constexpr std::string_view kRunKey = "run ";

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
    // A backslash needs a partner; one at the very end, or before anything but a backslash or n,
    // makes the whole name invalid.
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

// Final name "a.bin" with number 3 gives ".a.bin.3.partiva-tmp".
std::string WorkTemporaryName(std::string_view final_name, unsigned long number) {
  return "." + std::string(final_name.substr(0, kNameBytesKept)) + "." + std::to_string(number) +
         std::string(kTemporarySuffix);
}

bool IsWorkTemporaryName(std::string_view name) {
  // The length check keeps the leading dot and the suffix from being the same character:
  // ".partiva-tmp" alone passes the other two tests.
  return name.size() > 1 + kTemporarySuffix.size() && name.front() == '.' && name.ends_with(kTemporarySuffix);
}

unsigned long WorkTemporaryNumber(std::string_view name) {
  if (!IsWorkTemporaryName(name)) return 0;
  const std::string_view kept = name.substr(1, name.size() - 1 - kTemporarySuffix.size());
  // Searched from the end because the final name may hold dots and digits itself: "a.5.12" has the
  // number 12.
  const size_t dot = kept.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view digits = kept.substr(dot + 1);
  // Up to 18 digits fit a 64-bit unsigned long, so stoul does not throw; a longer number counts as
  // 0, like a name without one.
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::stoul(std::string(digits));
}

bool IsTemporaryOfSet(std::string_view name, std::string_view set_name) {
  if (!IsWorkTemporaryName(name) || set_name.empty()) return false;
  // ".<kept part of the final name>.<number>.partiva-tmp"
  std::string_view kept = name.substr(1, name.size() - 1 - kTemporarySuffix.size());
  const size_t dot = kept.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == kept.size() ||
      kept.substr(dot + 1).find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  kept = kept.substr(0, dot);
  // Cut in the same way as WorkTemporaryName cuts, or a long set name would never match its own
  // temporary.
  const std::string own(set_name.substr(0, kNameBytesKept));
  // For the set "a.bin", ".a.bin.3.partiva-tmp" matches here and ".a.bin.001.4.partiva-tmp" below,
  // by the dot after the set name; ".a.bin2.5.partiva-tmp" matches neither.
  if (kept == own) return true;
  // A longer final name was cut to the bytes a name keeps.
  return set_name.size() < kNameBytesKept && kept.size() > set_name.size() && kept.starts_with(set_name) &&
         kept[set_name.size()] == '.';
}

std::string WorkMarkerText(const std::vector<std::string>& set_names, long pid, std::string_view run) {
  std::string text(kFirstLine);
  text += std::string(kPidKey) + std::to_string(pid) + "\n";
  if (!run.empty()) text += std::string(kRunKey) + EscapedName(run) + "\n";
  for (const std::string& name : set_names) text += std::string(kSetKey) + EscapedName(name) + "\n";
  return text;
}

std::string EscapeWorkName(std::string_view name) { return EscapedName(name); }

std::optional<std::string> UnescapeWorkName(std::string_view escaped) { return UnescapedName(escaped); }

std::optional<WorkMarker> ParseWorkMarker(std::string_view text) {
  // Without the complete first line the text is no marker at all, which differs from a marker that
  // lists no sets.
  if (!text.starts_with(kFirstLine)) return std::nullopt;
  text.remove_prefix(kFirstLine.size());
  WorkMarker marker;
  // Only whole lines count: a marker cut short loses its last, partial line.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.starts_with(kPidKey)) {
      std::string_view digits = line.substr(kPidKey.size());
      // Digits that do not parse leave pid at its initial value.
      std::from_chars(digits.data(), digits.data() + digits.size(), marker.pid);
    } else if (line.starts_with(kRunKey)) {
      marker.run = UnescapedName(line.substr(kRunKey.size())).value_or("");
    } else if (line.starts_with(kSetKey)) {
      // A set name that does not unescape is left out and the others still count; lines with an
      // unknown key are passed over.
      if (auto name = UnescapedName(line.substr(kSetKey.size()))) marker.set_names.push_back(std::move(*name));
    }
  }
  return marker;
}

std::optional<std::vector<std::string>> WorkMarkerSetNames(std::string_view text) {
  std::optional<WorkMarker> marker = ParseWorkMarker(text);
  if (!marker) return std::nullopt;
  return std::move(marker->set_names);
}

}  // namespace partiva
