#include "par2/par2_file_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "par2/rolling_crc.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

// Beyond the two slices the buffer needs, so that small slices are still read in large steps.
constexpr int64_t kReadAhead = int64_t{1} << 20;
// Slides between two looks at the cancel hook.
constexpr int64_t kSlideBatch = int64_t{1} << 20;

class SliceFinder {
 public:
  // The file open, its first bytes already read (to its end where
  // read_to_end); cached pages already dropped where any were read.
  SliceFinder(RawFile file, std::span<const uint8_t> read, bool read_to_end, std::optional<size_t> described,
              const Par2WantedSlices& wanted, const Par2FileScanHooks& hooks, std::vector<Par2SliceMatch>& matches);
  // False when cancelled.
  bool Run();
  // Once run: the bytes of the file, all of them read.
  int64_t End() const { return base_ + filled_; }
  // Once run: the CRC-32 of the file's bytes.
  uint32_t Crc() const { return FinishCrc(crc_register_); }

 private:
  int64_t Ensure(int64_t count);
  const uint8_t* At(int64_t offset) const { return buffer_.get() + (offset - base_); }
  bool MatchShortHere(int64_t available);
  bool MatchShort(const Par2WantedSlice& slice, int64_t offset, Par2FoundBy by);
  bool MatchWindow();
  bool SlideOn();
  void MatchTail();
  const Par2WantedSlice* Choose(std::span<const Par2WantedSlice> candidates, const Par2SliceChecksum& found,
                                int64_t offset, std::optional<int64_t> length) const;
  void Record(const Par2WantedSlice& slice, int64_t offset, int64_t length, Par2FoundBy by);

  RawFile file_;
  std::optional<size_t> described_;
  const Par2WantedSlices& wanted_;
  const Par2FileScanHooks& hooks_;
  std::vector<Par2SliceMatch>& matches_;
  const int64_t slice_size_;
  int64_t buffer_size_;
  std::unique_ptr<uint8_t[]> buffer_;  // not zeroed: a set of many small pieces has one per piece
  int64_t base_ = 0;                   // the file offset of buffer_[0]
  int64_t filled_ = 0;                 // bytes of the file in buffer_
  bool at_end_ = false;
  int64_t position_ = 0;  // where the window starts
  RollingCrc rolling_;
  bool rolling_started_ = false;
  const Par2WantedSlice* expected_ = nullptr;   // the slice that would follow at position_
  const Par2WantedSlice* own_short_ = nullptr;  // the described file's last slice, when it is shorter
  int64_t own_short_offset_ = -1;
  int64_t short_tried_at_ = -1;
  int64_t matched_end_ = 0;
  uint32_t crc_register_ = kCrcStart;
};

SliceFinder::SliceFinder(RawFile file, std::span<const uint8_t> read, bool read_to_end, std::optional<size_t> described,
                         const Par2WantedSlices& wanted, const Par2FileScanHooks& hooks,
                         std::vector<Par2SliceMatch>& matches)
    : file_(std::move(file)),
      described_(described),
      wanted_(wanted),
      hooks_(hooks),
      matches_(matches),
      slice_size_(wanted.slice_size()),
      // A file that fits is read whole; a longer one in steps of about two slices.
      buffer_size_(std::max(
          std::min(2 * wanted.slice_size() + kReadAhead, std::max<int64_t>(read_to_end ? 0 : file_.Length(), 0) + 1),
          static_cast<int64_t>(read.size()) + 1)),
      buffer_(new uint8_t[static_cast<size_t>(buffer_size_)]),
      rolling_(wanted.rolling()) {
  if (read.empty() && hooks_.from_device && file_.IsOpen()) file_.DropCachedPages();
  if (!read.empty()) {
    std::memcpy(buffer_.get(), read.data(), read.size());
    filled_ = static_cast<int64_t>(read.size());
    crc_register_ = UpdateCrcBlock(read.data(), read.size(), crc_register_);
  }
  at_end_ = read_to_end;
  if (!described_) return;
  expected_ = wanted_.Find(*described_, 0);
  for (int64_t slice = 0; const Par2WantedSlice* next = wanted_.Find(*described_, slice); ++slice) {
    if (next->length < slice_size_) {
      own_short_ = next;
      own_short_offset_ = slice * slice_size_;
    }
  }
}

