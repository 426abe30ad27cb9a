/*
 * Resolves sets of pieces from folders prepared on disk and checks three results: the paths a join
 * would take, the findings about single pieces, and the reason, if there is one, why the join must
 * not start. Where a manifest or SFV file can be used, it decides which pieces belong; without
 * one, the numbers and sizes of the files have to make sense by themselves. ResolvePieceSet starts
 * from a folder and a stem, ResolveChosenPiece from the path of one piece. Further tests cover the
 * summaries of missing pieces, the name rule, the join order, the comparison of the two lists and
 * the escaping of names in messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "set/piece_set.h"
#include "set/sfv_file.h"
#include "split/split_manifest.h"
#include "support/crc32.h"
#include "support/shown_text.h"
#include "testkit/split_folder.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::TempDir;
using Names = std::vector<std::string>;

using testkit::SplitFolder;

struct SetCase {
  const char* what;
  // Run on a fresh SplitFolder before the set is resolved; it adds lists and damages or adds
  // pieces.
  std::function<void(const SplitFolder&)> arrange;
  Names joined;         // the pieces a join takes, in order
  Names findings;       // their texts, in order
  std::string problem;  // part of the reason a join must not start; empty: it may
};

// Findings and the problem are separate results. Extra pieces are reported, yet the join may
// start. A list that cannot be used stops the join without a finding for any piece, and the paths
// are then the pieces present in the folder. A missing piece appears in both and drops out of the
// paths.
TEST(PieceSetTest, TheListDecidesTheSet) {
  const Names all = {"doc.bin.0001", "doc.bin.0002", "doc.bin.0003"};
  // clang-format off
  const SetCase cases[] = {
      {"a moved set with its manifest", [](auto& f) { f.Manifest(); }, all, {}, ""},
      {"manifest written on Windows",
       [](auto& f) { f.Manifest({"C:\\Data\\doc.bin.0001", "C:\\Data\\doc.bin.0002", "C:\\Data\\doc.bin.0003"}); },
       all, {}, ""},
      {"manifest and SFV", [](auto& f) { f.Manifest(), f.Sfv(); }, all, {}, ""},
      {"a listed piece missing",
       [](auto& f) { f.Manifest(), std::filesystem::remove(f.Path("doc.bin.0002")); },
       {"doc.bin.0001", "doc.bin.0003"}, {"doc.bin.0002: missing"}, "doc.bin.0002: missing"},
      {"a piece short, another long",
       [](auto& f) {
         // The list expects 1000 bytes for the first piece and 500 for the last, so 1 byte is
         // short and 501 is long. Both are findings, but the problem is only checked for the
         // first.
         f.Manifest();
         testkit::WriteFile(f.Path("doc.bin.0001"), "x");
         testkit::WriteFile(f.Path("doc.bin.0003"), std::string(501, 'x'));
       },
       all,
       {"doc.bin.0001: short, 1 bytes where 1000 are listed", "doc.bin.0003: long, 501 bytes where 500 are listed"},
       "doc.bin.0001: short"},
      {"a folder in a listed piece's place",
       [](auto& f) {
         f.Manifest();
         // The file has to go first, since a folder cannot be made under a name that a file still
         // holds. The path stays in the set; the finding is what stops the join.
         std::filesystem::remove(f.Path("doc.bin.0002"));
         std::filesystem::create_directory(f.Path("doc.bin.0002"));
       },
       all, {"doc.bin.0002: not a file (a folder, pipe or device has that name)"}, "doc.bin.0002: not a file"},
      {"pieces left by an earlier, longer split",
       [](auto& f) {
         f.Manifest();
         // The numbers 4 and 5 follow on from 3, so numbering alone would take both files as
         // pieces; only the list tells that they are left over.
         testkit::WriteFile(f.Path("doc.bin.0004"), "old");
         testkit::WriteFile(f.Path("doc.bin.5"), "old");
       },
       all, {"doc.bin.0004: extra, not listed in doc.bin.info", "doc.bin.5: extra, not listed in doc.bin.info"}, ""},
      {"the SFV alone lists the set",
       [](auto& f) { f.Sfv(), testkit::WriteFile(f.Path("doc.bin.0004"), "old"); }, all,
       {"doc.bin.0004: extra, not listed in doc.bin.sfv"}, ""},
      {"a manifest of another set", [](auto& f) { f.Manifest({"a.0001", "a.0002", "a.0003"}); }, all, {},
       "lists 'a.0001', which is no piece of 'doc.bin'"},
      {"listed paths that climb out of the folder",
       [](auto& f) { f.Manifest({"../../etc/passwd", "doc.bin.0002", "doc.bin.0003"}); }, all, {},
       "lists '../../etc/passwd', which is no piece"},
      {"manifest and SFV of different sets",
       [](auto& f) { f.Manifest(), f.Sfv({"doc.bin.0001", "doc.bin.0002"}); }, all, {}, "list different pieces"},
      {"a binary manifest",
       [](auto& f) { testkit::WriteFile(f.Path("doc.bin.info"), std::string("\x7F" "ELF\0\0", 6)); }, all, {},
       "is not a text file"},
      {"a folder in the manifest's place",
       [](auto& f) { std::filesystem::create_directory(f.Path("doc.bin.info")); }, all, {}, "cannot open"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SplitFolder folder;
    c.arrange(folder);
    PieceSet set = ResolvePieceSet(folder.dir.Path(), "doc.bin");
    Names joined;
    // Paths() gives full paths, while the table holds bare names.
    for (const auto& name : c.joined) joined.push_back(folder.Path(name));
    EXPECT_EQ(set.Paths(), joined) << c.what;
    Names findings;
    for (const auto& finding : set.findings) findings.push_back(finding.text);
    EXPECT_EQ(findings, c.findings) << c.what;
    // An empty optional means that the join may start.
    std::optional<std::string> problem = set.JoinProblem();
    if (c.problem.empty()) {
      // The streamed text is evaluated only when the check fails, which is when problem holds a
      // value; the dereference is therefore never made on an empty optional.
      EXPECT_FALSE(problem) << c.what << ": " << *problem;
    } else {
      ASSERT_TRUE(problem) << c.what;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << c.what << ": " << *problem;
    }
  }
}

// A run may begin at 0 or 1 and must then go up by one. Starting at 2 is reported as a gap before
// the first piece, and a wide gap is given as a range: 2 followed by 2023 lacks 3 to 2022. Two
// spellings of one number, such as n.1 and n.0001, are refused because their order in the join
// would be arbitrary.
TEST(PieceSetTest, WithoutAListTheNumbersMustRunOn) {
  const struct {
    Names files;
    std::string problem;  // empty: the set may be joined
  } cases[] = {
      {{"n.0001", "n.0002", "n.0003"}, ""},
      {{"n.000", "n.001", "n.002"}, ""},
      {{"n.0001", "n.0002", "n.0004"}, "no piece numbered 3 (between n.0002 and n.0004)"},
      {{"n.0001", "n.0002", "n.2023"}, "no pieces numbered 3 to 2022 (between n.0002 and n.2023)"},
      {{"n.0002", "n.0003"}, "no piece numbered 1 (before n.0002)"},
      {{"n.1", "n.0001", "n.2"}, "n.0001 and n.1 carry the same number"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& name : c.files) testkit::WriteFile(dir.File(name), "x");
    // The first name of each case serves as the chosen piece, so every list of files needs at
    // least one entry.
    std::optional<std::string> problem = ResolveChosenPiece(dir.File(c.files.front())).JoinProblem();
    if (c.problem.empty()) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem) << c.files.back();
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      // Each refusal must also tell the user that no output was made.
      EXPECT_NE(problem->find("Nothing was joined."), std::string::npos) << *problem;
    }
  }
}

// Without a list, pieces before the last must have one size: a set that
// mixes the pieces of two splits (the earlier one's left beyond the new
// one's count) is refused, not joined into a file that never existed.
TEST(PieceSetTest, WithoutAListPiecesBeforeTheLastHaveOneSize) {
  const struct {
    std::vector<int> sizes;
    std::string problem;  // empty: the set may be joined
  } cases[] = {
      {{6, 6, 6, 2}, ""},
      {{6, 6, 6, 6}, ""},
      {{6, 2}, ""},
      {{6, 6, 1, 1, 1},
       "n.0003 is 1 bytes where the pieces before it are 6 bytes: these are not the pieces of one split"},
      {{6, 1, 1}, "n.0002 is 1 bytes where the piece before it is 6 bytes"},
      {{6, 6, 7, 1}, "n.0003 is 7 bytes where the pieces before it are 6 bytes"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // Only one digit is appended to the fixed zeros, so a case can have at most nine pieces if
      // the names are to keep four digits.
      testkit::WriteFile(dir.File("n.000" + std::to_string(i + 1)), std::string(static_cast<size_t>(c.sizes[i]), 'x'));
    }
    // Only the last piece may differ, and only by being smaller in these cases: 6, 6, 6, 2 passes,
    // while in 6, 6, 1, 1, 1 the third is the first piece that breaks the rule and is the one
    // named.
    std::optional<std::string> problem = ResolveChosenPiece(dir.File("n.0001")).JoinProblem();
    if (c.problem.empty()) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem) << c.problem;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
  // With the pieces' own sizes in bytes grouped as a person reads them.
  TempDir dir;
  // Sparse files have the full length without that much data being written, which keeps sizes of
  // several million bytes cheap.
  testkit::MakeSparseFile(dir.File("a.0001"), 6291456);
  testkit::MakeSparseFile(dir.File("a.0002"), 6291456);
  testkit::MakeSparseFile(dir.File("a.0003"), 1048576);
  testkit::MakeSparseFile(dir.File("a.0004"), 1048576);
  // The last piece is chosen here, yet the message names a.0003: the sizes are compared from the
  // start of the set, not from the chosen piece.
  std::optional<std::string> problem = ResolveChosenPiece(dir.File("a.0004")).JoinProblem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("a.0003 is 1,048,576 bytes where the pieces before it are 6,291,456 bytes: these are not "
                          "the pieces of one split"),
            std::string::npos)
      << *problem;
}

// A long list of missing pieces is one summary, not a line for each.
TEST(PieceSetTest, MissingPiecesAreSummarisedInRuns) {
  SplitFolder folder;
  folder.Manifest();
  std::filesystem::remove(folder.Path("doc.bin.0001"));
  std::filesystem::remove(folder.Path("doc.bin.0002"));
  PieceSet set = ResolvePieceSet(folder.dir.Path(), "doc.bin");
  // Two neighbouring pieces become one run, written as its first and last name.
  EXPECT_EQ(set.MissingText(), "doc.bin.0001 to doc.bin.0002 missing");
  std::vector<std::string> names;
  std::vector<bool> flags;
  for (int n = 1; n <= 9999; ++n) {
    // Adding 10000 and dropping the leading 1 pads to four digits: 7 becomes 10007 and then 0007.
    names.push_back("a." + std::to_string(10000 + n).substr(1));
    // Flags the odd numbers up to 99 and everything from 101 on. That makes 50 runs of one piece
    // and a single run of 9899, together 9949 pieces.
    flags.push_back(n % 2 == 1 || n > 100);
  }
  // Fewer flags than names are allowed: the names beyond the third have no flag and join no run.
  EXPECT_EQ(RunsText(RunsOf(names, {true, true, true})), "a.0001 to a.0003");
  const std::vector<PieceRun> runs = RunsOf(names, flags);
  EXPECT_EQ(PiecesIn(runs), 9999u - 50u);
  // The limit counts runs, but the remainder counts pieces: two runs of one piece each are shown,
  // and 9949 - 2 = 9947 are left.
  EXPECT_EQ(RunsText(runs, 2), "a.0001, a.0003, and 9947 more");
  // Three lines are shown before the summary, so 9949 - 3 = 9946 pieces remain for the last one.
  const std::vector<std::string> lines = MissingLines(runs, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"a.0001: missing", "a.0003: missing", "a.0005: missing",
                                             "and 9946 more pieces missing"}));
  EXPECT_EQ(MissingLines(RunsOf(names, std::vector<bool>(9999, true))),
            std::vector<std::string>{"a.0001 to a.9999 missing"});
}

// The stem is everything before the last dot, and what follows must pass the number test. That is
// why a.bak.0001 belongs to a.bak and not to a, and why a.-1 is no piece.
TEST(PieceSetTest, NameRule) {
  EXPECT_EQ(PieceSetStem("a.bak.0001"), "a.bak");
  EXPECT_EQ(PieceSetStem("doc.bin.info"), std::nullopt);
  EXPECT_EQ(PieceSetStem("nodot"), std::nullopt);
  EXPECT_TRUE(IsPieceOf("a.0001", "a"));
  EXPECT_FALSE(IsPieceOf("a.bak.0001", "a"));
  EXPECT_FALSE(IsPieceOf("a.", "a"));
  EXPECT_FALSE(IsPieceOf("a.-1", "a"));
  EXPECT_FALSE(IsPieceOf("ab.0001", "a"));
}

// Twelve pieces whose numbers are not zero-padded, as other tools name them:
// a list in name order ("a.1", "a.10", "a.11", "a.12", "a.2", ...) must not
// decide the order of the join.
TEST(PieceSetTest, TheOrderIsThePiecesNumbersWhateverTheListsOrder) {
  TempDir dir;
  // 1170 bytes, which gives eleven pieces of 100 bytes and a last one of 70, so the rule of equal
  // sizes before the last piece holds.
  const std::string data = testkit::RandomBytes(12 * 100 - 30, 3);
  Names by_number;
  for (int n = 1; n <= 12; ++n) {
    by_number.push_back("a." + std::to_string(n));
    // substr stops at the end of the data, so the twelfth piece gets the 70 bytes that remain from
    // offset 1100.
    testkit::WriteFile(dir.File(by_number.back()), data.substr((n - 1) * 100, 100));
  }
  Names by_name = by_number;
  // Sorting as text puts a.10, a.11 and a.12 between a.1 and a.2, an order that would scramble the
  // joined file.
  std::sort(by_name.begin(), by_name.end());
  Names reversed(by_number.rbegin(), by_number.rend());
  auto sfv = [&](const Names& order) {
    std::string text = "; Generated by cksfv v1.3.15\n";
    for (const std::string& name : order) {
      const std::string bytes = testkit::ReadFile(dir.File(name));
      // The CRCs are computed from the pieces on disk, so each line is true and only the order of
      // the lines is unusual.
      text += name + " " + CrcToHex(FinishCrc(UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart))) + "\n";
    }
    return text;
  };
  auto manifest = [&](const Names& order) {
    // The size and the piece size are real, as the number and lengths of the pieces are held
    // against them; the two CRC figures are plain zeros, since this test is about order.
    return ManifestText({"a", static_cast<int64_t>(data.size()), 100, 0, 0, order});
  };
  const struct {
    const char* what;
    std::string info, sfv;  // empty: not there
  } cases[] = {
      {"an SFV in name order", "", sfv(by_name)},
      {"an SFV in reverse order", "", sfv(reversed)},
      {"a manifest in name order", manifest(by_name), ""},
      {"a manifest in reverse order and an SFV in name order", manifest(reversed), sfv(by_name)},
  };
  Names paths;
  for (const std::string& name : by_number) paths.push_back(dir.File(name));
  for (const auto& c : cases) {
    // Clears the lists of the case before, which would otherwise still be read. Removing a file
    // that is not there is no error, so the first pass needs no special treatment.
    std::filesystem::remove(dir.File("a.info"));
    std::filesystem::remove(dir.File("a.sfv"));
    if (!c.info.empty()) testkit::WriteFile(dir.File("a.info"), c.info);
    if (!c.sfv.empty()) testkit::WriteFile(dir.File("a.sfv"), c.sfv);
    PieceSet set = ResolveChosenPiece(dir.File("a.2"));
    EXPECT_EQ(set.Paths(), paths) << c.what;
    EXPECT_FALSE(set.JoinProblem()) << c.what << ": " << *set.JoinProblem();
    // front() is evaluated only when the check fails, and then there is at least one finding.
    EXPECT_TRUE(set.findings.empty()) << c.what << ": " << set.findings.front().text;
  }
}

TEST(PieceSetTest, AListThatGivesTwoPiecesOneNumberStopsTheJoin) {
  SplitFolder folder;
  // This name has the same number as doc.bin.0002, which the folder already holds. Both are
  // listed, so neither can be set aside as extra and the join has no way to order them.
  testkit::WriteFile(folder.Path("doc.bin.2"), "x");
  folder.Sfv({"doc.bin.0001", "doc.bin.2", "doc.bin.0002"});
  std::optional<std::string> problem = ResolvePieceSet(folder.dir.Path(), "doc.bin").JoinProblem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("doc.bin.0002 and doc.bin.2 carry the same number"), std::string::npos) << *problem;
}

// Whether the SFV's CRCs make the manifest's Source CRC32: known without
// reading a piece, and what a join needs to know which list it may trust.
TEST(PieceSetTest, BothListsAreComparedWithoutReadingThePieces) {
  SplitFolder folder;
  folder.Manifest();
  PieceSet manifest_only = ResolvePieceSet(folder.dir.Path(), "doc.bin");
  // With one list there is nothing to compare, so no agreement is claimed and no CRC is trusted.
  EXPECT_FALSE(manifest_only.lists_agree);
  EXPECT_FALSE(manifest_only.TrustedCrc(manifest_only.pieces[0]));
  folder.Sfv();
  PieceSet agreeing = ResolvePieceSet(folder.dir.Path(), "doc.bin");
  EXPECT_EQ(agreeing.lists_agree, true);
  // Once the lists agree, the trusted CRC of a piece is the one listed for it.
  EXPECT_EQ(agreeing.TrustedCrc(agreeing.pieces[1]), agreeing.pieces[1].listed_crc);
  std::vector<SfvEntry> entries = ReadSfv(folder.Path("doc.bin.sfv"));
  // One flipped bit in the second entry is enough to make the combined CRC differ from the
  // manifest's, while the pieces themselves stay as they were.
  entries[1].crc ^= 1;
  testkit::WriteFile(folder.Path("doc.bin.sfv"), SfvText(entries));
  PieceSet disagreeing = ResolvePieceSet(folder.dir.Path(), "doc.bin");
  EXPECT_EQ(disagreeing.lists_agree, false);
  // The first piece's entry was not touched, but the comparison covers the set as a whole and
  // cannot tell which entry is wrong, so trust is withdrawn from every piece.
  EXPECT_FALSE(disagreeing.TrustedCrc(disagreeing.pieces[0]));
  EXPECT_FALSE(disagreeing.JoinProblem());  // which one is wrong, only the pieces can tell
}

TEST(PieceSetTest, NamesFromAFolderOrAListAreShownEscaped) {
  SplitFolder folder;
  // The third name holds the control bytes 0x1B and 0x07, which a terminal would act on if they
  // were printed raw. It is also no piece of doc.bin, which is what brings it into the message.
  folder.Manifest({"doc.bin.0001", "doc.bin.0002", "\x1b]0;x\x07.0003"});
  std::optional<std::string> problem = ResolvePieceSet(folder.dir.Path(), "doc.bin").JoinProblem();
  ASSERT_TRUE(problem);
  // The doubled backslashes stand for single ones: the message must contain the visible characters
  // \x1B and \x07 in place of the bytes.
  EXPECT_NE(problem->find("lists '\\x1B]0;x\\x07.0003'"), std::string::npos) << *problem;
  EXPECT_FALSE(HasControlCharacters(*problem));
}

}  // namespace
}  // namespace partiva
