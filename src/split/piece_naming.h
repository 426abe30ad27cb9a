// Where a split puts its pieces and its manifest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace partiva {

// target + "/" + the source's file name + "." + the piece number with at least
// four digits ("movie.avi.0001", ... "movie.avi.9999", "movie.avi.10000").
// The target is used as it stands, so one that already ends in "/" gives
// "//"; the file system reads that as one separator, and the manifest shows
// the paths exactly as they were opened.
std::string PiecePath(std::string_view target, std::string_view source, int64_t piece_number);

// target + "/" + the source's file name + ".info", by the same folder rule.
std::string ManifestPath(std::string_view target, std::string_view source);

// target + "/" + the source's file name + ".sfv", by the same folder rule.
std::string SfvPath(std::string_view target, std::string_view source);

}  // namespace partiva
