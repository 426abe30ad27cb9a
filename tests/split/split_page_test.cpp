// The Split page's logic: the proposed piece size, the labels, the preset
// selection and when Split may be pressed.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>

#include "split/split_page.h"
#include "split/split_presets.h"
#include "split/split_run.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kGiB = kKiB * kKiB * kKiB;
constexpr int64_t kTiB = kGiB * kKiB;

TEST(SplitPresetsTest, NineRowsFromTwoGbDownToOneKb) {
  const std::pair<const char*, int64_t> expected[] = {
      {"2 GB", 2147483640}, {"1 GB", 1073741824}, {"640 MB", 671088640}, {"100 MB", 104857600}, {"10 MB", 10485760},
      {"1 MB", 1048576},    {"100 KB", 102400},   {"10 KB", 10240},      {"1 KB", 1024}};
  ASSERT_EQ(SplitSizePresets.size(), std::size(expected));
  for (size_t row = 0; row < SplitSizePresets.size(); ++row) {
    EXPECT_EQ(SplitSizePresets[row].label, expected[row].first);
    EXPECT_EQ(SplitSizePresets[row].bytes, expected[row].second);
    EXPECT_LT(SplitSizePresets[row].bytes, int64_t{1} << 31);  // as sets made earlier have them
  }
}

// A source is chosen: the page proposes a size and shows everything for it.
struct SourceCase {
  int64_t source_size;
  std::string size_label;
  int64_t split_size;
  std::string kb_text;
  int preset_index;
  std::string count_label;
  bool enabled;
};

TEST(SplitPageTest, ChoosingASourceProposesTheLargestSmallerPreset) {
  testkit::TempDir out;
  const SourceCase cases[] = {
      {1, "1 KB", 1024, "1", 8, "1", true},
      {1024, "1 KB", 1024, "1", 8, "1", true},  // no preset is strictly smaller
      {1025, "1.0 KB", 1024, "1", 8, "2", true},
      {1024 * 1024, "1024.0 KB", 102400, "100", 6, "11", true},
      {kGiB, "1024.0 MB", 671088640, "655360", 2, "2", true},
      {3 * kGiB, "3.0 GB", 2147483640, "2097151", 0, "2", true},
      {3 * kTiB, "  3.0 TB", 2147483640, "2097151", 0, "1537", true},
      {0, "0 KB", 0, "0", -1, "0", false},  // an empty file proposes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source_size);
    int64_t split_size = DefaultSplitSize(c.source_size);
    EXPECT_EQ(split_size, c.split_size);
    EXPECT_EQ(SplitKbText(split_size), c.kb_text);
    SplitPageView view = ComputeSplitPage(c.source_size, split_size, out.Path(), '.');
    EXPECT_EQ(view.size_label, c.size_label);
    EXPECT_EQ(view.preset_index, c.preset_index);
    EXPECT_EQ(view.count_label, c.count_label);
    EXPECT_EQ(view.split_enabled, c.enabled);
  }
}

TEST(SplitPageTest, SizeLabelUsesTheUsersDecimalSeparator) {
  EXPECT_EQ(SplitSizeLabel(1025, ','), "1,0 KB");
  EXPECT_EQ(SplitSizeLabel(3 * kTiB + kTiB / 2, ','), "  3,5 TB");
  EXPECT_EQ(SplitSizeLabel(kGiB + 1, ','), "1,0 GB");
}

// A custom size typed in KB.
struct CustomCase {
  const char* kb_text;
  int64_t split_size;
  int preset_index;
  std::string count_label;  // for a source of 3 GiB
  bool enabled;
};

TEST(SplitPageTest, CustomSizesAndTheirPresets) {
  testkit::TempDir out;
  const CustomCase cases[] = {
      {"2097151", 2147482624, -1, "2", true},  // the KB shown for "2 GB" is not "2 GB" itself
      {"640", 655360, -1, "4916", true},
      {"655360", 671088640, 2, "5", true},
      {"1", 1024, 8, "3145728 TOO MANY!", false},    // far too many pieces
      {"2097152", 2147483648, -1, "2", true},        // 2^31: pieces of 2 GiB and more are offered
      {"4194303", 4294966272, -1, "1", true},        // the largest whole KB a FAT32 file holds
      {"2147483647", kMaxPieceSize, -1, "1", true},  // the most the edit holds
      {"-5", -5120, -1, "0", false},
      {"", 0, -1, "0", false},
      {"12abc", 0, -1, "0", false},
      {"$10", 16384, -1, "196608 TOO MANY!", false},  // the lenient rule reads hexadecimal too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kb_text);
    int64_t split_size = CustomSplitSize(c.kb_text);
    EXPECT_EQ(split_size, c.split_size);
    SplitPageView view = ComputeSplitPage(3 * kGiB, split_size, out.Path(), '.');
    EXPECT_EQ(view.preset_index, c.preset_index);
    EXPECT_EQ(view.count_label, c.count_label);
    EXPECT_EQ(view.split_enabled, c.enabled);
  }
}

