#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/path_parts.h"
#include "support/replace_file.h"
#include "support/work_folder.h"
#include "support/work_folder_layout.h"
#include "support/work_folder_scan.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr uid_t kOtherUser = 65534;

// The names in folder that name work folders.
Names WorkFolderNames(const std::string& folder) {
  Names names = testkit::FileNames(folder);
  std::erase_if(names, [](const std::string& name) { return !IsWorkFolderName(name); });
  return names;
}

// The work folder that a run killed while it wrote a piece of the set
// set_name leaves in folder: a child process makes it and ends without any
// cleanup, which ends its lock as a kill would.
std::string LeftByKilledRun(const std::string& folder, const std::string& set_name) {
  const Names before = WorkFolderNames(folder);
  pid_t child = ::fork();
  if (child == 0) {
    try {
      WorkFolder work = WorkFolder::Create(folder, set_name);
      ReplacementFile piece = ReplacementFile::Create(folder + "/" + set_name + ".0001", work);
      piece.File().Write("half a piece", 12);
      ::_exit(0);
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the killed run did not start");
  Names after = WorkFolderNames(folder);
  for (const std::string& name : after) {
    if (std::find(before.begin(), before.end(), name) == before.end()) return folder + "/" + name;
  }
  throw std::runtime_error("the killed run left no work folder");
}

void ChangeOwner(const std::string& path) {
  if (::lchown(path.c_str(), kOtherUser, kOtherUser) != 0) throw std::runtime_error("cannot chown " + path);
}

TEST(WorkFolderTest, IsMadeInTheOutputFolderAndRemovedWhole) {
  testkit::TempDir dir;
  std::string path;
  {
    WorkFolder work = WorkFolder::Create(dir.Path(), "a.bin");
    path = work.Path();
    EXPECT_EQ(ExtractFileName(path).size(), kWorkFolderPrefix.size() + 6);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(testkit::FileNames(path), Names{"marker"});
    EXPECT_TRUE(testkit::ReadFile(path + "/marker").starts_with("Partiva work folder\n"));

    const std::string long_name(255, 'n');
    std::string temporary = work.TemporaryPath(long_name);
    EXPECT_LE(ExtractFileName(temporary).size(), 255u);
    EXPECT_NE(work.TemporaryPath(long_name), temporary);
    testkit::WriteFile(temporary, "left by the run");
  }
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{});
}

// A file that the run did not make stays, and so then does the folder.
TEST(WorkFolderTest, RemovesOnlyWhatItMade) {
  testkit::TempDir dir;
  WorkFolder work = WorkFolder::Create(dir.Path(), "a.bin");
  const std::string path = work.Path();
  testkit::WriteFile(path + "/notes", "put here by someone else");
  work.Remove();
  EXPECT_FALSE(work.Exists());
  EXPECT_EQ(testkit::FileNames(path), Names{"notes"});
  work.Remove();  // a second time does nothing
}

TEST(WorkFolderTest, FailureNamesTheFolderAndTheReason) {
  testkit::TempDir dir;
  try {
    WorkFolder::Create(dir.File("missing"), "a.bin");
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create a work folder in '" + dir.File("missing") + "': No such file or directory");
  }
  InjectFileFault({FileOp::Create, 1, ".partiva-work", ENOSPC});
  EXPECT_THROW(WorkFolder::Create(dir.Path(), "a.bin"), FileError);
  ClearFileFaults();
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{});
}

TEST(WorkFolderScanTest, RemovesWhatAKilledRunLeft) {
  testkit::TempDir dir;
  const std::string stale = LeftByKilledRun(dir.Path(), "a.bin");
  EXPECT_EQ(testkit::FileNames(stale).size(), 2u);  // the marker and the piece
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "a.bin"));
  RemoveStaleWorkFolders(dir.Path(), {});
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{});
}

// Files of the temporaries' old name form are a user's as far as anyone can
// tell; other users' folders, folders of other content and links are not
// this run's to remove either.
TEST(WorkFolderScanTest, LeavesWhatItDidNotMake) {
  testkit::TempDir dir, elsewhere;
  testkit::WriteFile(dir.File(".notes.partiva-tmp"), "a user's notes");
  testkit::WriteFile(dir.File(".kept.partiva-tmp"), "read only");
  fs::permissions(dir.File(".kept.partiva-tmp"), fs::perms::owner_read);
  testkit::WriteFile(dir.File(".partiva-work.file"), "a file named like a work folder");
  fs::create_directory(dir.File(".partiva-work.notes"));
  testkit::WriteFile(dir.File(".partiva-work.notes/marker"), "my own marker\n");
  const std::string others = LeftByKilledRun(dir.Path(), "o.bin");
  for (const auto& entry : fs::directory_iterator(others)) ChangeOwner(entry.path());
  ChangeOwner(others);
  const std::string linked = LeftByKilledRun(elsewhere.Path(), "l.bin");
  fs::create_directory_symlink(linked, dir.File(".partiva-work.link"));
  const std::string stale = LeftByKilledRun(dir.Path(), "a.bin");
  const Names linked_files = testkit::FileNames(linked);

  Names before = testkit::FileNames(dir.Path());
  RemoveStaleWorkFolders(dir.Path(), {});
  std::erase(before, ExtractFileName(stale));
  EXPECT_EQ(testkit::FileNames(dir.Path()), before);
  EXPECT_EQ(testkit::FileNames(others).size(), 2u);
  EXPECT_EQ(testkit::FileNames(dir.File(".partiva-work.notes")), Names{"marker"});
  EXPECT_EQ(testkit::FileNames(linked), linked_files);
}

