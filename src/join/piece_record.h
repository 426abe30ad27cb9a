// A piece as a stream join's first pass read it, and what holds the second
// read of it (the one that goes out) to that record: each stripe must have
// the CRC-32 the first pass found, and the piece its length, before any
// byte of the stripe is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/block_copy.h"
#include "support/raw_file.h"

namespace partiva {

struct PieceRecord {
  std::vector<uint32_t> stripes;  // the CRC-32 of each stripe, in order
  uint32_t crc = 0;               // of the whole piece
  int64_t size = 0;
};

// The piece's file read from its start for the pump, which asks for no
// more than the record's size: a read that gives fewer bytes than asked is
// a change since the first pass, raised before any of them is written.
BlockSource RecordedPieceSource(RawFile& file, std::string piece_name);

// Holds each stripe of that read, as the pump gives it (whole stripes from
// the piece's start), against record; raises at the first that differs.
BlockCheck RecordedStripesCheck(const PieceRecord& record, const std::string& piece_name);

}  // namespace partiva
