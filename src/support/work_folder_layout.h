// What a run's work folder holds and how its parts are named. The marker file
// makes the folder recognisably Partiva's: its first line says whose it is,
// then come the run's process id, what kind of run it is and the names of the
// sets the run writes.
// Its lock, held for the run's whole life, tells a live run's folder from one
// that a killed run left behind. Beside the marker are only the run's
// temporaries, ".<final name>.<number>.partiva-tmp".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

// The start of a work folder's name, before the random part.
inline constexpr std::string_view kWorkFolderPrefix = ".partiva-work.";
// The marker's name inside the work folder.
inline constexpr std::string_view kWorkMarkerName = "marker";
// No marker of ours is longer; a longer file is read only this far.
inline constexpr size_t kWorkMarkerMaxBytes = 8192;

// Whether a name is that of a work folder (by its name alone).
bool IsWorkFolderName(std::string_view name);

// The name of the number-th temporary of a run, for a file that will take
// the name final_name (of which it keeps the first 200 bytes, so that the
// name stays within the 255 bytes a name may have).
std::string WorkTemporaryName(std::string_view final_name, unsigned long number);
// The number a temporary's name was made with (see WorkTemporaryName); 0
// for any other name.
unsigned long WorkTemporaryNumber(std::string_view name);
// Whether a name inside a work folder is that of a temporary.
bool IsWorkTemporaryName(std::string_view name);
// Whether a temporary's name is one that a run writing set_name gives its
// files: the set's own name, or that name with an extension after a dot (a
// piece, a listing, a recovery piece), as far as the name keeps them.
bool IsTemporaryOfSet(std::string_view name, std::string_view set_name);

// What a marker says of the run that wrote it.
struct WorkMarker {
  long pid = 0;
  std::string run;  // "split", "join", "repair"; empty from a marker without it
  std::vector<std::string> set_names;
};

// The marker's text for the run with process id pid, of the kind run
// (may be empty), writing set_names.
std::string WorkMarkerText(const std::vector<std::string>& set_names, long pid, std::string_view run = {});

// What a marker's text says; nothing when the text is not a marker that this
// program wrote.
std::optional<WorkMarker> ParseWorkMarker(std::string_view text);
// A name as the work folder's files write it on a line of its own (a line
// break as "\n", a backslash as "\\"), and back; nothing for a text that
// no name was written as.
std::string EscapeWorkName(std::string_view name);
std::optional<std::string> UnescapeWorkName(std::string_view escaped);

// The set names of a marker's text, as ParseWorkMarker gives them.
std::optional<std::vector<std::string>> WorkMarkerSetNames(std::string_view text);

}  // namespace partiva
