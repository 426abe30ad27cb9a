// Small files scanned together must give each file what the full scan of it
// alone gives: the same slices, places and ways of finding them, length,
// CRC-32 and error, whatever was done to the files of the batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "par2/par2_hashing.h"
#include "par2/par2_small_files_scan.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::TempDir;
using testkit::WriteFile;

// With slices this short, a file of a few thousand bytes spans several slices, and 4321 bytes make
// four whole slices and a last one of 321.
constexpr int64_t kSliceSize = 1000;

// The description comes from the bytes in memory, not from disk, so it keeps describing the intact
// file after a test changes or removes the copy in the folder.
Par2File DescribedFile(const std::string& name, const std::string& data) {
  Par2File file;
  file.name = name;
  file.length = static_cast<int64_t>(data.size());
  Par2SliceDigests digests(kSliceSize);
  digests.Update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  file.slices = digests.Finish();
  return file;
}

// Files of every shape a batch meets: several slices with a shorter last
// one, whole slices only, one slice, one short slice, a tail far shorter
// than its padding, an empty file, and two files of the same bytes.
class SmallSet {
 public:
  SmallSet() {
    const std::vector<size_t> lengths = {4321, 3000, 1000, 345, 1, 0, 2500, 2500};
    for (size_t i = 0; i < lengths.size(); ++i) {
      const std::string name = "s.000" + std::to_string(i + 1);
      // Each index has its own seed, so the contents are the same on every run. The eighth file
      // copies the seventh's bytes, so every slice of one also fits the other.
      data_.push_back(i == 7 ? data_[6] : RandomBytes(lengths[i], static_cast<uint32_t>(40 + i)));
      WriteFile(dir_.File(name), data_.back());
      set_.files.push_back(DescribedFile(name, data_.back()));
      names_.push_back(name);
    }
    set_.slice_size = kSliceSize;
  }
  // These are the original bytes, which Write leaves alone: only the file on disk changes, and
  // data_ and set_ stay as the constructor made them.
  const std::string& Data(size_t i) const { return data_[i]; }
  void Write(size_t i, const std::string& bytes) { WriteFile(dir_.File(names_[i]), bytes); }
  void Remove(size_t i) { std::filesystem::remove(dir_.File(names_[i])); }
  void PutFolderInPlaceOf(size_t i) {
    // The file has to go first, as a directory cannot be created under a name that a regular file
    // holds.
    Remove(i);
    std::filesystem::create_directory(dir_.File(names_[i]));
  }

  // Each file's result, scanned together and scanned alone.
  void ExpectTheFullScansResults(const std::string& what) const {
    const Par2WantedSlices wanted(set_);
    // Sized in full before the batch is built, because each batch entry keeps a pointer to its
    // element and growing the vector would leave those pointers dangling.
    std::vector<Par2FileScanResult> together(names_.size());
    std::vector<Par2SmallFile> batch;
    // The flag alternates from file to file, so one batch runs with both of its values, and either
    // must give the lone scan's result.
    for (size_t i = 0; i < names_.size(); ++i) batch.push_back({dir_.File(names_[i]), i, i % 2 == 0, &together[i]});
    ScanSmallFilesTogether(batch, set_, wanted, {});
    for (size_t i = 0; i < names_.size(); ++i) {
      const Par2FileScanResult alone = ScanFileForPar2Slices(dir_.File(names_[i]), i, wanted);
      const Par2FileScanResult& one = together[i];
      const std::string where = what + ", " + names_[i];
      EXPECT_EQ(one.error, alone.error) << where;
      EXPECT_EQ(one.length, alone.length) << where;
      EXPECT_EQ(one.crc, alone.crc) << where;
      EXPECT_FALSE(one.cancelled) << where;
      // The loop below indexes both lists by one count, so unequal sizes must stop here. That ends
      // this call only: the remaining files of this change go uncompared, while the test goes on
      // to the next change.
      ASSERT_EQ(one.matches.size(), alone.matches.size()) << where;
      for (size_t m = 0; m < one.matches.size(); ++m) {
        EXPECT_EQ(one.matches[m].file, alone.matches[m].file) << where;
        EXPECT_EQ(one.matches[m].slice, alone.matches[m].slice) << where;
        EXPECT_EQ(one.matches[m].offset, alone.matches[m].offset) << where;
        EXPECT_EQ(one.matches[m].by, alone.matches[m].by) << where;
      }
    }
  }

 private:
  TempDir dir_;
  std::vector<std::string> names_;
  std::vector<std::string> data_;
  Par2Set set_;
};

struct Change {
  const char* what;
  std::function<void(SmallSet&)> make;
};

// Takes a copy and inverts one bit, so the byte always differs and the length stays the same. The
// position must lie inside the bytes.
std::string Flipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  return bytes;
}

TEST(Par2SmallFilesScanTest, GivesEachFileWhatItsFullScanGives) {
  // Positions pick the slice that is hit: in the first file, 1500 falls in the second slice (1000
  // to 1999) and 4300 in the short last one (4000 to 4320).
  const std::vector<Change> changes = {
      {"intact", [](SmallSet&) {}},
      {"a byte flipped in a whole slice", [](SmallSet& s) { s.Write(0, Flipped(s.Data(0), 1500)); }},
      {"a byte flipped in a shorter last slice", [](SmallSet& s) { s.Write(0, Flipped(s.Data(0), 4300)); }},
      {"a byte flipped in a file of one short slice", [](SmallSet& s) { s.Write(3, Flipped(s.Data(3), 0)); }},
      {"cut short", [](SmallSet& s) { s.Write(1, s.Data(1).substr(0, 2999)); }},
      {"a byte appended", [](SmallSet& s) { s.Write(2, s.Data(2) + "x"); }},
      {"a byte appended to the empty file", [](SmallSet& s) { s.Write(5, "x"); }},
      {"bytes inserted at the start", [](SmallSet& s) { s.Write(0, "abc" + s.Data(0)); }},
      {"two files swapped",
       [](SmallSet& s) {
         // Both writes take the originals from memory, so the first does not spoil the second.
         s.Write(1, s.Data(2));
         s.Write(2, s.Data(1));
       }},
      {"the two files of the same bytes, one damaged", [](SmallSet& s) { s.Write(7, Flipped(s.Data(7), 10)); }},
      {"a file deleted", [](SmallSet& s) { s.Remove(4); }},
      {"a folder in a file's place", [](SmallSet& s) { s.PutFolderInPlaceOf(2); }},
  };
  for (const Change& change : changes) {
    // A new set for each change keeps the damage of one case out of the next.
    SmallSet set;
    change.make(set);
    set.ExpectTheFullScansResults(change.what);
  }
}

TEST(Par2SmallFilesScanTest, MarksEveryFileCancelledWhenCancelledBeforeIt) {
  SmallSet set;
  TempDir dir;
  WriteFile(dir.File("s.0001"), set.Data(0));
  Par2Set described;
  described.slice_size = kSliceSize;
  // The file is intact and described, so an empty match list can come only from the cancel, not
  // from a lack of slices to find.
  described.files.push_back(DescribedFile("s.0001", set.Data(0)));
  const Par2WantedSlices wanted(described);
  Par2FileScanResult result;
  Par2FileScanHooks hooks;
  hooks.cancelled = [] { return true; };
  ScanSmallFilesTogether(std::vector<Par2SmallFile>{{dir.File("s.0001"), 0, true, &result}}, described, wanted, hooks);
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.matches.empty());
}

}  // namespace
}  // namespace partiva