// The count shown is the number of pieces the run makes: the last piece holds
// the rest, so an exact multiple makes no empty piece after it.
TEST(SplitPageTest, CountIsThePiecesTheRunMakes) {
  testkit::TempDir out;
  constexpr int64_t kMiB = kKiB * kKiB;
  const std::tuple<int64_t, int64_t, std::string> cases[] = {
      {300 * kMiB, 100 * kMiB, "3"},  // an exact multiple
      {300 * kMiB + 1, 100 * kMiB, "4"},
      {300 * kMiB - 1, 100 * kMiB, "3"},
      {1, 1, "1"},
      {1, 1024, "1"},
      {0, 1024, "0"},  // an empty source makes no piece
      {kMaxPieceSize, kMaxPieceSize, "1"},
      {4 * kGiB, 2 * kGiB, "2"},
      {int64_t{1} << 62, kMaxPieceSize, "2097153"},
  };
  for (const auto& [source_size, split_size, count] : cases) {
    SCOPED_TRACE(std::to_string(source_size) + " in " + std::to_string(split_size));
    EXPECT_EQ(std::to_string(SplitPieceCount(source_size, split_size)), count);
    EXPECT_TRUE(ComputeSplitPage(source_size, split_size, out.Path(), '.').count_label.starts_with(count));
  }
}

TEST(SplitPageTest, TenThousandPiecesAreTooMany) {
  testkit::TempDir out;
  // Exactly 9999 pieces of 1 KiB: the most four digits number.
  SplitPageView fits = ComputeSplitPage(9999 * kKiB, kKiB, out.Path(), '.');
  EXPECT_EQ(fits.count_label, "9999");
  EXPECT_TRUE(fits.split_enabled);
  SplitPageView too_many = ComputeSplitPage(9999 * kKiB + 1, kKiB, out.Path(), '.');
  EXPECT_EQ(too_many.count_label, "10000 TOO MANY!");
  EXPECT_FALSE(too_many.split_enabled);
}

TEST(SplitPageTest, SplitNeedsAnExistingOutputFolderButNoSource) {
  testkit::TempDir out;
  testkit::WriteFile(out.File("plain"), "x");
  SplitPageView no_source = ComputeSplitPage(0, 10240, out.Path(), '.');
  EXPECT_EQ(no_source.size_label, "0 KB");
  EXPECT_EQ(no_source.count_label, "0");  // what the run makes of no bytes
  EXPECT_TRUE(no_source.split_enabled);

  for (const std::string& folder : {out.Path() + "/", std::string("/")}) {
    EXPECT_TRUE(ComputeSplitPage(5000, 1024, folder, '.').split_enabled) << folder;
  }
  for (const std::string& folder : {std::string(), out.File("missing"), out.File("plain")}) {
    SplitPageView view = ComputeSplitPage(5000, 1024, folder, '.');
    EXPECT_FALSE(view.split_enabled) << folder;
    EXPECT_EQ(view.count_label, "5") << folder;  // the other labels are still shown
  }
}

