// The joined file's name comes from a list that may have come from anyone:
// it must never name one of the set's own files, leave the folder, or carry
// control characters to the file system and the terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "join/join_output_path.h"
#include "set/piece_set.h"
#include "split/split_manifest.h"
#include "support/shown_text.h"
#include "testkit/split_folder.h"

namespace partiva {
namespace {

using testkit::SplitFolder;

TEST(OutputNameProblemTest, RefusesTheSetsOwnFilesAndNamesThatAreNoNames) {
  SplitFolder folder;
  testkit::WriteFile(folder.Path("doc.bin.0004"), "left over");  // found, not listed
  folder.Manifest();
  folder.Sfv();
  const PieceSet set = ResolvePieceSet(folder.dir.Path(), "doc.bin");
  const struct {
    std::string name;
    std::string reason;  // part of the refusal; empty: the name may be written
  } cases[] = {
      {"doc.bin", ""},
      {"Movie 1.avi", ""},
      {"doc.bin.bak", ""},
      {"doc.bin.0001.old", ""},
      {"doc.bin.info", "the manifest of the set 'doc.bin'"},
      {"doc.bin.sfv", "the SFV file of the set 'doc.bin'"},
      {"doc.bin.0002", "a piece's name"},
      {"doc.bin.0004", "a piece's name"},  // found but not listed
      {"doc.bin.0099", "a piece's name"},  // not there, but a piece by the set's rules
      {"doc.bin.7", "a piece's name"},
      {"", "no file name"},
      {".", "no file name"},
      {"..", "no file name"},
      {"a/b", "holds no '/'"},
      {"\x1b]0;owned\x07\x1b[2J", "control character"},
      {"tab\tname", "control character"},
      {"line\nbreak", "control character"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> problem = OutputNameProblem(c.name, set);
    if (c.reason.empty()) {
      EXPECT_FALSE(problem) << c.name << ": " << *problem;
      continue;
    }
    ASSERT_TRUE(problem) << c.name;
    EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    EXPECT_NE(problem->find("'" + EscapeControlCharacters(c.name) + "'"), std::string::npos) << *problem;
    EXPECT_FALSE(HasControlCharacters(*problem)) << *problem;
  }
}

// What a hostile manifest's "Original File" gives is what the check sees.
TEST(OutputNameProblemTest, AManifestNamingTheSetsOwnFilesIsRefused) {
  for (const std::string original :
       {"/x/doc.bin.sfv", "doc.bin.info", "C:\\x\\doc.bin.0002", "/x/doc.bin.0004", "/x/\x1b[2Jdoc"}) {
    SplitFolder folder;
    folder.Sfv();
    std::vector<std::string> paths;
    for (const std::string& name : folder.names) paths.push_back("/x/" + name);
    testkit::WriteFile(folder.Path("doc.bin.info"), ManifestText({original, 2500, 1000, 0, 0, paths}));
    const PieceSet set = ResolvePieceSet(folder.dir.Path(), "doc.bin");
    const std::string name = JoinOutputName(set.Paths().front());
    EXPECT_TRUE(OutputNameProblem(name, set)) << original << " gives " << name;
  }
}

}  // namespace
}  // namespace partiva
