/*
 * Checks that a file is replaced as a whole or not at all. A ReplacementFile is written inside a
 * work folder that lies in the target's own folder, and Commit moves it to the final name; dropped
 * without Commit, it vanishes and the earlier contents stay. The work folder is either passed in,
 * serves several replacements and is removed by the caller, or is made for one replacement and
 * goes with it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/path_parts.h"
#include "support/replace_file.h"
#include "support/work_folder.h"
#include "support/work_folder_scan.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using Names = std::vector<std::string>;

TEST(ReplacementFileTest, TakesTheNameOnlyWhenCommitted) {
  testkit::TempDir dir;
  const std::string path = dir.File("f");
  testkit::WriteFile(path, "earlier");
  WorkFolder work = WorkFolder::Create(dir.Path(), "f");
  // Taken from the path, so the listing below does not depend on how the name is formed.
  const std::string work_name = ExtractFileName(work.Path());
  {
    ReplacementFile file = ReplacementFile::Create(path, work);
    file.File().Write("new", 3);
    EXPECT_EQ(FolderOfPath(file.CurrentPath()), work.Path() + "/");
    EXPECT_EQ(testkit::ReadFile(path), "earlier");
  }  // dropped without Commit
  EXPECT_EQ(testkit::FileNames(dir.Path()), (Names{work_name, "f"}));
  // The marker belongs to the work folder and stays; only the temporary is gone.
  EXPECT_EQ(testkit::FileNames(work.Path()), Names{"marker"});
  EXPECT_EQ(testkit::ReadFile(path), "earlier");

  // Both ways of flushing must look the same from outside, and the work folder must be usable
  // again after a commit.
  for (auto flush : {ReplacementFile::Flush::First, ReplacementFile::Flush::Later}) {
    ReplacementFile file = ReplacementFile::Create(path, work);
    file.File().Write("new", 3);
    file.Commit(flush);
    EXPECT_EQ(file.CurrentPath(), path);
    EXPECT_EQ(testkit::ReadFile(path), "new");
    EXPECT_EQ(testkit::FileNames(work.Path()), Names{"marker"});
  }
  work.Remove();
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{"f"});
}

// The rename must stay within one folder's file system.
TEST(ReplacementFileTest, RefusesAFinalPathOutsideTheWorkFoldersFolder) {
  testkit::TempDir dir, elsewhere;
  WorkFolder work = WorkFolder::Create(dir.Path(), "f");
  EXPECT_THROW(ReplacementFile::Create(elsewhere.File("f"), work), std::logic_error);
  // A path inside the work folder is refused too: the target must lie in the folder that holds the
  // work folder.
  EXPECT_THROW(ReplacementFile::Create(work.Path() + "/f", work), std::logic_error);
  // The refusal comes before a temporary is made, so nothing is left behind.
  EXPECT_EQ(testkit::FileNames(work.Path()), Names{"marker"});
  EXPECT_EQ(testkit::FileNames(elsewhere.Path()), Names{});
}

// Alone, it makes a work folder of its own, which goes with the temporary.
TEST(ReplacementFileTest, OnItsOwnTakesTheNameOnlyWhenCommitted) {
  testkit::TempDir dir;
  const std::string path = dir.File("f");
  testkit::WriteFile(path, "earlier");
  {
    ReplacementFile file = ReplacementFile::Create(path);
    file.File().Write("new", 3);
    EXPECT_EQ(testkit::ReadFile(path), "earlier");
    const std::string work = FolderOfPath(file.CurrentPath());
    // FolderOfPath keeps the trailing slash, which must be cut to go one level up: "/t/w/" becomes
    // "/t/w", whose folder is "/t/".
    EXPECT_EQ(FolderOfPath(work.substr(0, work.size() - 1)), dir.Path() + "/");
    // While the replacement is open, its own work folder marks the set f as being written.
    EXPECT_TRUE(SetBeingWritten(dir.Path(), "f"));
  }  // dropped without Commit
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{"f"});

  ReplacementFile file = ReplacementFile::Create(path);
  file.File().Write("new", 3);
  file.Commit();
  EXPECT_EQ(testkit::ReadFile(path), "new");
  // The object is still alive here, so it is Commit and not the destructor that removed the work
  // folder.
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{"f"});
}

// A name of the temporaries' old form may as well be a user's file: the
// cleanup leaves every one of them alone now.
TEST(ReplacementFileTest, OldFormTemporariesAreLeftAlone) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File(".a.AbC123.partiva-tmp"), "left by a killed run, or a user's");
  testkit::WriteFile(dir.File(".b.partiva-tmp.0001"), "no temporary: other ending");
  // Both entries are plain files, so a sweep for stale work folders must pass over them whatever
  // their names contain.
  RemoveStaleWorkFolders(dir.Path(), {});
  EXPECT_EQ(testkit::FileNames(dir.Path()), (Names{".a.AbC123.partiva-tmp", ".b.partiva-tmp.0001"}));
}

}  // namespace
}  // namespace partiva
