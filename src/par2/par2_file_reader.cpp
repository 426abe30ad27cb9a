/*
 * Gives out a file's bytes in order from one slice held in memory. Read copies from slice_ and
 * calls LoadSlice when it is used up; LoadSlice reads the next slice or takes it from rebuilt_,
 * which RebuildWindow fills, and checks it before Read sees it. The position carries over from
 * call to call and only moves forward.
 */
#include "par2/par2_file_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "par2/par2_hashing.h"
#include "par2/par2_rebuild.h"
#include "support/run_error.h"
#include "support/shown_text.h"

namespace partiva {

// reading.reading.set must hold a set, as it is dereferenced here. window_ and slice_ take their
// size from set_, which is therefore declared before them.
Par2FileReader::Par2FileReader(const Par2CheckReading& reading, size_t file, int64_t window, Par2Hooks hooks)
    : reading_(reading),
      set_(*reading.reading.set),
      file_(file),
      window_(std::max(window, set_.slice_size)),
      hooks_(std::move(hooks)),
      request_(Par2RequestOf(reading)),
      first_(set_.FirstSliceOf(file)),
      slice_(static_cast<size_t>(set_.slice_size)) {}

int64_t Par2FileReader::Length() const { return set_.files[file_].length; }

int64_t Par2FileReader::Read(uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  const auto slices = static_cast<int64_t>(set_.files[file_].slices.size());
  while (done < count) {
    // Both start at 0, so the first Read loads a slice too.
    if (given_ == slice_length_) {
      if (next_slice_ == slices) break;
      LoadSlice();
    }
    const int64_t take = std::min(count - done, slice_length_ - given_);
    std::memcpy(buffer + done, slice_.data() + given_, static_cast<size_t>(take));
    given_ += take;
    done += take;
  }
  return done;
}

// The next slice, found or rebuilt, checked whole before any of it is given.
void Par2FileReader::LoadSlice() {
  const int64_t slice = next_slice_++;
  const std::optional<Par2SlicePlace>& place = reading_.scan.places[file_][static_cast<size_t>(slice)];
  // The checksums cover the whole slice: 100 bytes of data in a slice of 256 are checked with 156
  // zeros after them.
  std::fill(slice_.begin(), slice_.end(), uint8_t{0});
  const int64_t length = set_.DataInSlice(file_, slice);
  const std::string name = EscapeControlCharacters(set_.files[file_].name);
  if (place) {
    auto open = open_.find(place->scanned);
    if (open == open_.end()) {
      const std::string& path = reading_.files[place->scanned].path;
      open = open_.emplace(place->scanned, RawFile::OpenForReading(path)).first;
    }
    if (open->second.ReadAt(slice_.data(), length, place->offset) != length) {
      throw RunError(EscapeControlCharacters(reading_.files[place->scanned].path) +
                     " got shorter while it was read: a slice of " + name + " is no longer there");
    }
  } else {
    if (!rebuilt_.contains(slice)) RebuildWindow();
    slice_ = std::move(rebuilt_.at(slice));
    rebuilt_.erase(slice);
    slice_.resize(static_cast<size_t>(set_.slice_size));
  }
  if (Par2SliceChecksumOf(slice_.data(), slice_.size()) != set_.files[file_].slices[static_cast<size_t>(slice)]) {
    throw RunError("slice " + std::to_string(slice + 1) + " of " + name + (place ? " was read" : " was rebuilt") +
                   " with other checksums than its PAR2 files give");
  }
  slice_length_ = length;
  given_ = 0;
  hooks_.progress(length);
  if (hooks_.cancelled()) throw Par2Stopped{};
}

// Rebuilds the missing slices of the file from the next one on, as many as
// the window holds, keeping only theirs of what the decoder gives.
void Par2FileReader::RebuildWindow() {
  rebuilt_.clear();
  const auto slices = static_cast<int64_t>(set_.files[file_].slices.size());
  // Starts at the slice asked for, as LoadSlice has already moved next_slice_ past it. A window of
  // 4 MiB with slices of 1 MiB takes up to 4 missing ones; present ones are skipped and use none
  // of it.
  for (int64_t s = next_slice_ - 1;
       s < slices && static_cast<int64_t>(rebuilt_.size() + 1) * set_.slice_size <= window_; ++s) {
    if (!request_.inputs[static_cast<size_t>(first_ + s)]) rebuilt_[s].resize(static_cast<size_t>(set_.slice_size));
  }
  // LoadSlice reports progress in bytes of this file, so the decoder's own count is dropped while
  // cancelling still works.
  Par2Hooks quiet{[](int64_t) {}, hooks_.cancelled};
  const std::optional<Par2Rebuilt> rebuilt = RebuildPar2Slices(
      request_,
      [this](int64_t index, int64_t offset, std::span<const uint8_t> bytes) {
        // The decoder gives the missing slices of the whole set: with first_ 10, index 12 is slice
        // 2 here, while index 7 gives -3 and is dropped.
        auto slot = rebuilt_.find(index - first_);
        if (slot == rebuilt_.end()) return;
        std::memcpy(slot->second.data() + offset, bytes.data(), bytes.size());
      },
      quiet);
  if (!rebuilt) {
    throw RunError("the PAR2 files cannot rebuild " + EscapeControlCharacters(set_.files[file_].name) +
                   ": too few recovery slices, or too few of them independent");
  }
}

}  // namespace partiva
