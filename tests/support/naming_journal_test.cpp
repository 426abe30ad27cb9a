// The naming journal that a run killed while naming leaves for the next
// run's clean-up: read only as a whole journal of this program, whose names
// are plain names, so that the clean-up never puts a file anywhere else.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/naming_journal.h"

namespace partiva {
namespace {

TEST(NamingJournalTest, ReadsBackWhatWasWrittenAndNothingThatNamesAnotherPlace) {
  const std::vector<NamingEntry> entries = {
      {"b.tar.info", 12, 1}, {"b.tar.0004", 34, 0}, {"a name\nwith a break", 5, 3}};
  const std::string text = NamingJournalText(entries);
  std::optional<NamingJournal> read = ParseNamingJournal(text);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->entries.size(), 3u);
  EXPECT_EQ(read->entries[2].name, "a name\nwith a break");
  EXPECT_EQ(read->entries[0].inode, 12u);
  EXPECT_EQ(read->entries[0].kept, 1);
  EXPECT_FALSE(read->done);
  EXPECT_TRUE(ParseNamingJournal(text + "done\n")->done);
  // A line cut short by a crash is not there yet.
  EXPECT_EQ(ParseNamingJournal(text + "name 7 0 b.ta")->entries.size(), 3u);
  EXPECT_FALSE(ParseNamingJournal(text + "don")->done);

  struct Case {
    const char* what;
    std::string text;
  };
  const std::string start = "Partiva naming journal\n";
  for (const Case& c :
       {Case{"another program's file", "name 1 0 b.tar\n"}, Case{"a name with a folder", start + "name 1 1 ../b.tar\n"},
        Case{"the parent folder", start + "name 1 1 ..\n"}, Case{"an empty name", start + "name 1 0 \n"},
        Case{"no numbers", start + "name b.tar\n"}, Case{"a line of another kind", start + "rename 1 0 b.tar\n"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseNamingJournal(c.text));
  }
}

TEST(NamingJournalTest, KeptFilesKeepTheStartOfTheirName) {
  EXPECT_EQ(KeptFileName("b.tar.0001", 3), ".b.tar.0001.3.partiva-kept");
  EXPECT_EQ(KeptFileName(std::string(300, 'x'), 1), "." + std::string(200, 'x') + ".1.partiva-kept");
}

}  // namespace
}  // namespace partiva