bool SliceFinder::Run() {
  while (true) {
    if (hooks_.cancelled()) return false;
    const int64_t available = Ensure(slice_size_);
    if (MatchShortHere(available)) continue;
    if (available < slice_size_) break;
    if (!rolling_started_) {
      rolling_.Start(At(position_));
      rolling_started_ = true;
    }
    if (MatchWindow()) continue;
    if (!SlideOn()) break;
  }
  MatchTail();
  // What the scan read is of no use in memory afterwards.
  if (hooks_.from_device && file_.IsOpen()) file_.DropCachedPages();
  return true;
}

// Makes count bytes from the window's start on stand in the buffer, fewer
// only at the file's end, and gives how many do.
int64_t SliceFinder::Ensure(int64_t count) {
  if (End() - position_ >= count || at_end_) return std::min(count, End() - position_);
  filled_ = End() - position_;
  std::memmove(buffer_.get(), At(position_), static_cast<size_t>(filled_));
  base_ = position_;
  const int64_t room = buffer_size_ - filled_;
  const int64_t got = file_.Read(buffer_.get() + filled_, room);
  crc_register_ = UpdateCrcBlock(buffer_.get() + filled_, static_cast<size_t>(got), crc_register_);
  hooks_.progress(got);
  filled_ += got;
  at_end_ = got < room;
  return std::min(count, End() - position_);
}

// A shorter slice where it would follow the slice just found, or where its
// own file puts it.
bool SliceFinder::MatchShortHere(int64_t available) {
  if (short_tried_at_ == position_) return false;
  short_tried_at_ = position_;
  if (expected_ && expected_->length < slice_size_ && expected_->length <= available &&
      MatchShort(*expected_, position_, expected_->slice > 0 ? Par2FoundBy::kAfterPrevious : Par2FoundBy::kOwnPlace)) {
    return true;
  }
  return own_short_ && position_ == own_short_offset_ && own_short_ != expected_ && own_short_->length <= available &&
         MatchShort(*own_short_, position_, Par2FoundBy::kOwnPlace);
}

bool SliceFinder::MatchShort(const Par2WantedSlice& slice, int64_t offset, Par2FoundBy by) {
  if (wanted_.PaddedCrc(At(offset), slice.length) != slice.checksum.crc) return false;
  if (!(wanted_.PaddedChecksum(At(offset), slice.length) == slice.checksum)) return false;
  Record(slice, offset, slice.length, by);
  return true;
}

bool SliceFinder::MatchWindow() {
  const uint32_t crc = rolling_.Crc();
  if (!wanted_.MayWant(crc)) return false;
  const std::span<const Par2WantedSlice> candidates = wanted_.WithCrc(crc);
  if (candidates.empty()) return false;
  const Par2SliceChecksum found{Md5Of(At(position_), static_cast<size_t>(slice_size_)), crc};
  const Par2WantedSlice* chosen = Choose(candidates, found, position_, std::nullopt);
  if (!chosen) return false;
  Record(*chosen, position_, slice_size_, Par2FoundBy::kWindow);
  return true;
}

// Slides the window on at least one byte, and on until its CRC may be a
// wanted slice's, it reaches the place of the described file's shorter
// slice, or a batch of slides is done. False at the file's end.
bool SliceFinder::SlideOn() {
  expected_ = nullptr;
  for (int64_t steps = 0; steps < kSlideBatch;) {
    if (position_ + slice_size_ >= End() && Ensure(slice_size_ + 1) <= slice_size_) return false;
    const uint8_t* window = At(position_);
    const int64_t room = std::min(End() - position_ - slice_size_, kSlideBatch - steps);
    for (int64_t i = 0; i < room; ++i) {
      rolling_.Slide(window[i], window[i + slice_size_]);
      if (wanted_.MayWant(rolling_.Crc()) || position_ + i + 1 == own_short_offset_) {
        position_ += i + 1;
        return true;
      }
    }
    position_ += room;
    steps += room;
  }
  return true;
}