// A stale work folder that holds anything a run does not make there is left
// whole: someone else has been at it. Where the folder is a dead run's of
// this user, the cleanup says so.
TEST(WorkFolderScanTest, LeavesAStaleFolderThatHoldsSomethingElse) {
  struct Case {
    const char* what;
    std::function<void(const std::string& stale, const std::string& source)> change;
    // The run reads the killed run's piece rather than the source.
    bool reads_the_piece = false;
    bool said = true;  // a line names the folder left
  };
  const Case cases[] = {
      {"a sub-folder", [](auto& stale, auto&) { fs::create_directory(stale + "/.a.bin.1.partiva-tmp"); }},
      {"a symbolic link",
       [](auto& stale, auto& source) { fs::create_symlink(source, stale + "/.a.bin.1.partiva-tmp"); }},
      {"a file of another name", [](auto& stale, auto&) { testkit::WriteFile(stale + "/notes.txt", "notes"); }},
      {"a user's file named like a temporary of another set",
       [](auto& stale, auto&) { testkit::WriteFile(stale + "/.my.1.partiva-tmp", "mine"); }},
      {"another user's file",
       [](auto& stale, auto&) {
         testkit::WriteFile(stale + "/.a.bin.1.partiva-tmp", "theirs");
         ChangeOwner(stale + "/.a.bin.1.partiva-tmp");
       }},
      {"another user's folder", [](auto& stale, auto&) { ChangeOwner(stale); }, false, false},
      {"another user's marker", [](auto& stale, auto&) { ChangeOwner(stale + "/marker"); }, false, false},
      {"a marker of other content", [](auto& stale, auto&) { testkit::WriteFile(stale + "/marker", "Partiva work\n"); },
       false, false},
      {"the run's input", [](auto&, auto&) {}, true},
      {"the run's input under another name",
       [](auto& stale, auto& source) { fs::create_hard_link(source, stale + "/.a.bin.1.partiva-tmp"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    const std::string source = dir.File("source.bin");
    testkit::WriteFile(source, "the user's data");
    const std::string stale = LeftByKilledRun(dir.Path(), "a.bin");
    c.change(stale, source);
    const Names held = testkit::FileNames(stale);
    const Names said =
        RemoveStaleWorkFolders(dir.Path(), {c.reads_the_piece ? stale + "/.a.bin.0001.1.partiva-tmp" : source});
    EXPECT_EQ(fs::exists(stale) ? testkit::FileNames(stale) : Names{}, held);
    ASSERT_EQ(said.size(), c.said ? 1u : 0u);
    if (c.said) {
      EXPECT_TRUE(said[0].starts_with("Left the work folder '" + stale + "' of a run of Partiva")) << said[0];
    }
    EXPECT_EQ(testkit::ReadFile(source), "the user's data");
  }
}

TEST(WorkFolderScanTest, LeavesALiveRunsFolderAndSeesItsSet) {
  testkit::TempDir dir;
  WorkFolder live = WorkFolder::Create(dir.Path(), "a.bin");
  ReplacementFile piece = ReplacementFile::Create(dir.File("a.bin.0001"), live);
  LeftByKilledRun(dir.Path(), "b.bin");

  RemoveStaleWorkFolders(dir.Path(), {});
  EXPECT_EQ(WorkFolderNames(dir.Path()), Names{ExtractFileName(live.Path())});
  EXPECT_EQ(testkit::FileNames(live.Path()).size(), 2u);
  EXPECT_TRUE(SetBeingWritten(dir.Path(), "a.bin"));
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "b.bin"));
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "a"));

  piece.Discard();
  live.Remove();
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "a.bin"));
  EXPECT_EQ(testkit::FileNames(dir.Path()), Names{});
}

// A dead run's temporaries are told from a user's files by the set names its
// marker gives: a temporary is named for the set or one of its files.
TEST(WorkFolderLayoutTest, TemporariesBelongToTheSetTheyAreNamedFor) {
  const std::string long_set(230, 's');
  struct Case {
    std::string name;
    std::string set;
    bool belongs;
  };
  const Case cases[] = {
      {WorkTemporaryName("a.bin", 1), "a.bin", true},
      {WorkTemporaryName("a.bin.0001", 12), "a.bin", true},
      {WorkTemporaryName("a.bin.rec02", 3), "a.bin", true},
      {WorkTemporaryName(long_set + ".0001", 2), long_set, true},
      {WorkTemporaryName(std::string(196, 'b') + ".info", 2), std::string(196, 'b'), true},
      {".my.1.partiva-tmp", "a.bin", false},
      {WorkTemporaryName("a.bin2.0001", 1), "a.bin", false},
      {WorkTemporaryName("a", 1), "a.bin", false},
      {".a.bin.x.partiva-tmp", "a.bin", false},
      {".a.bin.partiva-tmp", "a.bin", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTemporaryOfSet(c.name, c.set), c.belongs) << c.name << " of " << c.set;
}

// A file name may hold any byte but '/' and NUL: a line break in it must
// not let a marker name a set that the run does not write.
TEST(WorkFolderScanTest, SetNamesAreReadAsWritten) {
  testkit::TempDir dir;
  const std::string odd = "a\nset b\\n";
  WorkFolder live = WorkFolder::Create(dir.Path(), odd);
  EXPECT_TRUE(SetBeingWritten(dir.Path(), odd));
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "a"));
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "b\\n"));
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "b\n"));
  EXPECT_FALSE(SetBeingWritten(dir.Path(), "b"));
}

}  // namespace
}  // namespace partiva
