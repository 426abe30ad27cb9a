// The byte-shuffle region code (and the table code for its tails) against
// gf16::Multiply word by word: random words and factors, lengths around its
// steps, every source and dest at an offset of its own, odd ones included.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "par2/gf16.h"
#include "par2/gf16_shuffle.h"
#include "par2/gf16_split_sources.h"

namespace partiva {
namespace {

using ManyWay = void (*)(const uint8_t* const*, const gf16::PreparedFactor*, size_t, uint8_t*, size_t);

// The low byte comes first, so 0x34, 0x12 reads as 0x1234; going byte by byte lets `at` be odd.
uint16_t WordAt(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Runs one way of adding many scaled sources to a dest and compares it with word-by-word sums
// worked out beforehand. The fixed seed gives each way the same sources, factors and offsets, so
// failures of two ways can be compared.
void ExpectMatchesMultiply(ManyWay way, const char* name) {
  std::mt19937 random(17);
  for (size_t count : {1u, 2u, 21u, 33u}) {
    for (size_t length : {2u, 30u, 62u, 64u, 126u, 128u, 130u, 258u, 1002u, 16384u}) {
      // An offset of up to 32 still leaves at least 32 bytes behind the region inside the buffer.
      std::vector<std::vector<uint8_t>> sources(count, std::vector<uint8_t>(length + 64));
      std::vector<const uint8_t*> pointers;
      std::vector<gf16::PreparedFactor> factors;
      for (auto& source : sources) {
        for (auto& byte : source) byte = static_cast<uint8_t>(random());
        pointers.push_back(source.data() + random() % 33);
        // 0, 1 and the top word among the factors now and then.
        const uint16_t special[] = {0, 1, 0xffff};
        // Three picks of eight take a special factor, the other five a random word.
        const uint32_t pick = random() % 8;
        factors.push_back(gf16::Prepare(pick < 3 ? special[pick] : static_cast<uint16_t>(random())));
      }
      std::vector<uint8_t> dest_bytes(length + 64);
      for (auto& byte : dest_bytes) byte = static_cast<uint8_t>(random());
      const size_t dest_offset = random() % 33;
      uint8_t* dest = dest_bytes.data() + dest_offset;
      std::vector<uint16_t> expected(length / 2);
      for (size_t w = 0; w < length / 2; ++w) {
        // The sum starts from what dest holds, because the region code adds to it, so it must be
        // worked out before `way` changes dest.
        expected[w] = WordAt(dest + 2 * w);
        for (size_t i = 0; i < count; ++i)
          expected[w] ^= gf16::Multiply(WordAt(pointers[i] + 2 * w), factors[i].factor);
      }
      // The bytes on both sides of the region are kept for a comparison after the call; with an
      // offset of 0 the first copy is empty.
      const std::vector<uint8_t> outside_before(dest_bytes.begin(),
                                                dest_bytes.begin() + static_cast<long>(dest_offset));
      const std::vector<uint8_t> after_before(dest + length, dest_bytes.data() + dest_bytes.size());
      way(pointers.data(), factors.data(), count, dest, length);
      for (size_t w = 0; w < length / 2; ++w) {
        ASSERT_EQ(WordAt(dest + 2 * w), expected[w]) << name << ": " << count << " sources, length " << length
                                                     << ", dest offset " << dest_offset << ", word " << w;
      }
      ASSERT_EQ(std::vector<uint8_t>(dest_bytes.begin(), dest_bytes.begin() + static_cast<long>(dest_offset)),
                outside_before)
          << name << ": written before the region";
      ASSERT_EQ(std::vector<uint8_t>(dest + length, dest_bytes.data() + dest_bytes.size()), after_before)
          << name << ": written beyond the region, " << count << " sources, length " << length;
    }
  }
}

TEST(Gf16ShuffleTest, TablesMatchMultiply) { ExpectMatchesMultiply(gf16::TableMultiplyAddMany, "tables"); }

TEST(Gf16ShuffleTest, Ssse3MatchesMultiply) {
  // The check has to come first, as SSSE3 instructions cannot run on a processor without them.
  if (!gf16::Ssse3Available()) GTEST_SKIP() << "this processor has no SSSE3";
  ExpectMatchesMultiply(gf16::Ssse3MultiplyAddMany, "SSSE3");
}

TEST(Gf16ShuffleTest, Avx2MatchesMultiply) {
  if (!gf16::Avx2Available()) GTEST_SKIP() << "this processor has no AVX2";
  ExpectMatchesMultiply(gf16::Avx2MultiplyAddMany, "AVX2");
}

// What the maker and decoder call takes any offsets, whichever code it chose.
TEST(Gf16ShuffleTest, TheChosenWayMatchesMultiply) {
  if (!gf16::Ssse3Available() && !gf16::AffineAvailable())
    GTEST_SKIP() << "only gf-complete here, which needs alignment";
  ExpectMatchesMultiply(gf16::MultiplyAddMany, "chosen");
}

// Gives SplitSources the shape of a ManyWay, so the same comparison can run it. MultiplyAddInto is
// not told a length: it works with the one given to Take, which must come first.
void ThroughSplitSources(const uint8_t* const* sources, const gf16::PreparedFactor* factors, size_t count,
                         uint8_t* dest, size_t bytes) {
  // A new object for each call, so that nothing from one length reaches the next; reuse is tried
  // in the test of many dests.
  gf16::SplitSources split;
  split.Take(sources, count, bytes);
  split.MultiplyAddInto(factors, dest);
}

TEST(Gf16ShuffleTest, SplitSourcesMatchMultiply) {
  if (!gf16::Ssse3Available() && !gf16::AffineAvailable())
    GTEST_SKIP() << "only gf-complete here, which needs alignment";
  ExpectMatchesMultiply(ThroughSplitSources, "split sources");
}

// Sources taken once serve many dests, each with factors of its own, and a
// second Take (shorter, so the buffer is reused) replaces the first.
TEST(Gf16ShuffleTest, SplitSourcesServeManyDests) {
  if (!gf16::Ssse3Available() && !gf16::AffineAvailable())
    GTEST_SKIP() << "only gf-complete here, which needs alignment";
  std::mt19937 random(23);
  gf16::SplitSources split;
  // 4226 bytes come before 1024, so the second Take follows a longer one, and leftovers of the
  // first could show up in the sums.
  for (size_t length : {4096u + 130u, 1024u}) {
    constexpr size_t kSources = 5, kDests = 4;
    std::vector<std::vector<uint8_t>> sources(kSources, std::vector<uint8_t>(length));
    std::vector<const uint8_t*> pointers;
    for (auto& source : sources) {
      for (auto& byte : source) byte = static_cast<uint8_t>(random());
      pointers.push_back(source.data());
    }
    split.Take(pointers.data(), kSources, length);
    // If one call altered the taken sources, the sums for the next dest would come out wrong.
    for (size_t d = 0; d < kDests; ++d) {
      std::vector<gf16::PreparedFactor> factors;
      for (size_t i = 0; i < kSources; ++i) factors.push_back(gf16::Prepare(static_cast<uint16_t>(random())));
      std::vector<uint8_t> dest(length), expected(length);
      // `expected` gets the same start bytes and is not touched afterwards; it is the record of
      // dest from before the call, and the sum for each word starts from it.
      for (size_t at = 0; at < length; ++at) dest[at] = expected[at] = static_cast<uint8_t>(random());
      split.MultiplyAddInto(factors.data(), dest.data());
      for (size_t w = 0; w < length / 2; ++w) {
        uint16_t word = WordAt(expected.data() + 2 * w);
        for (size_t i = 0; i < kSources; ++i) word ^= gf16::Multiply(WordAt(pointers[i] + 2 * w), factors[i].factor);
        ASSERT_EQ(WordAt(dest.data() + 2 * w), word) << "length " << length << ", dest " << d << ", word " << w;
      }
    }
  }
}

}  // namespace
}  // namespace partiva
