// Finding a PAR2 set's slices wherever they lie: against a plain search
// that takes the CRC-32 of every window on its own, on random data with
// slices planted at random offsets; and a table of what happens to pieces
// (cut short, bytes appended or inserted, swapped, copied to a stray file,
// deleted) against the slices found, where, and the lines that say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "par2/par2_hashing.h"
#include "par2/par2_held_data.h"
#include "par2/par2_slice_scan.h"
#include "support/crc32.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// The pointer reaches into the string's own memory, so it is good only while that string lives
// unchanged. Nothing checks `at` against the length; callers keep it in range.
const uint8_t* Bytes(const std::string& text, size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(text.data()) + at;
}

// Checksums are taken from `data` as given, one per `slice_size` bytes with a shorter last one:
// 2,345 bytes in slices of 1,000 make three, the last of 345 bytes. Only the name, length and
// slices are filled in, and the file's id is left as it was.
Par2File DescribedFile(const std::string& name, const std::string& data, int64_t slice_size) {
  Par2File file;
  file.name = name;
  file.length = static_cast<int64_t>(data.size());
  Par2SliceDigests digests(slice_size);
  digests.Update(Bytes(data), data.size());
  file.slices = digests.Finish();
  return file;
}

// Windows whose CRC-32, taken on its own, and MD5 are a full slice's, each
// window on its own: the plain search that the rolling scan must equal.
std::vector<Par2SliceMatch> PlainSearch(const Par2Set& set, const std::string& data) {
  const auto size = static_cast<size_t>(set.slice_size);
  std::vector<Par2SliceMatch> found;
  // Adding `size` on the left keeps the unsigned arithmetic from wrapping: data shorter than one
  // slice gives no window at all. Matches come out by rising offset, then by file and slice.
  for (size_t at = 0; at + size <= data.size(); ++at) {
    const uint32_t crc = CrcOfBlock(Bytes(data, at), size);
    for (size_t f = 0; f < set.files.size(); ++f) {
      for (size_t s = 0; s < set.files[f].slices.size(); ++s) {
        const Par2SliceChecksum& wanted = set.files[f].slices[s];
        // The CRC is compared first, so an MD5 is computed just for the few windows that pass.
        // There is no early exit: when two slices of the set hold equal data, one window is
        // reported for both.
        if (wanted.crc == crc && wanted.md5 == Md5Of(Bytes(data, at), size)) {
          found.push_back({f, static_cast<int64_t>(s), static_cast<int64_t>(at)});
        }
      }
    }
  }
  return found;
}

// Order counts here, so the scan has to report its matches in the plain search's order. How a
// match was found (`by`) is left out, as the plain search has nothing to say about it. Giving both
// end iterators makes lists of different lengths unequal instead of reading past the shorter one.
bool SameMatches(const std::vector<Par2SliceMatch>& a, const std::vector<Par2SliceMatch>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Par2SliceMatch& x, const Par2SliceMatch& y) {
    return x.file == y.file && x.slice == y.slice && x.offset == y.offset;
  });
}

TEST(Par2SliceScanTest, FindsWhatAPlainSearchOfEveryWindowFinds) {
  std::mt19937 random(5);
  for (int64_t slice_size : {4, 12, 256, 1000}) {
    Par2Set set;
    set.slice_size = slice_size;
    set.files.push_back(DescribedFile("x", RandomBytes(static_cast<size_t>(slice_size * 20), 11), slice_size));
    // Same length and seed as the described file above, so these are the very bytes its checksums
    // were taken from.
    const std::string source = RandomBytes(static_cast<size_t>(slice_size * 20), 11);
    // Twelve of the twenty slices, each at a random gap after the one before.
    std::string soup;
    for (int planted = 0; planted < 12; ++planted) {
      // The gap runs from 0 to one byte less than three slices, so planted slices may touch and
      // mostly start off any slice boundary. The slice is drawn anew each time and may be planted
      // twice.
      soup += RandomBytes(random() % static_cast<uint32_t>(3 * slice_size), random());
      const size_t slice = random() % 20;
      soup += source.substr(slice * static_cast<size_t>(slice_size), static_cast<size_t>(slice_size));
    }
    soup += RandomBytes(random() % 50, random());
    TempDir dir;
    WriteFile(dir.File("soup"), soup);
    const std::optional<Par2SliceScan> scan = ScanForPar2Slices(set, {{dir.File("soup"), std::nullopt}});
    ASSERT_TRUE(scan);
    EXPECT_TRUE(SameMatches(scan->scanned[0].matches, PlainSearch(set, soup))) << "slice size " << slice_size;
    // Without this the comparison would also pass if both searches found nothing. It is a lower
    // bound because a window may match by chance besides the twelve planted.
    EXPECT_GE(scan->scanned[0].matches.size(), 12u);
  }
}

