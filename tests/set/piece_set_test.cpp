#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "set/piece_set.h"
#include "testkit/split_folder.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::TempDir;
using Names = std::vector<std::string>;

using testkit::SplitFolder;

struct SetCase {
  const char* what;
  std::function<void(const SplitFolder&)> arrange;
  Names joined;         // the pieces a join takes, in order
  Names findings;       // their texts, in order
  std::string problem;  // part of the reason a join must not start; empty: it may
};

TEST(PieceSet, TheListDecidesTheSet) {
  const Names all = {"doc.bin.0001", "doc.bin.0002", "doc.bin.0003"};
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
         f.Manifest();
         testkit::WriteFile(f.Path("doc.bin.0001"), "x");
         testkit::WriteFile(f.Path("doc.bin.0003"), std::string(501, 'x'));
       },
       all,
       {"doc.bin.0001: short, 1 bytes where 1000 are listed", "doc.bin.0003: long, 501 bytes where 500 are listed"},
       "doc.bin.0001: short"},
      {"pieces left by an earlier, longer split",
       [](auto& f) {
         f.Manifest();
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
  for (const auto& c : cases) {
    SplitFolder folder;
    c.arrange(folder);
    PieceSet set = ResolvePieceSet(folder.dir.Path(), "doc.bin");
    Names joined;
    for (const auto& name : c.joined) joined.push_back(folder.Path(name));
    EXPECT_EQ(set.Paths(), joined) << c.what;
    Names findings;
    for (const auto& finding : set.findings) findings.push_back(finding.text);
    EXPECT_EQ(findings, c.findings) << c.what;
    std::optional<std::string> problem = set.JoinProblem();
    if (c.problem.empty()) {
      EXPECT_FALSE(problem) << c.what << ": " << *problem;
    } else {
      ASSERT_TRUE(problem) << c.what;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << c.what << ": " << *problem;
    }
  }
}

TEST(PieceSet, WithoutAListTheNumbersMustRunOn) {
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
    std::optional<std::string> problem = ResolveChosenPiece(dir.File(c.files.front())).JoinProblem();
    if (c.problem.empty()) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem) << c.files.back();
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      EXPECT_NE(problem->find("Nothing was joined."), std::string::npos) << *problem;
    }
  }
}

TEST(PieceSet, NameRule) {
  EXPECT_EQ(PieceSetStem("a.bak.0001"), "a.bak");
  EXPECT_EQ(PieceSetStem("doc.bin.info"), std::nullopt);
  EXPECT_EQ(PieceSetStem("nodot"), std::nullopt);
  EXPECT_TRUE(IsPieceOf("a.0001", "a"));
  EXPECT_FALSE(IsPieceOf("a.bak.0001", "a"));
  EXPECT_FALSE(IsPieceOf("a.", "a"));
  EXPECT_FALSE(IsPieceOf("a.-1", "a"));
  EXPECT_FALSE(IsPieceOf("ab.0001", "a"));
}

}  // namespace
}  // namespace partiva