// The last slice of a file, shorter than the others, at the end of this
// one: a piece damaged or shifted before it still ends with it. The bytes
// that the buffer no longer holds are read again: at most a slice, and only
// in a file whose end was not found already.
void SliceFinder::MatchTail() {
  const int64_t end = End();
  const std::vector<int64_t>& lengths = wanted_.ShortLengths();
  if (lengths.empty() || end - lengths.front() < matched_end_) return;
  const int64_t tail_start = std::max<int64_t>(0, end - lengths.back());
  std::vector<uint8_t> again;
  const uint8_t* tail = tail_start >= base_ ? At(tail_start) : nullptr;
  if (!tail) {
    again.resize(static_cast<size_t>(end - tail_start));
    if (file_.ReadAt(again.data(), end - tail_start, tail_start) != end - tail_start) return;
    tail = again.data();
  }
  for (int64_t length : lengths) {
    const int64_t offset = end - length;
    if (offset < matched_end_) continue;
    const uint8_t* data = tail + (offset - tail_start);
    const uint32_t crc = wanted_.PaddedCrc(data, length);
    const std::span<const Par2WantedSlice> candidates = wanted_.WithCrc(crc);
    if (std::none_of(candidates.begin(), candidates.end(),
                     [length](const Par2WantedSlice& c) { return c.length == length; })) {
      continue;
    }
    const Par2SliceChecksum found = wanted_.PaddedChecksum(data, length);
    if (const Par2WantedSlice* chosen = Choose(candidates, found, offset, length)) {
      Record(*chosen, offset, length, Par2FoundBy::kFileEnd);
      return;
    }
  }
}

// Of the slices whose checksums these are: the one expected here, else the
// one its own file puts here, else the first.
const Par2WantedSlice* SliceFinder::Choose(std::span<const Par2WantedSlice> candidates, const Par2SliceChecksum& found,
                                           int64_t offset, std::optional<int64_t> length) const {
  const Par2WantedSlice* first = nullptr;
  const Par2WantedSlice* own = nullptr;
  for (const Par2WantedSlice& candidate : candidates) {
    if (!(candidate.checksum == found) || (length && candidate.length != *length)) continue;
    if (&candidate == expected_) return &candidate;
    if (described_ && candidate.file == *described_ && candidate.slice * slice_size_ == offset) own = &candidate;
    if (!first) first = &candidate;
  }
  return own ? own : first;
}

void SliceFinder::Record(const Par2WantedSlice& slice, int64_t offset, int64_t length, Par2FoundBy by) {
  matches_.push_back({slice.file, slice.slice, offset, by});
  position_ = matched_end_ = offset + length;
  expected_ = length == slice_size_ ? wanted_.Find(slice.file, slice.slice + 1) : nullptr;
  rolling_started_ = false;
}

}  // namespace

Par2FileScanResult ScanFileForPar2Slices(const std::string& path, std::optional<size_t> described,
                                         const Par2WantedSlices& wanted, const Par2FileScanHooks& hooks) {
  try {
    return ScanOpenFileForPar2Slices(RawFile::OpenForReading(path), {}, false, described, wanted, hooks);
  } catch (const FileError& error) {
    Par2FileScanResult result;
    result.error = error.what();
    return result;
  }
}

Par2FileScanResult ScanOpenFileForPar2Slices(RawFile file, std::span<const uint8_t> read, bool read_to_end,
                                             std::optional<size_t> described, const Par2WantedSlices& wanted,
                                             const Par2FileScanHooks& hooks) {
  Par2FileScanResult result;
  try {
    SliceFinder finder(std::move(file), read, read_to_end, described, wanted, hooks, result.matches);
    result.cancelled = !finder.Run();
    if (!result.cancelled) {
      result.length = finder.End();
      result.crc = finder.Crc();
    }
  } catch (const FileError& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace partiva
