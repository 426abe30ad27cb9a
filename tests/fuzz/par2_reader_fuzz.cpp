// The PAR2 reader on any file. A packet whose MD5 does not match is set
// aside before its fields count, so the harness first writes the right MD5
// into every packet whose magic and length place it within the bytes, as a
// file made on purpose would hold: the fuzzer's inputs then reach the fields
// behind that check. The reader must never throw for bytes in memory, and
// what it believes must stay within the file: packets inside the bytes and
// apart, a set whose every file has the slice checksums its length makes,
// and recovery slices whose data lies inside the bytes.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_target.h"
#include "par2/md5.h"
#include "par2/par2_packet.h"
#include "par2/par2_reader.h"

namespace {

using partiva::kPar2HeaderLength;
using partiva::kPar2Magic;

// Puts the right MD5 into each packet found as the reader scans: from one
// magic to the next, skipping a packet whose length fits.
void FixPacketMd5s(std::vector<uint8_t>& bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  auto from = bytes.begin();
  while (true) {
    const auto magic = std::search(from, bytes.end(), kPar2Magic.begin(), kPar2Magic.end());
    const int64_t offset = magic - bytes.begin();
    if (size - offset < kPar2HeaderLength) return;
    const uint64_t length = partiva::ReadLittleEndian(bytes.data() + offset + 8, 8);
    if (length < static_cast<uint64_t>(kPar2HeaderLength) || length % 4 != 0 ||
        length > static_cast<uint64_t>(size - offset)) {
      from = magic + 1;
      continue;
    }
    const partiva::Md5Digest md5 = partiva::Md5Of(bytes.data() + offset + 32, static_cast<size_t>(length) - 32);
    std::memcpy(bytes.data() + offset + 16, md5.data(), md5.size());
    from = magic + static_cast<int64_t>(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  FixPacketMd5s(file);
  partiva::Par2MemoryBytes bytes(std::span<const uint8_t>(file), "fuzz.par2");
  const auto file_size = static_cast<int64_t>(size);

  const partiva::Par2PacketScan scan = partiva::ScanPar2Packets(bytes);
  int64_t end_of_last = 0;
  for (const partiva::Par2PacketPlace& packet : scan.packets) {
    FUZZ_CHECK(packet.offset >= end_of_last && packet.length >= kPar2HeaderLength);
    FUZZ_CHECK(packet.length <= file_size - packet.offset);
    end_of_last = packet.offset + packet.length;
  }

  const partiva::Par2Reading reading = partiva::ReadPar2({&bytes});
  if (!reading.set) return 0;
  const partiva::Par2Set& set = *reading.set;
  FUZZ_CHECK(set.slice_size > 0 && set.slice_size % 4 == 0);
  FUZZ_CHECK(set.SliceCount() <= 32768);
  for (const partiva::Par2File& described : set.files) {
    FUZZ_CHECK(static_cast<int64_t>(described.slices.size()) == set.SlicesOf(described.length));
    FUZZ_CHECK(!described.name.empty() && described.name.find('/') == std::string::npos);
  }
  for (const partiva::Par2RecoverySlice& slice : reading.recovery) {
    FUZZ_CHECK(slice.source == 0 && slice.data_offset >= 0);
    FUZZ_CHECK(set.slice_size <= file_size - slice.data_offset);
  }
  return 0;
}
