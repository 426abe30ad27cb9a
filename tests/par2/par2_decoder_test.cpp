// Rebuilding input slices from PAR2 recovery slices that the maker wrote:
// random pieces, slices dropped (within the recovery share and beyond it),
// rebuilt and compared byte for byte, on one thread and on many, in whole
// slices and in stretches, through the vector code and the libraries alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "par2/par2_decode_plan.h"
#include "par2/par2_decoder.h"
#include "par2/par2_maker.h"
#include "par2/par2_reader.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// Pieces and their PAR2 files, and a decoding request for all their slices.
class DecodableSet {
 public:
  // Writes random pieces, makes and commits their PAR2 files, reads these back and turns what was
  // read into a request in which no slice is missing. A test then drops or moves inputs of that
  // request.
  DecodableSet(const std::vector<size_t>& sizes, int64_t slice_size, int recovery_slices) {
    Par2Request request{dir_.Path() + "/", "d", {}, slice_size, recovery_slices, "test"};
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "d.000" + std::to_string(i + 1);
      WriteFile(dir_.File(name), RandomBytes(sizes[i], static_cast<uint32_t>(i + 3)));
      request.inputs.push_back({name, dir_.File(name)});
    }
    WorkFolder work = WorkFolder::Create(dir_.Path(), "d");
    Par2Made made = MakePar2Files(request, work);
    std::vector<std::string> paths;
    for (Par2Output& output : made.files) {
      // Committed first, since ReadPar2Files is given the final paths.
      output.file.Commit(ReplacementFile::Flush::Later);
      paths.push_back(output.file.FinalPath());
    }
    const Par2Reading reading = ReadPar2Files(paths);
    const Par2Set& set = *reading.set;
    request_.slice_size = set.slice_size;
    // Slices are numbered in the order of set.files, which is what the indexes in the tests count,
    // and not by the order of `sizes`.
    for (const Par2File& file : set.files) {
      const std::string bytes = ReadFile(dir_.File(file.name));
      for (int64_t s = 0; s < set.SlicesOf(file.length); ++s) {
        const int64_t offset = s * set.slice_size;
        // The last slice of a file can be short: 20000 bytes in slices of 1024 make 20, the last
        // of 20000 - 19456 = 544 bytes.
        const int64_t length = std::min(set.slice_size, file.length - offset);
        request_.inputs.push_back(Par2SliceAt{dir_.File(file.name), file.name, offset, length});
        std::string slice = bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        // Recovery works on whole slices, with zeros after a short one, so the expected bytes are
        // padded the same way; the request keeps the real length.
        slice.resize(static_cast<size_t>(set.slice_size), '\0');
        slices_.push_back(slice);
      }
    }
    for (const Par2RecoverySlice& recovery : reading.recovery) {
      request_.recovery.push_back(
          {recovery.exponent, {paths[recovery.source], paths[recovery.source], recovery.data_offset, set.slice_size}});
    }
  }

  Par2DecodeRequest& Request() { return request_; }
  const std::string& Slice(int64_t index) const { return slices_[static_cast<size_t>(index)]; }
  int64_t SliceCount() const { return static_cast<int64_t>(slices_.size()); }

  // A present slice moved: its bytes at another offset of another file.
  void Move(int64_t index) {
    const std::string path = dir_.File("elsewhere." + std::to_string(index));
    const std::string& bytes = Slice(index);
    // The slice must still be present, because its length is read from the request.
    const int64_t length = request_.inputs[static_cast<size_t>(index)]->length;
    // The text in front is 17 bytes long, the offset given below. The text behind would be taken
    // for slice data if a short slice were read past its length.
    WriteFile(path, "stray bytes first" + bytes.substr(0, static_cast<size_t>(length)) + "and after");
    request_.inputs[static_cast<size_t>(index)] = Par2SliceAt{path, "elsewhere", 17, length};
  }

 private:
  TempDir dir_;
  Par2DecodeRequest request_;
  std::vector<std::string> slices_;  // each padded to the slice size
};

using Rebuilt = std::map<int64_t, std::string>;

