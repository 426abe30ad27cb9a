// The ".info" manifest written beside the pieces of a split: who made them,
// the source, its size, the piece size, both checksums, the source's time
// and the piece paths.
// The set's Manifest type is the one the readers give back, so what is
// written is what is read.
#pragma once

#include <string>

#include "set/manifest_reader.h"

namespace partiva {

// The manifest's host line: a bare host name, no scheme.
inline constexpr char kManifestWebAddress[] = PARTIVA_WEB_HOST;

// The manifest's bytes: every line ends in CR LF, so the file reads the same
// in a Windows editor, where split pieces often travel.
std::string ManifestText(const Manifest& manifest);

}  // namespace partiva
