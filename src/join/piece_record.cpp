/*
 * Gives the pump its source and its check for a piece's second read; both raise the same error,
 * naming the bytes that changed.
 */
#include "join/piece_record.h"

#include <utility>

#include "join/stream_join.h"
#include "join/stripe_check.h"
#include "support/run_error.h"

namespace partiva {
namespace {

// The last byte is inclusive: offset 1048576 with length 1048576 gives "1048576 to 2097151".
RunError PieceChanged(const std::string& piece_name, int64_t offset, int64_t length) {
  return RunError(piece_name + " changed after it was checked: bytes " + std::to_string(offset) + " to " +
                  std::to_string(offset + length - 1) + " are not what the check read");
}

}  // namespace

// file is held by reference and must outlive the source; position carries over between calls.
BlockSource RecordedPieceSource(RawFile& file, std::string piece_name) {
  return [&file, name = std::move(piece_name), position = int64_t{0}](uint8_t* buffer, int64_t count) mutable {
    const int64_t got = file.Read(buffer, count);
    if (got < count) throw PieceChanged(name, position, count);
    position += got;
    return got;
  };
}

// record is held by reference too, so it must outlive the check.
BlockCheck RecordedStripesCheck(const PieceRecord& record, const std::string& piece_name) {
  return StripeCheck({kStreamStripeSize, record.size,
                      [&record](int64_t stripe) { return record.stripes[static_cast<size_t>(stripe)]; },
                      [piece_name](int64_t offset, int64_t count) { throw PieceChanged(piece_name, offset, count); }});
}

}  // namespace partiva