// Returns nothing when the rebuild gives no result, and an empty map when it succeeds without
// handing out a slice. `result` is filled in on success alone.
std::optional<Rebuilt> Rebuild(const Par2DecodeRequest& request, Par2Rebuilt* result = nullptr) {
  Rebuilt rebuilt;
  const std::optional<Par2Rebuilt> done =
      RebuildPar2Slices(request, [&](int64_t index, int64_t offset, std::span<const uint8_t> bytes) {
        // Stretches of different slices may alternate, but those of one slice must come in order
        // and without gaps, as its size so far has to equal the offset. The map has no lock, so
        // calls must not overlap.
        std::string& slice = rebuilt[index];
        EXPECT_EQ(static_cast<int64_t>(slice.size()), offset) << "slice " << index << " out of order";
        slice.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      });
  if (!done) return std::nullopt;
  if (result) *result = *done;
  return rebuilt;
}

struct DecodeCase {
  const char* name;
  std::vector<size_t> sizes;
  int64_t slice_size;
  int recovery_slices;
  std::vector<int64_t> dropped;            // input slices; negative: from the end
  std::vector<uint32_t> recovery_dropped;  // exponents
  bool repairable;
  int64_t memory_limit = int64_t{208} << 20;
  bool vector_code = true;
  std::vector<int64_t> moved = {};  // present slices found elsewhere
};

// gtest finds this by the type of its argument and prints the name in place of the object's raw
// bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class Par2DecodeRoundTripTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Par2DecodeRoundTripTest, RebuildsTheDroppedSlicesByteForByte) {
  const DecodeCase& c = GetParam();
  DecodableSet set(c.sizes, c.slice_size, c.recovery_slices);
  Par2DecodeRequest& request = set.Request();
  request.memory_limit = c.memory_limit;
  request.vector_code = c.vector_code;
  std::set<int64_t> dropped;
  // A negative index counts back from the end: -1 in a set of 33 slices is 32. The std::set also
  // sorts them, and the comparison with Par2MissingSlices relies on that order.
  for (const int64_t d : c.dropped) dropped.insert(d < 0 ? set.SliceCount() + d : d);
  for (const int64_t d : dropped) request.inputs[static_cast<size_t>(d)].reset();
  // Comes after the drops, and Move needs a present input, so a case must not list a slice in
  // both.
  for (const int64_t m : c.moved) set.Move(m);
  std::erase_if(request.recovery, [&](const Par2RecoveryAt& r) {
    return std::find(c.recovery_dropped.begin(), c.recovery_dropped.end(), r.exponent) != c.recovery_dropped.end();
  });
  EXPECT_EQ(Par2MissingSlices(request), std::vector<int64_t>(dropped.begin(), dropped.end()));

  Par2Rebuilt result;
  const std::optional<Rebuilt> rebuilt = Rebuild(request, &result);
  ASSERT_EQ(rebuilt.has_value(), c.repairable);
  if (!c.repairable) return;
  // The same count, with each dropped index found below, means that no present slice was handed
  // out as well.
  ASSERT_EQ(rebuilt->size(), dropped.size());
  for (const int64_t d : dropped) {
    ASSERT_TRUE(rebuilt->contains(d)) << "slice " << d;
    EXPECT_TRUE(rebuilt->at(d) == set.Slice(d)) << "slice " << d << " differs";
  }
  EXPECT_EQ(result.exponents.size(), dropped.size());
  for (const uint32_t e : result.exponents) {
    EXPECT_EQ(std::count(c.recovery_dropped.begin(), c.recovery_dropped.end(), e), 0);
  }
  // True when the limit cannot hold the dropped slices and one more: with three dropped slices of
  // 8192 bytes that is 4 * 8192 = 32768, and a limit of 24576 must lead to more than one pass.
  if (c.memory_limit < c.slice_size * static_cast<int64_t>(dropped.size() + 1)) {
    EXPECT_GT(result.passes, 1);
  }
}

