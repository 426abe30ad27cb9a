// What rebuilding from PAR2 files costs: the pieces named after "--" are
// taken as lost (their slices missing), rebuilt from the PAR2 files and the
// other pieces, and each rebuilt slice is held against the set's slice
// checksums; the rebuilt bytes go nowhere else. Prints the seconds taken.
//
// Usage: par2_decode_bench THREADS NAME.par2 [VOLUME.par2 ...] -- PIECE ...
//   THREADS  0: one on every core the process may run on
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "par2/par2_decoder.h"
#include "par2/par2_hashing.h"
#include "par2/par2_reader.h"
#include "support/path_parts.h"

using namespace partiva;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: par2_decode_bench THREADS NAME.par2 [VOLUME.par2 ...] -- PIECE ...\n");
    return 2;
  }
  std::vector<std::string> par2_files;
  std::set<std::string> lost;
  bool pieces = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      pieces = true;
    } else if (pieces) {
      // Only the file name is kept, because the set's files are looked up here by name; a piece
      // may therefore be given with any folder in front.
      lost.insert(ExtractFileName(arg));
    } else {
      par2_files.push_back(arg);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const Par2Reading reading = ReadPar2Files(par2_files);
  if (!reading.set) return std::fprintf(stderr, "no PAR2 set in those files\n"), 1;
  const Par2Set& set = *reading.set;
  // The surviving pieces are read from the folder of the first PAR2 file, wherever the other
  // volumes lie.
  const std::string folder = FolderOfPath(par2_files[0]);
  Par2DecodeRequest request;
  request.slice_size = set.slice_size;
  request.threads = std::atoi(argv[1]);
  // Runs parallel to request.inputs, one entry per slice across the files in set order: after a
  // file of 3 slices, the next file's first slice is index 3. The pointers reach into reading,
  // which must outlive them.
  std::vector<const Par2SliceChecksum*> checksums;
  for (const Par2File& file : set.files) {
    for (int64_t s = 0; s < set.SlicesOf(file.length); ++s) {
      checksums.push_back(&file.slices[static_cast<size_t>(s)]);
      if (lost.contains(file.name)) {
        // An empty entry marks the slice as lost and holds its place, so later indexes still match
        // checksums.
        request.inputs.emplace_back();
      } else {
        // The last slice of a file may be short: with slices of 4 bytes and a length of 10, slice
        // 2 starts at 8 and takes min(4, 2) = 2 bytes.
        const int64_t offset = s * set.slice_size;
        request.inputs.push_back(
            Par2SliceAt{folder + file.name, file.name, offset, std::min(set.slice_size, file.length - offset)});
      }
    }
  }
  for (const Par2RecoverySlice& slice : reading.recovery) {
    const std::string& path = par2_files[slice.source];
    request.recovery.push_back({slice.exponent, {path, path, slice.data_offset, set.slice_size}});
  }
  const auto read = std::chrono::steady_clock::now();
  int64_t wrong = 0;
  double checking = 0;  // of the rebuilding's seconds
  // One buffer serves every rebuilt slice in turn, and it and the counters have no lock: the
  // callback must come from one thread at a time and finish a slice before starting the next.
  std::vector<uint8_t> whole(static_cast<size_t>(set.slice_size));
  const std::optional<Par2Rebuilt> rebuilt =
      RebuildPar2Slices(request, [&](int64_t index, int64_t offset, std::span<const uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), whole.begin() + offset);
        // Parts are gathered until one reaches the slice's end; the checksum covers all slice_size
        // bytes, including the zeros that pad a short last slice.
        if (offset + static_cast<int64_t>(bytes.size()) < set.slice_size) return;
        const auto from = std::chrono::steady_clock::now();
        if (!(Par2SliceChecksumOf(whole.data(), whole.size()) == *checksums[static_cast<size_t>(index)])) ++wrong;
        checking += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
      });
  const auto end = std::chrono::steady_clock::now();
  if (!rebuilt) return std::fprintf(stderr, "the PAR2 files cannot rebuild those pieces\n"), 1;
  auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
  std::printf(
      "rebuilt %zu slices of %lld bytes from %zu recovery slices in %d pass(es): reading the PAR2 files "
      "%.3f s, rebuilding %.3f s (checking the slices %.3f s of it), %lld wrong\n",
      rebuilt->slices.size(), static_cast<long long>(set.slice_size), rebuilt->exponents.size(), rebuilt->passes,
      seconds(start, read), seconds(read, end), checking, static_cast<long long>(wrong));
  return wrong == 0 ? 0 : 1;
}
