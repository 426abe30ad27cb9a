// Reading PAR2 files, whoever made them: every packet is found by its magic,
// and used only once its length fits the file and its MD5 matches; only
// then are its fields read, and each is checked against the limits of the
// format (and of this reader) before it is believed. A first pass finds the
// main packet that decides the set; the second proves and keeps only what
// that set's own files need, so that another set's packets cost no memory.
// A damaged packet costs only itself: the scan resumes at the next magic.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "par2/par2_packet.h"
#include "par2/par2_packet_scan.h"
#include "par2/par2_set.h"

namespace partiva {

struct Par2RecoverySlice {
  uint32_t exponent = 0;
  size_t source = 0;        // which of the sources read holds it
  int64_t data_offset = 0;  // of its slice_size bytes of recovery data
};

struct Par2Reading {
  std::optional<Par2Set> set;               // when a main packet and every file's description and checksums were found
  std::vector<Par2RecoverySlice> recovery;  // one per exponent, in exponent order
  std::string creator;
  Md5Digest creator_set_id{};  // the set of the creator packet
  // What was wrong, one line each, naming the PAR2 file ("a.par2: 3 damaged packets").
  std::vector<std::string> problems;
};

// Reads the set from the packets of sources (the index file first: its main
// packet decides the set when the files disagree). Raises FileError when a
// source cannot be read, Par2ReadCancelled once cancelled says so.
Par2Reading ReadPar2(const std::vector<Par2Bytes*>& sources, const std::function<bool()>& cancelled = {});

// The same for files on the disk.
Par2Reading ReadPar2Files(const std::vector<std::string>& paths, const std::function<bool()>& cancelled = {});

// Who made a PAR2 file, from its last kPar2CreatorTail bytes alone (where
// this program writes its creator packet): a run that needs nothing else
// of the file reads no more. Nothing when no good creator packet is there.
struct Par2Origin {
  std::string creator;
  Md5Digest set_id{};
};
inline constexpr int64_t kPar2CreatorTail = 64 << 10;
std::optional<Par2Origin> ReadPar2Origin(Par2Bytes& bytes);
std::optional<Par2Origin> ReadPar2FileOrigin(const std::string& path);

}  // namespace partiva
