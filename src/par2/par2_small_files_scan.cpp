#include "par2/par2_small_files_scan.h"

#include <algorithm>
#include <optional>

#include "par2/md5_lanes.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

constexpr uint8_t kZeros[4096] = {};

// One file of the batch: its bytes as read, whole, and whether each
// slice's CRC-32 stood in its own place, so that only their MD5s are left
// to confirm. Done once its result is given already.
struct HeldFile {
  const Par2SmallFile* file = nullptr;
  std::vector<const Par2WantedSlice*> slices;  // the described file's, in order
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;
  bool in_place = false;
  bool done = false;
  size_t first_md5 = 0;  // its slices' streams in the batch's
};

// The described file's slices, or nothing where they do not cut its
// length into slices the way a scan would find them (a list that its
// PAR2 files got wrong is left to the full scan).
std::optional<std::vector<const Par2WantedSlice*>> SlicesOf(const Par2Set& set, const Par2WantedSlices& wanted,
                                                            size_t described) {
  const Par2File& file = set.files[described];
  const int64_t expected = set.SlicesOf(file.length);
  if (static_cast<int64_t>(file.slices.size()) != expected) return std::nullopt;
  std::vector<const Par2WantedSlice*> slices;
  for (int64_t s = 0; s < expected; ++s) {
    const Par2WantedSlice* slice = wanted.Find(described, s);
    if (!slice) return std::nullopt;
    slices.push_back(slice);
  }
  return slices;
}

// Reads the file to its described length and one byte more, which only a
// longer file has. A file that cannot be read, or is longer, gets its
// result here (a longer one from the full scan, going on from what was
// read), so that no file stays open past its own turn; any other is closed
// with all its bytes held.
void ReadWhole(int64_t length, const Par2WantedSlices& wanted, const Par2FileScanHooks& hooks, HeldFile& held) {
  const Par2SmallFile& file = *held.file;
  try {
    RawFile raw = file.listed ? RawFile::OpenListedForReading(file.path) : RawFile::OpenForReading(file.path);
    if (hooks.from_device) raw.DropCachedPages();
    held.bytes.resize(static_cast<size_t>(length) + 1);
    const int64_t got = raw.Read(held.bytes.data(), length + 1);
    held.bytes.resize(static_cast<size_t>(got));
    hooks.progress(got);
    if (got > length) {
      *file.result = ScanOpenFileForPar2Slices(std::move(raw), held.bytes, false, file.described, wanted, hooks);
      held.done = true;
      return;
    }
    if (hooks.from_device) raw.DropCachedPages();
  } catch (const FileError& error) {
    // As the full scan says it: nothing found before the first read.
    *file.result = {};
    file.result->error = error.what();
    held.done = true;
  }
}

// Whether every slice's CRC-32 is the one its own place should hold.
bool CrcsInPlace(HeldFile& held, int64_t slice_size, const Par2WantedSlices& wanted) {
  held.crc = CrcOfBlock(held.bytes.data(), held.bytes.size());
  for (size_t s = 0; s < held.slices.size(); ++s) {
    const Par2WantedSlice& slice = *held.slices[s];
    const uint8_t* data = held.bytes.data() + static_cast<int64_t>(s) * slice_size;
    const bool whole_file = held.slices.size() == 1 && slice.length == slice_size;
    const uint32_t crc = whole_file                   ? held.crc
                         : slice.length == slice_size ? CrcOfBlock(data, static_cast<size_t>(slice_size))
                                                      : wanted.PaddedCrc(data, slice.length);
    if (crc != slice.checksum.crc) return false;
  }
  return true;
}

// The MD5 work of each slice, padded with zeros to the slice size.
void AddJobs(const HeldFile& held, int64_t slice_size, std::vector<Md5>& streams, std::vector<Md5Job>& jobs) {
  for (size_t s = 0; s < held.slices.size(); ++s) {
    Md5* stream = &streams[held.first_md5 + s];
    const int64_t length = held.slices[s]->length;
    jobs.push_back({stream, held.bytes.data() + static_cast<int64_t>(s) * slice_size, static_cast<size_t>(length)});
    for (int64_t left = slice_size - length; left > 0;) {
      const size_t part = static_cast<size_t>(std::min<int64_t>(left, sizeof kZeros));
      jobs.push_back({stream, kZeros, part});
      left -= static_cast<int64_t>(part);
    }
  }
}

// The result the full scan gives a file whose slices are all in their own
// places: each found there, a shorter last one after the slice before it.
void RecordInPlace(const HeldFile& held, int64_t slice_size) {
  Par2FileScanResult& result = *held.file->result;
  result = {};
  for (size_t s = 0; s < held.slices.size(); ++s) {
    const Par2WantedSlice& slice = *held.slices[s];
    const Par2FoundBy by = slice.length == slice_size ? Par2FoundBy::kWindow
                           : s > 0                    ? Par2FoundBy::kAfterPrevious
                                                      : Par2FoundBy::kOwnPlace;
    result.matches.push_back({slice.file, slice.slice, static_cast<int64_t>(s) * slice_size, by});
  }
  result.length = static_cast<int64_t>(held.bytes.size());
  result.crc = held.crc;
}

}  // namespace

void ScanSmallFilesTogether(std::span<const Par2SmallFile> files, const Par2Set& set, const Par2WantedSlices& wanted,
                            const Par2FileScanHooks& hooks) {
  std::vector<HeldFile> held(files.size());
  size_t streams_needed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (hooks.cancelled()) {
      for (size_t j = i; j < files.size(); ++j) files[j].result->cancelled = true;
      return;
    }
    HeldFile& one = held[i];
    one.file = &files[i];
    auto slices = SlicesOf(set, wanted, files[i].described);
    if (!slices) {
      *files[i].result = ScanFileForPar2Slices(files[i].path, files[i].described, wanted, hooks);
      one.done = true;
      continue;
    }
    one.slices = std::move(*slices);
    const int64_t length = set.files[files[i].described].length;
    ReadWhole(length, wanted, hooks, one);
    if (one.done) continue;
    one.in_place = static_cast<int64_t>(one.bytes.size()) == length && CrcsInPlace(one, set.slice_size, wanted);
    one.first_md5 = streams_needed;
    if (one.in_place) streams_needed += one.slices.size();
  }
  std::vector<Md5> streams(streams_needed);
  std::vector<Md5Job> jobs;
  for (const HeldFile& one : held) {
    if (one.in_place) AddJobs(one, set.slice_size, streams, jobs);
  }
  HashTogether(jobs);
  for (HeldFile& one : held) {
    if (one.done) continue;
    for (size_t s = 0; one.in_place && s < one.slices.size(); ++s) {
      one.in_place = streams[one.first_md5 + s].Finish() == one.slices[s]->checksum.md5;
    }
    if (one.in_place) {
      RecordInPlace(one, set.slice_size);
    } else {
      *one.file->result = ScanOpenFileForPar2Slices(RawFile(), one.bytes, true, one.file->described, wanted, hooks);
    }
    one.bytes = {};
  }
}

}  // namespace partiva
