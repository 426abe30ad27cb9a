/*
 * Builds at most two lines of text, damaged pieces before missing ones, with neighbouring piece
 * numbers drawn together into runs.
 */
#include "set/bad_pieces_text.h"

#include "set/piece_runs.h"
#include "support/shown_text.h"

namespace partiva {
namespace {

// Escapes names before they are grouped, so that a control character in one cannot upset the line
// it ends up in.
std::vector<std::string> Shown(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  for (const std::string& name : names) shown.push_back(EscapeControlCharacters(name));
  return shown;
}

}  // namespace

std::vector<std::string> BadPiecesLines(const std::vector<std::string>& damaged,
                                        const std::vector<std::string>& missing) {
  std::vector<std::string> lines;
  if (!damaged.empty()) lines.push_back(RunsText(RunsOfNumbered(Shown(damaged))) + " damaged");
  if (!missing.empty()) lines.push_back(RunsText(RunsOfNumbered(Shown(missing))) + " missing");
  return lines;
}

}  // namespace partiva
