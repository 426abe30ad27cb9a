/*
 * Walks the section headers of an ELF file and copies out the first section whose name matches.
 * Each check that fails ends the call with nothing, and OpenElf releases the handles on every
 * return.
 */
#include "elf_section.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace partiva {
namespace {

// Closes what it holds on every path out.
struct OpenElf {
  int fd = -1;
  Elf* elf = nullptr;
  ~OpenElf() {
    // The libelf handle reads through fd, so it ends before fd closes.
    if (elf) elf_end(elf);
    if (fd >= 0) close(fd);
  }
};

bool InsideFile(const GElf_Shdr& header, off_t file_size) {
  auto size = static_cast<uint64_t>(file_size);
  // Subtracting avoids the overflow that offset + size could hit: in a 100-byte file, offset 90
  // leaves 10, so size 20 fails.
  return header.sh_offset <= size && header.sh_size <= size - header.sh_offset;
}

}  // namespace

std::optional<std::string> ReadElfSection(const std::string& path, const std::string& name, size_t max_size) {
  // libelf requires this call before elf_begin.
  if (elf_version(EV_CURRENT) == EV_NONE) return std::nullopt;
  OpenElf file;
  file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return std::nullopt;
  struct stat status {};
  if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Read, not mapped: a file that shrinks while it is read cannot fault.
  file.elf = elf_begin(file.fd, ELF_C_READ, nullptr);
  if (!file.elf || elf_kind(file.elf) != ELF_K_ELF) return std::nullopt;
  size_t names_index = 0;
  if (elf_getshdrstrndx(file.elf, &names_index) != 0) return std::nullopt;
  for (Elf_Scn* section = elf_nextscn(file.elf, nullptr); section; section = elf_nextscn(file.elf, section)) {
    GElf_Shdr header;
    if (!gelf_getshdr(section, &header)) return std::nullopt;
    const char* section_name = elf_strptr(file.elf, names_index, header.sh_name);
    if (!section_name || name != section_name) continue;
    // A NOBITS section takes no bytes in the file, so there is nothing to read.
    if (header.sh_type == SHT_NOBITS || !InsideFile(header, status.st_size) || header.sh_size > max_size) {
      return std::nullopt;
    }
    Elf_Data* data = elf_rawdata(section, nullptr);
    if (!data || data->d_size != header.sh_size || (data->d_size > 0 && !data->d_buf)) return std::nullopt;
    // Copied because libelf owns d_buf and frees it in elf_end.
    return std::string(static_cast<const char*>(data->d_buf), data->d_size);
  }
  return std::nullopt;
}

}  // namespace partiva