TEST(Par2SliceScanTest, CountsNoWindowWhoseCrcMatchesButWhoseMd5DoesNot) {
  const std::string data = RandomBytes(4000, 3);
  Par2Set set;
  set.slice_size = 1000;
  set.files.push_back(DescribedFile("d", data, 1000));
  // Only the expected MD5 changes; the data on disk and the expected CRC stay. The window at 1000
  // therefore passes the CRC comparison and must fail on the MD5, while slice 2 at 2000 is still
  // found.
  set.files[0].slices[1].md5[0] ^= 1;
  TempDir dir;
  WriteFile(dir.File("d"), data);
  const std::optional<Par2SliceScan> scan = ScanForPar2Slices(set, {{dir.File("d"), 0}});
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->SlicesNotFound(), 1);
  EXPECT_FALSE(scan->places[0][1]);
  EXPECT_EQ(scan->places[0][2], (Par2SlicePlace{0, 2000}));
}

// Pieces a.0001 to a.0004 of 10,000, 10,000, 10,000 and 2,345 bytes in
// slices of 1,000: 33 slices, a.0004's last one 345 bytes.
class DamageCase {
 public:
  DamageCase() {
    set_.slice_size = 1000;
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "a.000" + std::to_string(i);
      data_[name] = RandomBytes(i == 4 ? 2345 : 10000, static_cast<uint32_t>(20 + i));
      WriteFile(dir_.File(name), data_[name]);
      set_.files.push_back(DescribedFile(name, data_[name], set_.slice_size));
      // The second value ties the path to its entry in `set_.files`; a stray has none. Pieces take
      // places 0 to 3 in `files_`, so the first stray is number 4 in a scan's results.
      files_.push_back({dir_.File(name), set_.files.size() - 1});
    }
  }
  // Gives the original bytes even after Write or Remove, which change the disk alone. An unknown
  // name would add an empty entry, hence no const.
  const std::string& Data(const std::string& name) { return data_[name]; }
  void Write(const std::string& name, const std::string& bytes) { WriteFile(dir_.File(name), bytes); }
  void Remove(const std::string& name) { std::filesystem::remove(dir_.File(name)); }
  void AddStray(const std::string& name, const std::string& bytes) {
    Write(name, bytes);
    files_.push_back({dir_.File(name), std::nullopt});
  }
  Par2SliceScan Scan(int threads = 0) {
    Par2ScanHooks hooks;
    hooks.threads = threads;
    std::optional<Par2SliceScan> scan = ScanForPar2Slices(set_, files_, hooks);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a scan that gave nothing
    // is recorded as a failure and an empty one is returned.
    EXPECT_TRUE(scan);
    return scan.value_or(Par2SliceScan{});
  }
  std::vector<std::string> Held(const Par2SliceScan& scan) const { return Par2DataHeldElsewhere(set_, files_, scan); }
  std::string Path(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  std::map<std::string, std::string> data_;
  Par2Set set_;
  std::vector<Par2ScanFile> files_;
};

struct Damage {
  const char* what;
  std::function<void(DamageCase&)> make;
  int64_t not_found;
  std::vector<std::string> held;
};

// Takes the string by value, so the original in the DamageCase stays as it was.
std::string Insert(std::string bytes, size_t at, size_t count) { return bytes.insert(at, RandomBytes(count, 99)); }

