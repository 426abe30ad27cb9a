// The MD5 proofs of a PAR2 file's large packets, taken ahead of its scan on
// every core. Whether a packet's MD5 matches depends only on its bytes, so a
// scan that meets a packet already proven here takes the answer instead of
// hashing it again: its path through the file, what it counts and what it
// refuses stay exactly as they would be, only the hashing of the recovery
// slices, most of what a set's PAR2 files hold, no longer waits its turn.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "par2/md5.h"
#include "par2/par2_packet_scan.h"

namespace partiva {

class Par2PacketProofs {
 public:
  // Whether the packet of length bytes at offset whose header claims md5
  // was found to match it; nothing when it was not proven here.
  std::optional<bool> Find(int64_t offset, int64_t length, const Md5Digest& md5) const;
  void Add(int64_t offset, int64_t length, const Md5Digest& md5, bool matches);

 private:
  std::map<std::tuple<int64_t, int64_t, Md5Digest>, bool> proofs_;
};

// For each source, the proofs of the recovery slice packets of the set
// set_id (of slice_size bytes) that follow one another from its start, as
// an intact file holds them; the walk stops at the first place that is not
// such a packet's header. Sources whose candidates are too small to gain
// from threads get no proofs. Raises Par2ReadCancelled when cancelled says
// so (asked from one thread at a time), and FileError.
std::vector<Par2PacketProofs> ProveRecoveryPackets(const std::vector<Par2Bytes*>& sources, const Md5Digest& set_id,
                                                   int64_t slice_size, const std::function<bool()>& cancelled,
                                                   int threads = 0);

}  // namespace partiva
