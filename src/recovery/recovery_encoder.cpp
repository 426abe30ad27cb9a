/*
 * Computes the recovery pieces of a set, group by group, and collects the CRC-32 of every stripe
 * for the headers. EncodeGroup splits a group's stripes between two threads, which both run
 * EncodeStripes and share the stop flag, the byte counter and the CRC table. The headers and the
 * whole-piece CRCs are built from that table, so they are complete only after the groups have been
 * encoded. A separate check reads a finished recovery piece back and compares it with the header
 * it should carry.
 */
#include "recovery/recovery_encoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "recovery/recovery_code.h"
#include "support/crc32.h"
#include "support/crc_combine.h"
#include "support/file_error.h"

namespace partiva {
namespace {

// The bytes of every piece taken in turn while a stripe is encoded.
constexpr int64_t kEncodeSlice = 256 * 1024;

// The type behind an exception_ptr shows only when it is thrown again and caught. The pointer must
// not be null, which the caller tests first.
bool IsStop(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const RunCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

RecoveryEncoder::RecoveryEncoder(const RecoveryLayout& layout, const std::string& set_name, uint32_t source_crc) {
  header_.layout = layout;
  header_.set_name = set_name;
  header_.source_crc = source_crc;
  header_.matrix_kind = kCauchyMatrix;
  header_.length = RecoveryHeaderLength(layout, set_name);
  // One row of stripe CRCs for each piece, data pieces first and recovery pieces after them. The
  // zeros are placeholders until the groups are encoded.
  header_.stripe_crcs.assign(
      static_cast<size_t>(layout.StripeCount() * (layout.data_count + layout.TotalRecoveryPieces())), 0);
}

void RecoveryEncoder::EncodeGroup(int64_t group, const std::vector<std::string>& data_paths,
                                  const std::vector<NamedFile>& recovery_files, const PhaseWatch& watch) {
  const int64_t stripes = header_.layout.StripeCount();
  // Five stripes split into 0 to 1 and 2 to 4; a single stripe gives the other thread an empty
  // range, from which it returns at once.
  const int64_t half = stripes / 2;
  // Cleared for each group, while bytes_read_ runs on across groups. Both belong to the encoder,
  // so two groups must not be encoded at once on the same one.
  stop_ = false;
  std::exception_ptr failure;
  std::thread other([&] {
    try {
      EncodeStripes(group, 0, half, data_paths, recovery_files, nullptr);
    } catch (...) {
      stop_ = true;  // the calling thread need not go on either
      // Read only after the join, so it needs no lock. An exception that left the thread's
      // function would end the process, hence the catch of everything.
      failure = std::current_exception();
    }
  });
  std::exception_ptr own_failure;
  try {
    // The larger half, so that a group of one stripe still looks at Cancel.
    EncodeStripes(group, half, stripes, data_paths, recovery_files, &watch);
  } catch (...) {
    stop_ = true;
    own_failure = std::current_exception();
  }
  // Must come before any rethrow: leaving with the thread still joinable would terminate the
  // process, and the thread uses this call's locals.
  other.join();
  // A thread that failed stops the other one too: its failure is the one to report.
  for (const std::exception_ptr& raised : {failure, own_failure}) {
    if (raised && !IsStop(raised)) std::rethrow_exception(raised);
  }
  // Only stops are left at this point.
  if (own_failure) std::rethrow_exception(own_failure);
  if (failure) std::rethrow_exception(failure);
  // The other thread reports no progress itself and may have read on after this thread's last
  // report, so the final count is given here.
  watch.progress(bytes_read_.load(std::memory_order_relaxed));
}

// Each thread has its own descriptors and buffers, and notes the CRCs of its
// own stripes only.
void RecoveryEncoder::EncodeStripes(int64_t group, int64_t first_stripe, int64_t end_stripe,
                                    const std::vector<std::string>& data_paths,
                                    const std::vector<NamedFile>& recovery_files, const PhaseWatch* watch) {
  if (first_stripe >= end_stripe) return;
  const RecoveryLayout& layout = header_.layout;
  const int64_t first = layout.FirstDataOf(group);
  const int64_t width = layout.DataCountOf(group);
  const int m = layout.recovery_count;
  // Built for the number of data pieces in this very group, since the coefficients must match the
  // group's own width.
  const RecoveryCode code(static_cast<int>(width), m);
  std::vector<RawFile> data;
  for (int64_t i = 0; i < width; ++i) data.push_back(RawFile::OpenForReading(data_paths[first + i]));
  std::vector<RawFile> recovery;
  for (const NamedFile& file : recovery_files) recovery.push_back(RawFile::OpenForUpdate(file.path, file.shown_as));

  const auto stripe_size = static_cast<size_t>(layout.stripe_size);
  std::vector<uint8_t> row(static_cast<size_t>(kEncodeSlice));
  std::vector<std::vector<uint8_t>> outputs(m, std::vector<uint8_t>(stripe_size));
  std::vector<uint8_t*> out;
  for (auto& output : outputs) out.push_back(output.data());
  const int64_t stripes = layout.StripeCount();
  std::vector<uint32_t> registers(static_cast<size_t>(width));
  std::vector<uint8_t*> out_at(static_cast<size_t>(m));
  for (int64_t stripe = first_stripe; stripe < end_stripe; ++stripe) {
    // The column is as long as the group's recovery pieces; a data piece can end earlier and then
    // counts as zeros up to this length.
    const int64_t length = layout.StripeLengthIn(layout.ColumnLength(group), stripe);
    for (auto& output : outputs) std::memset(output.data(), 0, static_cast<size_t>(length));
    std::fill(registers.begin(), registers.end(), kCrcStart);
    // A slice of every piece in turn, so that the slice read and the
    // recovery slices it feeds stay in the processor's cache.
    for (int64_t slice = 0; slice < length; slice += kEncodeSlice) {
      const int64_t slice_length = std::min(kEncodeSlice, length - slice);
      for (int j = 0; j < m; ++j) out_at[j] = out[j] + slice;
      for (int64_t i = 0; i < width; ++i) {
        const int64_t data_index = first + i;
        const int64_t own = layout.StripeLengthIn(layout.DataPieceLength(data_index), stripe);
        // For a piece with 300 KiB in a stripe of 600 KiB, the three slices take 256, 44 and 0
        // KiB. The lower bound of 0 covers slices wholly past the piece's end.
        const int64_t take = std::clamp<int64_t>(own - slice, 0, slice_length);
        if (data[i].ReadAt(row.data(), take, stripe * layout.stripe_size + slice) != take) {
          throw FileError("'" + data_paths[data_index] + "' holds less than was written to it: it changed");
        }
        // Only the piece's real bytes enter its CRC, before the padding is added. DataPieceCrc
        // depends on this when it joins stripes by their true lengths.
        registers[i] = UpdateCrcBlock(row.data(), static_cast<size_t>(take), registers[i]);
        // The row buffer still holds bytes of the piece before; left there, they would be encoded
        // into the recovery data.
        std::memset(row.data() + take, 0, static_cast<size_t>(slice_length - take));
        code.AddToRecovery(static_cast<int>(slice_length), static_cast<int>(i), row.data(), out_at.data());
        bytes_read_.fetch_add(take, std::memory_order_relaxed);
      }
      if (watch) {
        watch->progress(bytes_read_.load(std::memory_order_relaxed));
        // Only the calling thread has a watch, so it asks for both; the other thread sees the flag
        // at the end of its current slice.
        if (watch->cancelled()) stop_ = true;
      }
      if (stop_) throw RunCancelled{};
    }
    // With 5 stripes to a piece, stripe 3 of data piece 2 is entry 2 * 5 + 3 = 13. Recovery pieces
    // follow the same rule, counted on from data_count.
    for (int64_t i = 0; i < width; ++i) header_.stripe_crcs[(first + i) * stripes + stripe] = FinishCrc(registers[i]);
    for (int j = 0; j < m; ++j) {
      const int64_t index = layout.RecoveryIndex(group, j);
      header_.stripe_crcs[(layout.data_count + index) * stripes + stripe] =
          CrcOfBlock(out[j], static_cast<size_t>(length));
      // Stripes lie behind the header's fixed length, at places that depend only on their number,
      // so the two threads write separate ranges of the same file. The header's own bytes are not
      // written here.
      if (recovery[j].WriteAt(out[j], length, header_.length + stripe * layout.stripe_size) != length) {
        throw OutOfRoomError(recovery[j].ShortWriteReason());
      }
    }
  }
  for (RawFile& file : recovery) file.Close();
  for (RawFile& file : data) file.Close();
}

uint32_t RecoveryEncoder::DataPieceCrc(int64_t data_index) const {
  const RecoveryLayout& layout = header_.layout;
  const int64_t piece_length = layout.DataPieceLength(data_index);
  uint32_t crc = 0;
  for (int64_t stripe = 0; stripe < layout.StripeCount(); ++stripe) {
    const int64_t length = layout.StripeLengthIn(piece_length, stripe);
    // Joins the stripe CRCs without reading the piece again, starting from 0, the CRC-32 of no
    // bytes. The order must be that of the stripes, and each length that of the stripe being
    // added.
    crc = CombineCrc(crc, header_.DataStripeCrc(data_index, stripe), length);
  }
  return crc;
}

std::vector<uint8_t> RecoveryEncoder::HeaderBytes(int64_t recovery_index) const {
  // The headers of a set differ only in own_index, so a copy takes it and header_ stays usable for
  // the next piece.
  RecoveryHeader header = header_;
  header.own_index = recovery_index;
  return EncodeRecoveryHeader(header);
}

// Returns an empty text when the piece is as written, otherwise the first problem found. The
// header is compared before the data, because the offsets and lengths used below come from the
// expected one.
std::string RecoveryPieceProblem(const std::string& path, const RecoveryHeader& header,
                                 const std::function<void(int64_t)>& on_stripe) {
  RecoveryHeaderRead read = ReadRecoveryHeader(path);
  if (!read.header) return read.problem;
  if (!read.header->SameSetAs(header) || read.header->own_index != header.own_index) {
    return "its header does not read back as written";
  }
  const RecoveryLayout& layout = header.layout;
  // Recovery pieces are numbered group after group: with 3 to a group, piece 7 belongs to group 2.
  // The recovery count must be above zero here.
  const int64_t group = header.own_index / layout.recovery_count;
  const int64_t column = layout.ColumnLength(group);
  try {
    RawFile file = RawFile::OpenForReading(path);
    if (file.Length() != header.length + column) return "it does not have the length it was written with";
    std::vector<uint8_t> buffer(static_cast<size_t>(layout.stripe_size));
    for (int64_t stripe = 0; stripe < layout.StripeCount(); ++stripe) {
      const int64_t length = layout.StripeLengthIn(column, stripe);
      if (file.ReadAt(buffer.data(), length, header.length + stripe * layout.stripe_size) != length ||
          CrcOfBlock(buffer.data(), static_cast<size_t>(length)) !=
              header.RecoveryStripeCrc(header.own_index, stripe)) {
        return "stripe " + std::to_string(stripe + 1) + " does not read back as written";
      }
      // Called only for stripes that matched. Anything it throws other than a FileError passes
      // through to the caller.
      on_stripe(length);
    }
  } catch (const FileError& error) {
    return error.what();
  }
  return "";
}

}  // namespace partiva