TEST(Par2SliceScanTest, FindsTheSlicesOfDamagedMovedAndStrayPieces) {
  const std::vector<Damage> cases = {
      {"intact", [](DamageCase&) {}, 0, {}},
      {"a.0002 cut short by 1,000 bytes",
       [](DamageCase& c) { c.Write("a.0002", c.Data("a.0002").substr(0, 9000)); },
       1,
       {}},
      {"a.0004 cut short by 1,000 bytes",
       [](DamageCase& c) { c.Write("a.0004", c.Data("a.0004").substr(0, 1345)); },
       2,
       {}},
      {"11 bytes appended to each",
       [](DamageCase& c) {
         // a.0004's last slice of 345 bytes no longer ends its file, yet it must still count as
         // found.
         for (const char* name : {"a.0001", "a.0002", "a.0003", "a.0004"}) c.Write(name, c.Data(name) + "0123456789A");
       },
       0,
       {}},
      {"8 bytes inserted at the start of each",
       [](DamageCase& c) {
         for (const char* name : {"a.0001", "a.0002", "a.0003", "a.0004"}) c.Write(name, Insert(c.Data(name), 0, 8));
       },
       0,
       {}},
      {"8 bytes inserted inside a slice of a.0001 and of a.0004",
       [](DamageCase& c) {
         // Byte 4500 lies in slice 4 and byte 100 in slice 0, so each piece loses one slice; those
         // after it lie 8 bytes further on.
         c.Write("a.0001", Insert(c.Data("a.0001"), 4500, 8));
         c.Write("a.0004", Insert(c.Data("a.0004"), 100, 8));
       },
       2,
       {}},
      {"a.0004 damaged and shifted before its last slice, which only its end still holds",
       [](DamageCase& c) {
         // The insertion breaks slice 1 (bytes 1000 to 1999) and moves the last slice to 2003,
         // where it runs to the end at 2348. With slice 1 gone, no found slice leads up to it.
         std::string bytes = Insert(c.Data("a.0004"), 1600, 3);
         bytes[1500] = static_cast<char>(bytes[1500] ^ 1);
         c.Write("a.0004", bytes);
       },
       1,
       {}},
      {"a.0002 and a.0003 swapped",
       [](DamageCase& c) {
         // Both writes take the originals, so the second does not copy back what the first just
         // wrote.
         c.Write("a.0002", c.Data("a.0003"));
         c.Write("a.0003", c.Data("a.0002"));
       },
       0,
       {"a.0002 holds the data of a.0003", "a.0003 holds the data of a.0002"}},
      {"a.0003 and a.0004 swapped",
       [](DamageCase& c) {
         c.Write("a.0003", c.Data("a.0004"));
         c.Write("a.0004", c.Data("a.0003"));
       },
       0,
       {"a.0003 holds the data of a.0004", "a.0004 holds the data of a.0003"}},
      {"a.0003 deleted, a stray copy beside it",
       [](DamageCase& c) {
         c.Remove("a.0003");
         c.AddStray("a.0003.bak", c.Data("a.0003"));
       },
       0,
       {"a.0003.bak holds the data of a.0003"}},
      {"a.0002 deleted, a stray file holding half of it",
       [](DamageCase& c) {
         c.Remove("a.0002");
         // 5,500 bytes hold slices 0 to 4 whole and half of slice 5, so five are found and five
         // are not.
         c.AddStray("a.0002.part", c.Data("a.0002").substr(0, 5500));
       },
       5,
       {"a.0002.part holds 5 of the 10 slices of a.0002"}},
      {"a.0004 deleted, 2 MiB of other bytes ending in its last slice",
       [](DamageCase& c) {
         c.Remove("a.0004");
         // Only the last 345 bytes of a.0004 are kept, so its slices 0 and 1 are the two not
         // found.
         c.AddStray("junk", RandomBytes(2 << 20, 5) + c.Data("a.0004").substr(2000));
       },
       2,
       {"junk holds 1 of the 3 slices of a.0004"}},
  };
  for (const Damage& damage : cases) {
    for (int threads : {1, 3}) {
      // A fresh folder for each thread count keeps damage from piling up; one thread and three
      // must give the same answer.
      DamageCase set;
      damage.make(set);
      const Par2SliceScan scan = set.Scan(threads);
      EXPECT_EQ(scan.SlicesNotFound(), damage.not_found) << damage.what;
      EXPECT_EQ(set.Held(scan), damage.held) << damage.what;
    }
  }
}

