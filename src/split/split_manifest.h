// The ".info" manifest written beside the pieces of a split: who made them,
// the source, its size, the piece size, both checksums and the piece paths.
// Nothing reads it back; it is for people and other tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partiva {

// The manifest's host line: a bare host name, no scheme.
inline constexpr char kManifestWebAddress[] = PARTIVA_WEB_HOST;

struct SplitManifest {
  std::string source;  // as the user gave it
  int64_t source_size = 0;
  int64_t split_size = 0;
  uint32_t source_crc = 0;
  uint32_t target_crc = 0;
  std::vector<std::string> pieces;  // every piece path of the run, in order
};

// The manifest's bytes: every line ends in CR LF, so the file reads the same
// in a Windows editor, where split pieces often travel.
std::string ManifestText(const SplitManifest& manifest);


}  // namespace partiva
