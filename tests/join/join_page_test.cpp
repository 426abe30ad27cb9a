#include <gtest/gtest.h>

#include <filesystem>

#include "join/join_page.h"
#include "par2/par2_maker.h"
#include "split/split_manifest.h"
#include "split/split_run.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::TempDir;

TEST(JoinPageTest, SizeLabel) {
  struct Case {
    int64_t total;
    char separator;
    const char* label;
  };
  const Case cases[] = {
      {0, '.', "0 Bytes"},
      {-5, '.', "0 Bytes"},
      {5, '.', "  5.0 Bytes"},
      {1024, '.', "1024.0 Bytes"},  // the thresholds are strict
      {1025, '.', "  1.0 KB"},
      {1 << 20, '.', "1024.0 KB"},
      {(1 << 20) + 1, '.', "  1.0 MB"},
      {int64_t{1} << 30, '.', "1024.0 MB"},
      {(int64_t{1} << 30) + 1, '.', "  1.0 GB"},
      {int64_t{3} << 40, '.', "3072.0 GB"},  // no unit above GB
      {1536, ',', "  1,5 KB"},
      {5, ',', "  5,0 Bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinSizeLabel(c.total, c.separator), c.label) << c.total;
}

TEST(JoinPageTest, CountLabel) {
  EXPECT_EQ(JoinCountLabel(0, 2), "Not a split file!");
  EXPECT_EQ(JoinCountLabel(1, 2), "Only 1 file found!");
  EXPECT_EQ(JoinCountLabel(2, 2), "2");
  EXPECT_EQ(JoinCountLabel(9999, 2), "9999");
  EXPECT_EQ(JoinCountLabel(0, 1), "Not a split file!");
  EXPECT_EQ(JoinCountLabel(1, 1), "1");  // a set whose list names one piece
}

// A list that names exactly one piece makes a set of it, which Join takes;
// a single file that nothing usable lists, or one piece of a longer list, is
// no set to join.
TEST(JoinPageTest, OnePieceIsASetWhenItsListNamesIt) {
  const std::string bytes = "0123456789";
  const std::string sfv = "one.bin.0001 A684C7C6\r\n";  // the CRC-32 of bytes
  const struct {
    const char* what;
    std::string info;  // "" for none
    std::string sfv;   // "" for none
    const char* count;
    bool join;
  } cases[] = {
      {"manifest", ManifestText({"one.bin", 10, 1 << 20, 0xA684C7C6, 0xA684C7C6, {"one.bin.0001"}}), "", "1", true},
      {"SFV", "", sfv, "1", true},
      {"manifest and SFV", ManifestText({"one.bin", 10, 1 << 20, 0xA684C7C6, 0xA684C7C6, {"one.bin.0001"}}), sfv, "1",
       true},
      {"no list", "", "", "Only 1 file found!", false},
      {"an unusable manifest", "not a manifest", "", "Only 1 file found!", false},
      {"a list of two pieces", "", sfv + "one.bin.0002 A684C7C6\r\n", "Only 1 file found!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testkit::WriteFile(dir.File("one.bin.0001"), bytes);
    if (!c.info.empty()) testkit::WriteFile(dir.File("one.bin.info"), c.info);
    if (!c.sfv.empty()) testkit::WriteFile(dir.File("one.bin.sfv"), c.sfv);
    JoinPageView view = ComputeJoinPage(dir.File("one.bin.0001"), dir.Path() + "/", '.');
    EXPECT_EQ(view.files, std::vector<std::string>{dir.File("one.bin.0001")});
    EXPECT_EQ(view.count_label, c.count);
    EXPECT_EQ(view.join_enabled, c.join);
    EXPECT_FALSE(ComputeJoinPage(dir.File("one.bin.0001"), dir.File("missing/"), '.').join_enabled);
  }
}

TEST(JoinPageTest, TargetFromText) {
  EXPECT_EQ(JoinTargetFromText(""), "");  // no folder: Join is disabled
  EXPECT_EQ(JoinTargetFromText("/out"), "/out/");
  EXPECT_EQ(JoinTargetFromText("/out/"), "/out/");
  EXPECT_EQ(JoinTargetFromText("/"), "/");
  EXPECT_EQ(JoinTargetFromText(" "), " /");  // no trimming
}

TEST(JoinPageTest, RefreshShowsTheSetAndEnablesJoin) {
  TempDir dir;
  testkit::MakeSparseFile(dir.File("big.iso.0001"), int64_t{1} << 30);
  testkit::MakeSparseFile(dir.File("big.iso.0002"), int64_t{1} << 29);
  testkit::WriteFile(dir.File("big.iso.info"), "manifest");
  const std::string out = dir.Path() + "/";

  JoinPageView view = ComputeJoinPage(dir.File("big.iso.0002"), out, '.');
  EXPECT_EQ(view.files, (std::vector<std::string>{dir.File("big.iso.0001"), dir.File("big.iso.0002")}));
  EXPECT_EQ(view.total, int64_t{3} << 29);
  EXPECT_EQ(view.size_label, "  1.5 GB (big.iso)");
  EXPECT_EQ(view.count_label, "2");
  EXPECT_TRUE(view.join_enabled);

  EXPECT_FALSE(ComputeJoinPage(dir.File("big.iso.0002"), dir.File("missing/"), '.').join_enabled);
  EXPECT_FALSE(ComputeJoinPage(dir.File("big.iso.0002"), "", '.').join_enabled);
  EXPECT_EQ(ComputeJoinPage(dir.File("big.iso.0002"), "", '.').disabled_reason, "the output folder does not exist");
  EXPECT_EQ(view.disabled_reason, "");
  EXPECT_FALSE(ComputeJoinPage(dir.File("big.iso.0002"), dir.File("big.iso.info/"), '.').join_enabled);

  std::filesystem::remove(dir.File("big.iso.0002"));
  JoinPageView one = ComputeJoinPage(dir.File("big.iso.0001"), out, ',');
  EXPECT_EQ(one.size_label, "1024,0 MB (big.iso)");
  EXPECT_EQ(one.count_label, "Only 1 file found!");
  EXPECT_FALSE(one.join_enabled);  // even with a valid output folder

  JoinPageView none = ComputeJoinPage(dir.File("big.iso"), out, '.');
  EXPECT_TRUE(none.files.empty());
  EXPECT_EQ(none.size_label, "0 Bytes");
  EXPECT_EQ(none.count_label, "Not a split file!");
  EXPECT_FALSE(none.join_enabled);
}

// A list larger than any set can have is refused unread: the page, which
// reads it after every keystroke, shows the pieces found and the reason.
// With a piece missing, the pieces found fall short of the original: the
// page shows the size the manifest gives, and the file the join makes.
TEST(JoinPageTest, TheOriginalSizeIsTheManifestsWithAPieceMissing) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("data.bin"), testkit::RandomBytes(300 * 1024));
  SplitSettings settings{dir.File("data.bin"), dir.Path() + "/set/", 100 * 1024, 100 * 1024};
  std::filesystem::create_directory(dir.File("set"));
  testkit::RecordingHost host;
  CancelFlag cancelled{false};
  ASSERT_TRUE(SplitFile(settings, host, cancelled).Succeeded());
  std::filesystem::remove(dir.File("set/data.bin.0002"));
  const JoinPageView view = ComputeJoinPage(dir.File("set/data.bin.0001"), dir.Path(), '.');
  EXPECT_EQ(view.total, 200 * 1024);  // the pieces found
  EXPECT_EQ(view.size_label, "300.0 KB (data.bin)");
  EXPECT_EQ(view.output_name, "data.bin");
}

TEST(JoinPageTest, AListTooLargeForAnySetIsRefusedUnread) {
  TempDir dir;
  testkit::WriteFile(dir.File("a.0001"), "one");
  testkit::WriteFile(dir.File("a.0002"), "two");
  testkit::MakeSparseFile(dir.File("a.sfv"), int64_t{1} << 40);
  JoinPageView view = ComputeJoinPage(dir.File("a.0001"), dir.Path(), '.');
  EXPECT_EQ(view.count_label, "2");
  EXPECT_NE(view.set.listing_error.find("'" + dir.File("a.sfv") + "' is too long"), std::string::npos)
      << view.set.listing_error;
  ASSERT_TRUE(view.set.JoinProblem());
}

// A set of two pieces that lost one can still be joined from its recovery pieces.
TEST(JoinPageTest, OnePieceWithRecoveryPiecesThatRebuildTheRestEnablesJoin) {
  testkit::RecoverySplit split(3 << 20, 2 << 20, 1);
  split.Remove(split.Piece(2));
  JoinPageView view = ComputeJoinPage(split.SetPath(split.Piece(1)), split.OutFolder() + "/", '.');
  EXPECT_EQ(view.count_label, "Only 1 file found!");
  EXPECT_TRUE(view.join_enabled);
  split.Remove(split.Recovery(1));
  EXPECT_FALSE(ComputeJoinPage(split.SetPath(split.Piece(1)), split.OutFolder() + "/", '.').join_enabled);
}

// The set's state before the run, from names, sizes and lists: which pieces
// are missing or of the wrong size, and how many recovery pieces lie beside.
TEST(JoinPageTest, SaysWhichPiecesAreMissingAndHowManyRecoveryPiecesLieBeside) {
  testkit::RecoverySplit split(11 * (1 << 20) + 5, 1 << 20, 2);
  const std::string out = split.OutFolder() + "/";
  EXPECT_EQ(ComputeJoinPage(split.SetPath(split.Piece(1)), out, '.').state_line, "2 recovery pieces beside the set");
  split.Remove(split.Piece(7));
  EXPECT_EQ(ComputeJoinPage(split.SetPath(split.Piece(1)), out, '.').state_line,
            "orig.bin.0007 missing; 2 recovery pieces beside the set");
  // PAR2 files are told by their names: nothing in them is read here.
  testkit::WriteFile(split.SetPath("orig.bin.par2"), "not read");
  testkit::WriteFile(split.SetPath("orig.bin.vol00+01.par2"), "not read");
  EXPECT_EQ(ComputeJoinPage(split.SetPath(split.Piece(1)), out, '.').state_line,
            "orig.bin.0007 missing; 2 recovery pieces beside the set; PAR2 files beside the set");
  split.Remove("orig.bin.par2");
  split.Remove("orig.bin.vol00+01.par2");
  split.Remove(split.Recovery(1));
  split.Remove(split.Recovery(2));
  split.Remove(split.Piece(8));
  testkit::WriteFile(split.SetPath(split.Piece(2)), "short");
  EXPECT_EQ(ComputeJoinPage(split.SetPath(split.Piece(1)), out, '.').state_line,
            "orig.bin.0007 to orig.bin.0008 missing; orig.bin.0002 of the wrong size");
  // Without a list the numbers and sizes alone tell.
  split.Remove("orig.bin.info");
  split.Remove("orig.bin.sfv");
  testkit::WriteFile(split.SetPath(split.Piece(2)), std::string(1 << 20, 'x'));
  EXPECT_EQ(ComputeJoinPage(split.SetPath(split.Piece(1)), out, '.').state_line,
            "orig.bin.0007 to orig.bin.0008 missing");
}

// Without a manifest or SFV, the PAR2 index lists the set: only the pieces
// it describes count, one of them is a set, and the page says where the list
// comes from.
TEST(JoinPageTest, Par2FilesListASetThatNothingElseLists) {
  struct Case {
    std::vector<std::string> described;
    std::string count;
  };
  const Case cases[] = {{{"H.bin.001", "H.bin.002"}, "2"}, {{"H.bin.001"}, "1"}};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<Par2Input> inputs;
    for (const std::string& name : c.described) {
      testkit::WriteFile(dir.File(name), testkit::RandomBytes(5000, 1));
      inputs.push_back({name, dir.File(name)});
    }
    testkit::WriteFile(dir.File("H.bin.003"), "a numbered file the PAR2 files do not describe");
    WorkFolder work = WorkFolder::Create(dir.Path(), "H.bin");
    Par2Made made = MakePar2Files({dir.Path() + "/", "H.bin", inputs, 1024, 2, "test"}, work);
    for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);

    const JoinPageView view = ComputeJoinPage(dir.File("H.bin.001"), dir.Path() + "/", '.');
    EXPECT_EQ(view.count_label, c.count);
    EXPECT_TRUE(view.join_enabled);
    EXPECT_EQ(view.state_line, "PAR2 files list the set");
    EXPECT_EQ(view.set.par2_path, dir.File("H.bin.par2"));
  }
}

}  // namespace
}  // namespace partiva
