// One named section of an ELF file, read through libelf with every offset and
// size checked against the file, so a damaged or hostile file gives nothing.
#pragma once

#include <optional>
#include <string>

namespace partiva {

// The bytes of the section called name in the ELF file at path; nothing when
// the file cannot be read, is not ELF, has no such section, or the section
// lies outside the file or is larger than max_size.
std::optional<std::string> ReadElfSection(const std::string& path, const std::string& name, size_t max_size);

}  // namespace partiva