TEST(Par2SliceScanTest, SaysWhereEachSliceLiesAndWhichFileCannotBeRead) {
  DamageCase set;
  set.Write("a.0001", Insert(set.Data("a.0001"), 4500, 8));
  set.Remove("a.0003");
  set.AddStray("a.0004.copy", set.Data("a.0004"));
  set.AddStray("a.0004.end", "xx" + set.Data("a.0004").substr(2000));
  // Here the short slice neither ends the file nor follows another slice, so it goes unfound, as
  // the last check below expects.
  set.AddStray("a.0004.more", set.Data("a.0004").substr(2000) + "yy");
  const Par2SliceScan scan = set.Scan();
  EXPECT_EQ(scan.places[0][3], (Par2SlicePlace{0, 3000}));
  EXPECT_FALSE(scan.places[0][4]);
  // Slices behind the 8 bytes inserted at 4500 move from 5000 to 5008 and from 9000 to 9008.
  EXPECT_EQ(scan.places[0][5], (Par2SlicePlace{0, 5008}));
  EXPECT_EQ(scan.places[0][9], (Par2SlicePlace{0, 9008}));
  // Found in both: the place its own file puts it wins over the copy.
  EXPECT_EQ(scan.places[3][2], (Par2SlicePlace{3, 2000}));
  // Slice 4 of a.0001, split by the insertion, and all ten slices of the removed a.0003.
  EXPECT_EQ(scan.SlicesNotFound(), 1 + 10);
  EXPECT_NE(scan.scanned[2].error.find(set.Path("a.0003")), std::string::npos) << scan.scanned[2].error;
  EXPECT_TRUE(scan.scanned[4].error.empty());
  EXPECT_EQ(scan.scanned[4].matches.size(), 3u);
  // How each last, shorter slice was found.
  EXPECT_EQ(scan.scanned[4].matches.back().by, Par2FoundBy::kAfterPrevious);
  ASSERT_EQ(scan.scanned[5].matches.size(), 1u);
  EXPECT_EQ(scan.scanned[5].matches[0].by, Par2FoundBy::kFileEnd);
  EXPECT_EQ(scan.scanned[5].matches[0].offset, 2);
  EXPECT_TRUE(scan.scanned[6].matches.empty());
}

TEST(Par2SliceScanTest, ReadsEachFileOnceAndStopsWhenCancelled) {
  DamageCase set;
  std::vector<Par2ScanFile> files;
  Par2Set described;
  described.slice_size = 1000;
  int64_t total = 0;
  for (const char* name : {"a.0001", "a.0002", "a.0003", "a.0004"}) {
    described.files.push_back(DescribedFile(name, set.Data(name), 1000));
    files.push_back({set.Path(name), described.files.size() - 1});
    total += static_cast<int64_t>(set.Data(name).size());
  }
  int64_t read = 0;
  Par2ScanHooks hooks;
  // The hook is given the bytes read since its last call, not a running total, so they are summed.
  // A sum equal to the files' lengths shows that finding the short last slices costs no second
  // read.
  hooks.progress = [&](int64_t bytes) { read += bytes; };
  ASSERT_TRUE(ScanForPar2Slices(described, files, hooks));
  EXPECT_EQ(read, total);

  hooks.cancelled = [&] { return read > 0; };
  // Must be reset before the scan: the count left from the first run would cancel at once and also
  // fail the check that less than everything was read.
  read = 0;
  EXPECT_FALSE(ScanForPar2Slices(described, files, hooks));
  EXPECT_LT(read, total);
}

}  // namespace
}  // namespace partiva
