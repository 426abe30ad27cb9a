/*
 * Builds the manifest's text in memory, each line passing through one helper that adds the CR LF;
 * putting it on disk is left to the caller.
 */
#include "split/split_manifest.h"

#include "support/crc32.h"
#include "support/run_error.h"
#include "support/utc_time_text.h"

namespace partiva {
namespace {

void AddLine(std::string& text, const std::string& line) {
  text += line;
  text += "\r\n";
}

}  // namespace

std::string ManifestText(const Manifest& manifest) {
  std::string text;
  AddLine(text, "The following files were created using:");
  AddLine(text, BannerLine());
  AddLine(text, kManifestWebAddress);
  AddLine(text, "");
  AddLine(text, "Original File: " + manifest.original_file);
  AddLine(text, "Original Size: " + std::to_string(manifest.original_size) + " bytes");
  AddLine(text, "Split Size: " + std::to_string(manifest.split_size) + " bytes");
  AddLine(text, "Source CRC32: " + CrcToHex(manifest.source_crc));
  AddLine(text, "Target CRC32: " + CrcToHex(manifest.target_crc));
  // The time line is optional twice over: a stream has no time at all, and a time that UtcTimeText
  // gives no text for drops the line and leaves the rest as it is.
  if (manifest.original_modified) {
    if (auto time = UtcTimeText(*manifest.original_modified)) AddLine(text, "Original Modified: " + *time);
  }
  AddLine(text, "");
  AddLine(text, "File List:");
  for (const std::string& piece : manifest.pieces) AddLine(text, piece);
  return text;
}

}  // namespace partiva