// A disabled Split says why beside the button; an enabled one says nothing.
TEST(SplitPageTest, ADisabledSplitSaysWhy) {
  testkit::TempDir out;
  struct Case {
    const char* typed_kb;  // the custom size as typed
    int64_t source_size;
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {
      {"100", 5000, out.Path(), ""},
      {"100", 5000, out.File("missing"), "the output folder does not exist"},
      {"100", 5000, "", "the output folder does not exist"},
      {"1,5", 5000, out.Path(), "a custom size is a whole number of KB from 1 to 2,147,483,647"},
      {"0", 5000, out.Path(), "a custom size is a whole number of KB from 1 to 2,147,483,647"},
      {"99999999999", 5000, out.Path(), "a custom size is a whole number of KB from 1 to 2,147,483,647"},
      {"1", 30721 * kKiB, out.Path(), "more than 9,999 pieces"},
      {"1", 30721 * kKiB, out.File("missing"), "more than 9,999 pieces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed_kb) + " KB into '" + c.folder + "'");
    const SplitPageView view = ComputeSplitPage(c.source_size, CustomSplitSize(c.typed_kb), c.folder, '.');
    EXPECT_EQ(view.disabled_reason, c.reason);
    EXPECT_EQ(view.split_enabled, c.reason.empty());
  }
  // The count's own warning stays beside the line.
  EXPECT_EQ(ComputeSplitPage(30721 * kKiB, kKiB, out.Path(), '.').count_label, "30721 TOO MANY!");
}

// Each code group of at most 255 - N data pieces gets N recovery pieces; a
// split that writes no data piece writes none.
TEST(SplitPageTest, RecoveryPiecesComeForEachGroupOfDataPieces) {
  struct Case {
    int64_t source_size;
    int64_t split_size;
    int32_t recovery_pieces;
    int64_t count;
  };
  const Case cases[] = {
      {10 * kKiB, kKiB, 2, 2},           // one group
      {10 * kKiB, kKiB, 0, 0},           // none asked for
      {1, kKiB, 99, 99},                 // a group of one data piece
      {2 * kKiB, kKiB, 1, 1},            // an exact multiple makes no empty piece
      {253 * kKiB, kKiB, 2, 2},          // 253 + 2 pieces fill one group
      {253 * kKiB + 1, kKiB, 2, 4},      // the 254th data piece opens a second group
      {9999 * kKiB, kKiB, 99, 65 * 99},  // groups of 156 data pieces
      {0, kKiB, 3, 0},                   // an empty source
      {10 * kKiB, 0, 3, 0},              // no piece size yet
      {10 * kKiB, -kKiB, 3, 0},          // a negative custom size
      {10 * kKiB, kMaxPieceSize + 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_size) + " in " + std::to_string(c.split_size) + " with " +
                 std::to_string(c.recovery_pieces));
    EXPECT_EQ(SplitRecoveryPieceCount(c.source_size, c.split_size, c.recovery_pieces), c.count);
  }
}

// What the Split page shows beside its PAR2 box is what the split writes:
// the recovery slices in the log's count and size.
TEST(SplitPageTest, Par2RecoveryBytesAreWhatTheSplitWrites) {
  EXPECT_EQ(SplitPar2RecoveryBytes(10 * kKiB, kKiB, 0), 0);                       // none asked for
  EXPECT_EQ(SplitPar2RecoveryBytes(0, kKiB, 10), 0);                              // an empty source
  EXPECT_EQ(SplitPar2RecoveryBytes(10 * kKiB, 0, 10), 0);                         // no piece size yet
  EXPECT_EQ(SplitPar2RecoveryBytes(10000 * kKiB, kKiB, 10), 0);                   // a count the split refuses
  EXPECT_GE(SplitPar2RecoveryBytes(2 * kTiB, kMaxPieceSize, 10), 2 * kTiB / 10);  // at least the share
  struct Case {
    int64_t source_size;
    int64_t split_size;
    int32_t percent;
  };
  const Case cases[] = {{3 * 1000 * 1000 + 7, 1000 * 1000, 10}, {5000, 1001, 100}, {1, 1024, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_size) + " in " + std::to_string(c.split_size) + " at " +
                 std::to_string(c.percent) + "%");
    testkit::TempDir dir;
    testkit::WriteFile(dir.File("a.bin"), testkit::RandomBytes(c.source_size, 7));
    SplitSettings settings;
    settings.source = dir.File("a.bin");
    settings.target = dir.Path();
    settings.split_size = c.split_size;
    settings.par2_percent = c.percent;
    testkit::RecordingHost host;
    CancelFlag cancelled{false};
    ASSERT_TRUE(SplitFile(settings, host, cancelled).Succeeded());
    int64_t slice_size = 0;
    int64_t slices = 0;
    for (const std::string& line : host.lines) {
      const std::string message = testkit::RecordingHost::Message(line);
      std::sscanf(message.c_str(), "Making PAR2 files: slices of %" SCNd64 " bytes, %" SCNd64, &slice_size, &slices);
    }
    ASSERT_GT(slices, 0);
    EXPECT_EQ(SplitPar2RecoveryBytes(c.source_size, c.split_size, c.percent), slice_size * slices);
  }
}

TEST(SplitPageTest, RecoveryCountLabelSaysNoneOrTheCount) {
  EXPECT_STREQ(RecoveryCountPattern(0), "none");
  EXPECT_STREQ(RecoveryCountPattern(1), "= %1 piece");
  EXPECT_STREQ(RecoveryCountPattern(2), "= %1 pieces");
  EXPECT_STREQ(RecoveryCountPattern(6435), "= %1 pieces");
}

}  // namespace
}  // namespace partiva
