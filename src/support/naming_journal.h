// The journal of a run's naming step, kept in its work folder beside the
// marker. Before the first of the run's outputs takes its name, the journal
// lists every name the run will take, the file (by inode) that takes it, and
// the earlier file at that name that the run keeps aside in the work folder
// until the last name is taken; once every name is taken it says "done". A
// run killed in between leaves it behind, and the clean-up of its dead work
// folder (see naming_put_back.h) puts the kept files back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// The journal's name inside the work folder.
inline constexpr std::string_view kNamingJournalName = "journal";

struct NamingEntry {
  std::string name;    // the final name, in the work folder's parent
  uint64_t inode = 0;  // the run's file that takes it
  long kept = 0;       // the number of the kept earlier file; 0 when the name was free
};

struct NamingJournal {
  std::vector<NamingEntry> entries;
  bool done = false;  // every name was taken: the kept files are no longer needed
};

// The name under which the earlier file at final_name is kept aside:
// ".<final name>.<number>.partiva-kept", of which the final name keeps its
// first 200 bytes.
std::string KeptFileName(std::string_view final_name, long number);

// The journal's text, its entries in naming order.
std::string NamingJournalText(const std::vector<NamingEntry>& entries);
// The journal as its text gives it; nothing when the text is not a journal
// of this program or names anything but a plain file name.
std::optional<NamingJournal> ParseNamingJournal(std::string_view text);

// Writes the journal at path and forces it and its folder entry to the
// device. Throws FileError naming path.
void WriteNamingJournal(const std::string& path, const std::vector<NamingEntry>& entries);
// Adds "done" to the journal at path and forces it to the device. Throws
// FileError naming path.
void MarkNamingDone(const std::string& path);

}  // namespace partiva
