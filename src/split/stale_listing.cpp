/*
 * Deals with an SFV file already lying under the set's name when the split writes none itself.
 * HandleStaleListings reads it once, WrittenByPartiva then decides between deleting and keeping
 * it, and ListsThesePieces only settles whether a kept file gets a log line. A listing that cannot
 * be read or deleted is reported through host and does not end the run.
 */
#include "split/stale_listing.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "set/listing_text.h"
#include "set/sfv_file.h"
#include "split/piece_naming.h"
#include "support/file_stamp.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

// Whether the SFV text lists exactly these pieces with these CRCs.
bool ListsThesePieces(const std::string& text, const std::string& path, const std::vector<ReadBackProof>& proofs,
                      const std::vector<std::string>& piece_paths) {
  try {
    std::vector<SfvEntry> entries = ParseSfv(text, path);
    // The loop below indexes all three lists with one i, so their lengths must agree first.
    if (entries.size() != piece_paths.size() || proofs.size() != piece_paths.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
      // Entries are compared by position and by bare file name, so the same pieces listed in
      // another order count as a mismatch.
      if (entries[i].name != ExtractFileName(piece_paths[i]) || entries[i].crc != proofs[i].crc) return false;
    }
    return true;
  } catch (const std::exception&) {
    // Text that ParseSfv rejects counts as a mismatch, so the caller logs the file and carries on.
    return false;
  }
}

}  // namespace

bool WrittenByPartiva(const std::string& listing_text) {
  // The SFV file carries the banner as its first comment line.
  return listing_text.starts_with("; Partiva ") &&
         listing_text.find(" - file splitter and joiner.") != std::string::npos;
}

void HandleStaleListings(RunHost& host, const std::string& target, const std::string& source, bool writes_sfv,
                         const std::vector<ReadBackProof>& proofs, const std::vector<std::string>& piece_paths) {
  if (writes_sfv) return;
  const std::string path = SfvPath(target, source);
  if (!StampOfPath(path).exists) return;
  const std::string name = ExtractFileName(path);
  std::string text;
  try {
    text = ReadListingText(path);
  } catch (const std::exception& error) {
    host.AddToLog(
        true, name + " does not describe these pieces and cannot be read (" + error.what() + "): it is left as it is.");
    return;
  }
  if (WrittenByPartiva(text)) {
    if (::unlink(path.c_str()) == 0) {
      host.AddToLog(true, "Removed " + name + ", written by an earlier split: it listed other pieces.");
    } else {
      host.AddToLog(true, name + ", written by an earlier split, lists other pieces and cannot be removed (" +
                              std::strerror(errno) + ").");
    }
    return;
  }
  if (!ListsThesePieces(text, path, proofs, piece_paths)) {
    host.AddToLog(true, name + " was not written by Partiva and does not match these pieces: it is left as it is.");
  }
}

}  // namespace partiva
