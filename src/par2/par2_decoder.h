// Rebuilding a PAR2 set's missing input slices from its recovery slices and
// the input slices at hand, wherever each lies (in its own file, in another
// file, at another offset), on every core and in bounded memory: a stretch
// of every slice at a time, the same stretch of each, as the maker makes
// them. First each chosen recovery slice has the present slices' share
// taken out of it, then each missing slice is the sum of those, by the
// factors of the solved system (par2_decode_plan.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "par2/par2_maker.h"

namespace partiva {

// Where a slice's bytes lie: length bytes from offset of the file at path.
// A file's last input slice may be shorter than the slice size: the rest of
// it is zeros.
struct Par2SliceAt {
  std::string path;
  std::string name;  // for messages
  int64_t offset = 0;
  int64_t length = 0;
};

struct Par2RecoveryAt {
  uint32_t exponent = 0;
  Par2SliceAt at;  // its slice_size bytes of recovery data
};

struct Par2DecodeRequest {
  int64_t slice_size = 0;
  // Every input slice of the set, by its index (its constant's): where it
  // lies, or nothing where it is missing or damaged.
  std::vector<std::optional<Par2SliceAt>> inputs;
  // The recovery slices at hand, in the order they are to be tried.
  std::vector<Par2RecoveryAt> recovery;
  // The bytes the stretches of the chosen recovery slices may take; the
  // reads and the rebuilt stretches add a few more.
  int64_t memory_limit = int64_t{208} << 20;
  int threads = 0;  // 0: one on every core the process may run on
  // false: gf-complete does all the work; the bytes are the same either way.
  bool vector_code = true;
  // write may take stretches of different slices at once, on the threads of
  // the decoder's team; a slice's own stretches still come in order.
  bool write_side_by_side = false;
};

// A stretch of a rebuilt slice: bytes from offset in slice index (its
// padding included, for a file's last slice). Called on the caller's thread
// (see write_side_by_side); the stretches of a slice come in order. bytes is
// valid during the call.
using Par2RebuiltStretch = std::function<void(int64_t index, int64_t offset, std::span<const uint8_t> bytes)>;

struct Par2Rebuilt {
  std::vector<int64_t> slices;      // rebuilt, in the order of the request's inputs
  std::vector<uint32_t> exponents;  // of the recovery slices used
  int passes = 0;                   // times the slices at hand were read
  int64_t stretch = 0;              // of every slice rebuilt at a time
};

// The missing input slices of request, ascending.
std::vector<int64_t> Par2MissingSlices(const Par2DecodeRequest& request);

// Rebuilds every missing input slice and hands its bytes to write. Nothing,
// before any read, when the recovery slices offered cannot rebuild them (too
// few, or too few independent). Raises FileError for a slice that cannot be
// read whole, Par2Stopped once hooks.cancelled says so (checked after every
// batch of reads and of rebuilt stretches), and whatever write raises.
std::optional<Par2Rebuilt> RebuildPar2Slices(const Par2DecodeRequest& request, const Par2RebuiltStretch& write,
                                             const Par2Hooks& hooks = {});

}  // namespace partiva
