// The Read Me page finds readme.txt beside the program, or where the install
// rules put it: share/partiva beside bin.
#include <gtest/gtest.h>

#include "readme_location.h"

namespace {

TEST(ReadMeLocationTest, TheProgramsFolderThenTheInstalledDataFolder) {
  EXPECT_EQ(ReadMeFolders("/usr/bin"), QStringList({"/usr/bin", "/usr/share/partiva"}));
  EXPECT_EQ(ReadMeFolders("/opt/partiva/bin"), QStringList({"/opt/partiva/bin", "/opt/partiva/share/partiva"}));
}

}  // namespace
