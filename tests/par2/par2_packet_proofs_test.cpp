// The recovery packets proven ahead of the reader's scan: each answer is
// the one hashing would give, and the reading comes out as without them,
// whether a packet's body or its header is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "par2/par2_packet.h"
#include "par2/par2_packet_proofs.h"
#include "par2/par2_reader.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

constexpr int64_t kSlice = int64_t{1} << 20;
constexpr uint32_t kRecoverySlices = 10;  // past what is worth the threads

struct Packet {
  int64_t offset = 0;
  int64_t length = 0;
  Md5Digest md5{};
};

// A set of two small files and ten recovery slices of 1 MiB, as one file.
struct VolumeBytes {
  VolumeBytes() {
    set.slice_size = kSlice;
    for (const char* name : {"v.0001", "v.0002"}) {
      Par2File file;
      file.name = name;
      file.length = 100;
      file.slices.resize(1);
      set.files.push_back(file);
    }
    IdentifyPar2Set(set);
    for (const auto& packet : Par2CriticalPackets(set)) AppendBytes(bytes, packet);
    for (uint32_t e = 0; e < kRecoverySlices; ++e) {
      const std::string random = testkit::RandomBytes(static_cast<size_t>(4 + kSlice), e + 7);
      std::vector<uint8_t> body(random.begin(), random.end());
      body[0] = static_cast<uint8_t>(e);
      std::fill(body.begin() + 1, body.begin() + 4, uint8_t{0});
      const std::vector<uint8_t> packet = EncodePar2Packet(set.set_id, Par2RecoverySliceType(), body);
      Packet place{static_cast<int64_t>(bytes.size()), static_cast<int64_t>(packet.size())};
      std::copy(packet.begin() + 16, packet.begin() + 32, place.md5.begin());
      recovery.push_back(place);
      AppendBytes(bytes, packet);
    }
  }
  std::vector<uint32_t> ExponentsRead() {
    Par2MemoryBytes source(bytes, "v.par2");
    const Par2Reading reading = ReadPar2({&source});
    std::vector<uint32_t> exponents;
    for (const Par2RecoverySlice& slice : reading.recovery) exponents.push_back(slice.exponent);
    return exponents;
  }
  Par2Set set;
  std::vector<uint8_t> bytes;
  std::vector<Packet> recovery;
};

std::vector<uint32_t> AllBut(uint32_t left_out) {
  std::vector<uint32_t> exponents;
  for (uint32_t e = 0; e < kRecoverySlices; ++e) {
    if (e != left_out) exponents.push_back(e);
  }
  return exponents;
}

TEST(Par2PacketProofsTest, EveryAnswerIsTheOneHashingGives) {
  VolumeBytes volume;
  volume.bytes[static_cast<size_t>(volume.recovery[3].offset + 1000)] ^= 1;  // a body byte
  Par2MemoryBytes source(volume.bytes, "v.par2");
  const std::vector<Par2PacketProofs> proofs = ProveRecoveryPackets({&source}, volume.set.set_id, kSlice, {}, 4);
  ASSERT_EQ(proofs.size(), 1u);
  for (uint32_t e = 0; e < kRecoverySlices; ++e) {
    const Packet& packet = volume.recovery[e];
    EXPECT_EQ(proofs[0].Find(packet.offset, packet.length, packet.md5), std::optional<bool>(e != 3)) << e;
  }
  EXPECT_EQ(volume.ExponentsRead(), AllBut(3));
}

// A broken header ends the walk there; the scan still hashes and finds the
// packets after it.
TEST(Par2PacketProofsTest, TheWalkStopsAtADamagedHeaderAndTheScanGoesOn) {
  VolumeBytes volume;
  volume.bytes[static_cast<size_t>(volume.recovery[5].offset)] ^= 1;  // its magic
  Par2MemoryBytes source(volume.bytes, "v.par2");
  const std::vector<Par2PacketProofs> proofs = ProveRecoveryPackets({&source}, volume.set.set_id, kSlice, {}, 4);
  for (uint32_t e = 5; e < kRecoverySlices; ++e) {
    const Packet& packet = volume.recovery[e];
    EXPECT_FALSE(proofs[0].Find(packet.offset, packet.length, packet.md5)) << e;
  }
  EXPECT_EQ(volume.ExponentsRead(), AllBut(5));
}

TEST(Par2PacketProofsTest, ACancelStopsTheProofs) {
  VolumeBytes volume;
  Par2MemoryBytes source(volume.bytes, "v.par2");
  EXPECT_THROW(ProveRecoveryPackets(
                   {&source}, volume.set.set_id, kSlice, [] { return true; }, 4),
               Par2ReadCancelled);
}

}  // namespace
}  // namespace partiva
