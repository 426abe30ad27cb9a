#include "support/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using Names = std::vector<std::string>;

TEST(ReplacementFile, TakesTheNameOnlyWhenCommitted) {
  testkit::TempDir dir;
  const std::string path = dir.File("f");
  testkit::WriteFile(path, "earlier");
  {
    ReplacementFile file = ReplacementFile::Create(path);
    file.File().Write("new", 3);
    EXPECT_EQ(testkit::ReadFile(path), "earlier");
    EXPECT_EQ(testkit::FileNames(dir.Path()).size(), 2u);
  }  // dropped without Commit
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{"f"});
  EXPECT_EQ(testkit::ReadFile(path), "earlier");

  ReplacementFile file = ReplacementFile::Create(path);
  file.File().Write("new", 3);
  file.Commit();
  EXPECT_EQ(file.CurrentPath(), path);
  EXPECT_EQ(testkit::ReadFile(path), "new");
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{"f"});
}

// What a killed run left is removed; what a live run holds, and files of
// other kinds, are not.
TEST(ReplacementFile, StaleTemporariesAreRemoved) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File(".a.AbC123.partiva-tmp"), "left by a killed run");
  testkit::WriteFile(dir.File("b.partiva-tmp"), "no temporary: not hidden");
  testkit::WriteFile(dir.File(".b.partiva-tmp.0001"), "no temporary: other ending");
  ReplacementFile live = ReplacementFile::Create(dir.File("c"));
  const std::string live_name = live.CurrentPath().substr(dir.Path().size() + 1);

  RemoveStaleTemporaries(dir.Path());
  Names expected = {".b.partiva-tmp.0001", live_name, "b.partiva-tmp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testkit::FileNames(dir.Path()), expected);
  EXPECT_TRUE(IsReplacementTemporary(live_name));
}

}  // namespace
}  // namespace partiva
