// MD5 streams, alone and side by side in the vector lanes, against nettle's
// MD5 of the same bytes.
#include <gtest/gtest.h>
#include <nettle/md5.h>

#include <cstdint>
#include <random>
#include <vector>

#include "par2/md5.h"
#include "par2/md5_lanes.h"
#include "par2/md5_x16.h"
#include "par2/md5_x8.h"

namespace partiva {
namespace {

// nettle's MD5 through its own context, the reference.
Md5Digest NettleMd5(const uint8_t* bytes, size_t length) {
  // nettle's update takes the length before the bytes, and md5_digest writes as many bytes as it
  // is asked for, here the whole digest.
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, length, bytes);
  Md5Digest digest;
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Md5Test, GivesNettlesDigestForEveryWayOfCuttingTheBytes) {
  const std::vector<uint8_t> bytes = RandomBytes(5000, 1);
  // Padding adds one byte and an eight-byte length, so 55 bytes still fit one 64-byte block (55 +
  // 9 = 64) and 56 need a second; 119 and 120 are the same edge one block later.
  for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 4999u}) {
    for (size_t cut : {1u, 7u, 64u, 100u, 5000u}) {
      Md5 stream;
      for (size_t at = 0; at < length; at += cut) stream.Update(bytes.data() + at, std::min(cut, length - at));
      ASSERT_EQ(stream.Finish(), NettleMd5(bytes.data(), length)) << "length " << length << " cut " << cut;
    }
  }
  Md5 reused;
  reused.Update(bytes.data(), 10);
  reused.Finish();
  // A second Finish right after the first must give the digest of no bytes, so Finish has to leave
  // the stream as new.
  EXPECT_EQ(reused.Finish(), NettleMd5(nullptr, 0));
}

// Streams of unlike lengths, several jobs each and cut anywhere, more
// streams than lanes and, at the end, fewer busy lanes than are worth it.
TEST(Md5LanesTest, StreamsHashedTogetherGiveEachItsOwnDigest) {
  std::mt19937 random(5);
  for (const size_t streams : {1u, 2u, 5u, 16u, 17u, 40u}) {
    for (const bool vector_lanes : {true, false}) {
      std::vector<std::vector<uint8_t>> bytes;
      for (size_t s = 0; s < streams; ++s) bytes.push_back(RandomBytes(random() % 20000, static_cast<unsigned>(s)));
      // The jobs hold pointers into this vector, so it gets its full size here and must not grow
      // later.
      std::vector<Md5> hashes(streams);
      std::vector<size_t> done(streams, 0);
      for (int round = 0; round < 3; ++round) {
        std::vector<Md5Job> jobs;
        // Each stream is in the list twice, and its second job continues where the first ended, so
        // HashTogether must keep a stream's jobs in list order.
        for (int twice = 0; twice < 2; ++twice) {
          for (size_t s = 0; s < streams; ++s) {
            const size_t left = bytes[s].size() - done[s];
            // The last job of a stream takes what is left; the earlier ones take less than 6000
            // bytes and may be empty.
            const size_t take = round == 2 && twice == 1 ? left : std::min<size_t>(left, random() % 6000);
            jobs.push_back({&hashes[s], bytes[s].data() + done[s], take});
            done[s] += take;
          }
        }
        HashTogether(jobs, vector_lanes);
      }
      for (size_t s = 0; s < streams; ++s) {
        ASSERT_EQ(hashes[s].Finish(), NettleMd5(bytes[s].data(), bytes[s].size()))
            << streams << " streams, stream " << s << (vector_lanes ? ", lanes" : ", one by one");
      }
    }
  }
}

// Each vector code on its own, whichever HashTogether would choose here:
// every lane's state as Md5Compress leaves it.
TEST(Md5LanesTest, EachVectorWidthCompressesEveryLaneAsOneStreamWould) {
  struct Width {
    size_t lanes;
    bool available;
    void (*compress)(uint32_t*, const uint8_t* const*, size_t);
  };
  const Width widths[] = {{16, Md5x8Available(), Md5x8PairCompress}, {16, Md5x16Available(), Md5x16Compress}};
  std::mt19937 random(9);
  for (const Width& width : widths) {
    if (!width.available) continue;
    constexpr size_t kBlocks = 5;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<const uint8_t*> pointers;
    std::vector<Md5State> expected;
    // The states lie word by word, with the lanes side by side: word 2 of lane 3 is at 16 * 2 + 3
    // = 35.
    std::vector<uint32_t> states(4 * width.lanes);
    for (size_t l = 0; l < width.lanes; ++l) {
      bytes.push_back(RandomBytes(64 * kBlocks, static_cast<unsigned>(100 + l)));
      // The pointers outlive the growth of `bytes`: moving a vector hands over its buffer, so
      // data() stays the same.
      pointers.push_back(bytes.back().data());
      Md5State state;
      for (auto& word : state) word = static_cast<uint32_t>(random());
      // Copied before Md5Compress, which turns `state` into the expected result in place.
      for (size_t w = 0; w < 4; ++w) states[width.lanes * w + l] = state[w];
      Md5Compress(state, bytes.back().data(), kBlocks);
      expected.push_back(state);
    }
    width.compress(states.data(), pointers.data(), kBlocks);
    for (size_t l = 0; l < width.lanes; ++l) {
      for (size_t w = 0; w < 4; ++w) {
        ASSERT_EQ(states[width.lanes * w + l], expected[l][w])
            << width.lanes << " lanes (" << (&width == widths ? "AVX2" : "AVX-512") << "), lane " << l << ", word "
            << w;
      }
    }
  }
}

}  // namespace
}  // namespace partiva
