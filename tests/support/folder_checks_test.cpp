// The checks of an output folder before a run writes to it: does it take new
// files, and does its file system hold pieces of the size asked for.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statfs.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "split/folder_piece_limit.h"
#include "support/folder_exists.h"
#include "support/folder_writable.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

// Only an existing directory counts, and a trailing slash makes no difference.
TEST(SettingsTest, FolderExists) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("file"), "x");
  EXPECT_TRUE(FolderExists(dir.Path()));
  EXPECT_TRUE(FolderExists(dir.Path() + "/"));
  EXPECT_TRUE(FolderExists("/"));
  EXPECT_FALSE(FolderExists(dir.File("file")));
  EXPECT_FALSE(FolderExists(dir.File("missing")));
  EXPECT_FALSE(FolderExists(""));
}

// No value means no problem. The folder must be empty again afterwards, as finding out involves
// making a file in it.
TEST(FolderTakesNewFilesTest, AWritableFolderTakesThemAndKeepsNoProbe) {
  testkit::TempDir dir;
  EXPECT_EQ(FolderTakesNewFiles(dir.Path()), std::nullopt);
  EXPECT_EQ(FolderTakesNewFiles(dir.Path() + "/"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(FolderTakesNewFilesTest, SaysWhyAFolderTakesNone) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("plain"), "x");
  // A path that leads through a plain file gets the system's own reason, which differs from that
  // of a name that is simply missing.
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("missing"), "output folder '" + dir.File("missing") + "' does not exist"},
      {dir.File("plain"), "output folder '" + dir.File("plain") + "' is not a folder"},
      {dir.File("plain/below"), "output folder '" + dir.File("plain/below") + "': Not a directory"},
      // Root passes every permission test there; only making a file shows it.
      {"/proc/self", "output folder '/proc/self' takes no new files: "},
  };
  for (const auto& [folder, message] : cases) {
    std::optional<std::string> problem = FolderTakesNewFiles(folder);
    ASSERT_TRUE(problem) << folder;
    // Only the start is compared, because the message for /proc/self goes on with a system reason
    // that the test leaves open.
    EXPECT_TRUE(problem->starts_with(message)) << *problem;
  }
}

// A folder seen through a read-only bind mount, where the system allows one.
TEST(FolderTakesNewFilesTest, AReadOnlyMountTakesNone) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  std::filesystem::create_directory(dir.File("view"));
  const std::string view = dir.File("view");
  // Mounting needs privileges that an ordinary user or a container often lacks, so a refusal skips
  // the test instead of failing it.
  if (::mount(dir.File("real").c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mounts here";
  }
  // Declared after dir and so destroyed before it: the view is unmounted before the temporary
  // folder goes, also when the ASSERT below returns early.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{view};
  // Linux ignores the read-only flag when a bind mount is first made, so it takes a second call.
  // The flag holds for this view alone, which is why the real folder still takes files below.
  ASSERT_EQ(::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(FolderTakesNewFiles(view), "output folder '" + view + "' takes no new files: Read-only file system");
  EXPECT_EQ(FolderTakesNewFiles(dir.File("real")), std::nullopt);
}

TEST(PieceSizeLimitTest, FatHoldsFilesBelowFourGibibytes) {
  constexpr int64_t kExfatSuperMagic = 0x2011BAB0;
  constexpr int64_t kExt4SuperMagic = 0xEF53;
  const int64_t four_gib = int64_t{1} << 32;
  // The limit falls between 4294967295 bytes, which fit on FAT, and 4294967296, which do not. The
  // largest size here, 2147483647 * 1024 = 2199023254528 bytes, is refused on FAT but passes on
  // ext4; it needs the 64-bit factor, as an int product would overflow.
  const struct {
    int64_t fs_type;
    int64_t piece_size;
    bool fits;
  } cases[] = {
      {kMsdosSuperMagic, four_gib - 1, true},  // the FAT32 stick's largest file
      {kMsdosSuperMagic, 2147483640, true},
      {kMsdosSuperMagic, four_gib, false},
      {kMsdosSuperMagic, int64_t{2147483647} * 1024, false},
      {kExfatSuperMagic, four_gib, true},
      {kExt4SuperMagic, int64_t{2147483647} * 1024, true},
  };
  for (const auto& c : cases) {
    std::optional<std::string> problem = PieceSizeProblemForFileSystem("/stick", c.fs_type, c.piece_size);
    EXPECT_EQ(!problem, c.fits) << c.fs_type << " " << c.piece_size;
  }
  EXPECT_EQ(PieceSizeProblemForFileSystem("/stick", kMsdosSuperMagic, four_gib),
            "output folder '/stick' is on a FAT file system, whose files hold at most 4294967295 bytes (4 GiB - 1): "
            "a piece of 4294967296 bytes does not fit");
}

TEST(PieceSizeLimitTest, AFolderOnTheTestsFileSystem) {
  testkit::TempDir dir;
  struct statfs info {};
  ASSERT_EQ(::statfs(dir.Path().c_str(), &info), 0);
  // A piece of 1 TiB is far above the FAT limit, so a problem is expected exactly when the
  // temporary folder lies on FAT. Asking statfs keeps the test valid on either kind of system.
  EXPECT_EQ(PieceSizeProblemForFolder(dir.Path(), int64_t{1} << 40).has_value(), info.f_type == kMsdosSuperMagic);
  // A missing folder is no problem of piece size; FolderTakesNewFiles is the check that reports
  // it.
  EXPECT_EQ(PieceSizeProblemForFolder(dir.File("missing"), int64_t{1} << 40), std::nullopt);
}

}  // namespace
}  // namespace partiva
