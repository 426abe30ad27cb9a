// Making the recovery pieces of a split from its data pieces, group by
// group and stripe by stripe, while the pieces just written are still in
// the cache: one stripe of data and one stripe per recovery piece in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recovery/recovery_header.h"
#include "run/run_phase.h"
#include "support/raw_file.h"

namespace partiva {

// A file under a temporary path, named in messages by its final one.
struct NamedFile {
  std::string path;
  std::string shown_as;
};

class RecoveryEncoder {
 public:
  RecoveryEncoder(const RecoveryLayout& layout, const std::string& set_name, uint32_t source_crc);

  const RecoveryLayout& Layout() const { return header_.layout; }

  // Writes the recovery data of group (its stripes, after room for the
  // header) into the existing files recovery_files (the group's rows in
  // order), reading the group's data pieces from data_paths (every data
  // piece of the set, in order). Notes every stripe's CRC on the way. Two
  // threads share the stripes: after the copy both cores are free, and the
  // pass is bound by reading the pieces back out of the cache. Raises
  // FileError for a read or write that fails or falls short: a data piece
  // that holds less than the set says has changed since it was written.
  // watch hears of the data bytes read so far, over all groups, a slice at
  // a time; once it sees Cancel both threads stop and RunCancelled is raised.
  void EncodeGroup(int64_t group, const std::vector<std::string>& data_paths,
                   const std::vector<NamedFile>& recovery_files, const PhaseWatch& watch = {});

  // The CRC-32 of a whole data piece, combined from its stripes' as the
  // encoding read them: held against the copy's proof, it shows the
  // recovery data was made from the bytes that were proven.
  uint32_t DataPieceCrc(int64_t data_index) const;

  // The header of recovery piece recovery_index, once every group is encoded.
  std::vector<uint8_t> HeaderBytes(int64_t recovery_index) const;
  const RecoveryHeader& Header() const { return header_; }

 private:
  // watch: only on the calling thread; the other one looks at stop_.
  void EncodeStripes(int64_t group, int64_t first_stripe, int64_t end_stripe,
                     const std::vector<std::string>& data_paths, const std::vector<NamedFile>& recovery_files,
                     const PhaseWatch* watch);

  RecoveryHeader header_;
  std::atomic<int64_t> bytes_read_{0};
  std::atomic<bool> stop_{false};
};

// Why the recovery piece at path is not what header (of that piece) says,
// or "" when its header and every stripe read back as written. on_stripe
// hears of each stripe's bytes once they are read.
std::string RecoveryPieceProblem(
    const std::string& path, const RecoveryHeader& header,
    const std::function<void(int64_t)>& on_stripe = [](int64_t) {});

}  // namespace partiva
