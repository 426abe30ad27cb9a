// Making a set's PAR2 files: an index NAME.par2 and volumes of recovery
// slices, under temporary names in the run's work folder. Memory stays
// bounded whatever the set's size: the recovery slices are made a stretch
// at a time (the same stretch of every slice), and when all of them fit in
// the limit that stretch is the whole slice, so the pieces are read once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "par2/md5.h"
#include "par2/par2_set.h"
#include "support/replace_file.h"
#include "support/work_folder.h"

namespace partiva {

struct Par2Input {
  std::string name;  // as the PAR2 files name it: the piece's final name
  std::string path;  // where its bytes are now
};

struct Par2Request {
  std::string folder;  // where the PAR2 files take their names: "" or ending in a separator
  std::string stem;    // NAME of NAME.par2
  std::vector<Par2Input> inputs;
  int64_t slice_size = 0;
  int recovery_slices = 0;
  std::string creator;
  // The files take at most these permission bits: those of the pieces.
  mode_t permission_bits = 0666;
  // The bytes the recovery stretches may take; the reads add a few more.
  int64_t memory_limit = int64_t{208} << 20;
  // false: gf-complete and nettle do all the work, as on a processor
  // without AVX-512 and GFNI; the files are the same either way.
  bool vector_code = true;
  // The threads that make the recovery slices and checksums; 0: one on
  // every core the process may run on. The files are the same for any count.
  int threads = 0;
};

struct Par2Hooks {
  std::function<void(int64_t)> progress = [](int64_t) {};  // bytes of the pieces read
  std::function<bool()> cancelled = [] { return false; };
};

// Raised when hooks.cancelled says so, between two reads.
struct Par2Stopped {};

struct Par2Output {
  ReplacementFile file;
  std::vector<Md5Digest> packets;  // the packet MD5s it was written with, in order
};

struct Par2Made {
  Par2Set set;
  std::vector<Par2Output> files;  // the index first, then the volumes
  int passes = 0;                 // how many times the pieces were read
  int64_t stretch = 0;            // the stretch of every slice made at a time
};

// Reads the inputs, makes the recovery slices and writes every file. Raises
// FileError for a read or write that fails, falls short or finds an input
// changed, std::invalid_argument for a request the format cannot take, and
// Par2Stopped. Written files are left for the caller to prove and name.
Par2Made MakePar2Files(const Par2Request& request, WorkFolder& work, const Par2Hooks& hooks = {});

// The number of recovery slices for a share (percent of the set's bytes)
// of a set of set_bytes in slices of slice_size: at least 1.
int Par2RecoverySliceCount(int64_t set_bytes, int64_t slice_size, int percent);

}  // namespace partiva
