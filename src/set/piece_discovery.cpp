/*
 * Tests whether an extension can number a piece, and turns a chosen piece's path into the paths of
 * its set.
 */
#include "set/piece_discovery.h"

#include "set/piece_set.h"
#include "support/text_to_int.h"

namespace partiva {

bool PassesNumberTest(std::string_view extension) {
  std::optional<int32_t> value = TextToInt(extension);
  return value && *value != -1;
}

std::vector<std::string> FindJoinFiles(const std::string& join_source) {
  if (join_source.empty()) return {};
  return ResolveChosenPiece(join_source).Paths();
}

}  // namespace partiva
