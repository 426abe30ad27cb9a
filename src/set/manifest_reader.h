// The ".info" manifest that a split writes beside its pieces, and reading it
// back: the original file's name, size and CRC-32, the piece size and the
// pieces. One type for the split that writes it and every run that reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

struct Manifest {
  std::string original_file;  // "Original File:", the source as the split was given it
  int64_t original_size = 0;
  int64_t split_size = 0;
  uint32_t source_crc = 0;
  uint32_t target_crc = 0;
  std::vector<std::string> pieces;  // the listed paths, in piece order (the split writes every path of its run)
  // "Original Modified:", the original's modification time in seconds since
  // the epoch. Older manifests, and splits of a stream, have none; a line
  // that does not give a time is no figure and is passed over like any
  // line a reader does not know.
  std::optional<int64_t> original_modified{};

  // The size the n-th listed piece (from 0) must have: split_size for every
  // piece but the last, which holds the rest.
  int64_t ExpectedPieceSize(size_t index) const;
};

// The manifest in text (CR LF or LF line ends); path only names the file in
// messages. Throws ListingError when a figure line is missing or malformed,
// a figure is out of range, the "File List:" is missing, or the number of
// listed pieces does not fit the sizes.
Manifest ParseManifest(std::string_view text, const std::string& path);

// ParseManifest of the file's text (ReadListingText).
Manifest ReadManifest(const std::string& path);

}  // namespace partiva
