/*
 * Adds up two fields of the kernel's memory report, found by name and converted from kB to bytes;
 * the parsing is apart from the file read, so it works on any text.
 */
#include "support/unwritten_bytes.h"

#include <fstream>
#include <sstream>
#include <string>

namespace partiva {
namespace {

// "Dirty:     1234 kB" gives 1234 * 1024.
std::optional<int64_t> FieldBytes(std::string_view meminfo, std::string_view name) {
  const std::string key = std::string(name) + ":";
  size_t at = 0;
  while ((at = meminfo.find(key, at)) != std::string_view::npos) {
    // A hit counts only at the start of a line, so a longer field name with the same ending is
    // passed over.
    if (at == 0 || meminfo[at - 1] == '\n') break;
    at += key.size();
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::istringstream line{std::string(meminfo.substr(at + key.size(), 32))};
  int64_t kb = 0;
  if (!(line >> kb)) return std::nullopt;
  return kb * 1024;
}

}  // namespace

std::optional<int64_t> BytesNotYetOnDiskIn(std::string_view meminfo) {
  const std::optional<int64_t> dirty = FieldBytes(meminfo, "Dirty");
  const std::optional<int64_t> writeback = FieldBytes(meminfo, "Writeback");
  if (!dirty || !writeback) return std::nullopt;
  return *dirty + *writeback;
}

std::optional<int64_t> BytesNotYetOnDisk() {
  std::ifstream file("/proc/meminfo");
  std::stringstream text;
  text << file.rdbuf();
  // A file that cannot be read leaves the text empty, which gives nothing.
  return BytesNotYetOnDiskIn(text.str());
}

}  // namespace partiva
