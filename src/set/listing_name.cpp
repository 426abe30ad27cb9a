/*
 * Tests a source name before pieces are named after it and returns the first problem as a sentence
 * for the user, or nothing when the name will do. One test looks at the characters of the name
 * alone, the other asks the target folder's file system how long a name may be.
 */
#include "set/listing_name.h"

#include <unistd.h>

#include "support/shown_text.h"

namespace partiva {
namespace {

// The longest ending a split adds to the source's name: ".0001" to
// ".9999" and ".info" have five bytes, ".sfv" four.
constexpr size_t kLongestEnding = 5;

std::string Shown(std::string_view name) { return "'" + EscapeControlCharacters(name) + "'"; }

}  // namespace

std::optional<std::string> ListingNameProblem(std::string_view name) {
  if (name.empty()) return "The source has no file name.";
  if (name.find('/') != std::string_view::npos) return "The source name " + Shown(name) + " holds a '/'.";
  if (HasControlCharacters(name)) {
    return "The source name " + Shown(name) +
           " holds a control character: the manifest and the SFV file cannot list its pieces, nor can a join name "
           "the joined file so. Rename the file.";
  }
  // Only a leading ';' matters; one further on is accepted.
  if (name.front() == ';') {
    return "The source name " + Shown(name) +
           " begins with ';', which starts a comment in an SFV file, so its pieces could not be listed. Rename the "
           "file.";
  }
  return std::nullopt;
}

std::optional<std::string> NameLengthProblem(const std::string& folder, std::string_view source_name) {
  // An empty folder stands for the current directory, which pathconf needs spelled out.
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit < 0) return std::nullopt;  // no limit, or none that can be asked for
  // Counted in bytes, not characters. With a limit of 255, a name of 250 bytes just fits and one
  // of 251 is refused.
  const size_t longest = source_name.size() + kLongestEnding;
  if (longest <= static_cast<size_t>(limit)) return std::nullopt;
  return "The source name " + Shown(source_name) + " has " + std::to_string(source_name.size()) +
         " bytes: its pieces' names (" + Shown(std::string(source_name) + ".0001") + ") would have " +
         std::to_string(longest) + ", more than the " + std::to_string(limit) + " the folder '" +
         EscapeControlCharacters(folder) + "' allows. Rename the file.";
}

}  // namespace partiva