// The two cases that cannot be repaired are one recovery slice short: four dropped with three
// made, and three dropped with two of four left. The 70 pieces of 1500 bytes take two slices each,
// so 139 is the last of 140.
INSTANTIATE_TEST_SUITE_P(
    Cases, Par2DecodeRoundTripTest,
    testing::Values(
        DecodeCase{"OneSliceOfOne", {3000}, 4096, 1, {0}, {}, true},
        DecodeCase{"OneSliceOfMany", {20000, 12000, 7}, 1024, 4, {5}, {}, true},
        DecodeCase{"TheShortLastSlice", {20000, 12000, 7}, 1024, 4, {-1}, {}, true},
        DecodeCase{"AsManyAsTheRecoverySlices", {20000, 12000, 5001}, 1024, 6, {0, 3, 19, 20, 31, -1}, {}, true},
        DecodeCase{"WithoutTheFirstRecoverySlices", {20000, 12000}, 1024, 8, {1, 2, 30}, {0, 1, 4}, true},
        DecodeCase{"OneBeyondTheRecoverySlices", {20000, 12000}, 1024, 3, {0, 1, 2, 3}, {}, false},
        DecodeCase{"TooFewLeftOfTheRecoverySlices", {20000, 12000}, 1024, 4, {0, 1, 2}, {1, 2}, false},
        DecodeCase{"NothingMissing", {5000}, 1024, 2, {}, {}, true},
        DecodeCase{"ManyPiecesInGroups", std::vector<size_t>(70, 1500), 1024, 12, {0, 7, 64, 65, 99, 139}, {}, true},
        DecodeCase{"StretchesOfSlices", {70000, 33333}, 8192, 6, {1, 4, 9}, {}, true, 3 * 8192},
        DecodeCase{
            "TheLibrariesAlone", {20000, 12000, 1234}, 1100, 5, {0, 11, -1}, {}, true, int64_t{208} << 20, false},
        DecodeCase{
            "SlicesFoundElsewhere", {20000, 12000}, 1024, 4, {2, 22}, {}, true, int64_t{208} << 20, true, {0, 1, 31}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The thread count changes nothing in the bytes.
TEST(Par2DecodeTest, OneThreadAndManyRebuildTheSameBytes) {
  DecodableSet set({90000, 40000, 333}, 2048, 9);
  Par2DecodeRequest& request = set.Request();
  for (const int64_t d : {0, 5, 17, 43, 44, 60, 64}) request.inputs[static_cast<size_t>(d)].reset();
  std::vector<Rebuilt> results;
  for (const int threads : {1, 2, 7, 16}) {
    request.threads = threads;
    const std::optional<Rebuilt> rebuilt = Rebuild(request);
    ASSERT_TRUE(rebuilt.has_value()) << threads;
    results.push_back(*rebuilt);
  }
  for (const Rebuilt& rebuilt : results) EXPECT_TRUE(rebuilt == results[0]);
  for (const auto& [index, bytes] : results[0]) EXPECT_TRUE(bytes == set.Slice(index)) << index;
}

// A recovery slice whose row repeats one before it (the same exponent in
// two files) is passed over for the next.
TEST(Par2DecodeTest, ARecoverySliceThatAddsNothingIsPassedOver) {
  const std::vector<int64_t> missing = {4, 9};
  const std::optional<Par2DecodePlan> plan = PlanPar2Decode(missing, std::vector<uint32_t>{3, 3, 5});
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->chosen, (std::vector<size_t>{0, 2}));
  // Two equal rows have rank 1, and one row cannot settle two unknowns, so neither request has a
  // plan.
  EXPECT_FALSE(PlanPar2Decode(missing, std::vector<uint32_t>{3, 3}).has_value());
  EXPECT_FALSE(PlanPar2Decode(missing, std::vector<uint32_t>{7}).has_value());
  // The factors undo the system: system * factors = identity.
  gf16::Matrix system(2, 2);
  // Rows follow the chosen recovery slices, exponents 3 and 5, and columns the missing slices 4
  // and 9; the factors fit this order.
  for (size_t r = 0; r < 2; ++r) {
    for (size_t j = 0; j < 2; ++j) system.At(r, j) = Par2RecoveryFactor(missing[j], r == 0 ? 3 : 5);
  }
  EXPECT_EQ(system * plan->factors, gf16::Matrix::Identity(2));
}

TEST(Par2DecodeTest, ACancelStopsTheRebuild) {
  DecodableSet set({20000, 12000}, 1024, 4);
  Par2DecodeRequest& request = set.Request();
  request.inputs[3].reset();
  int checks = 0;
  int writes = 0;
  Par2Hooks hooks;
  // Says yes at the second question, so the rebuild has passed one check when it is told to stop.
  hooks.cancelled = [&] { return ++checks == 2; };
  EXPECT_THROW(RebuildPar2Slices(
                   request, [&](int64_t, int64_t, std::span<const uint8_t>) { ++writes; }, hooks),
               Par2Stopped);
  // There was no third question after the yes, and nothing was handed out before it.
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace partiva
