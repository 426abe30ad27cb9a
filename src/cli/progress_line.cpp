/*
 * Builds the progress line as one string, cutting it to the terminal's width last.
 */
#include "cli/progress_line.h"

#include <cstdio>

namespace partiva::cli {
namespace {

constexpr int kBarWidth = 20;

}  // namespace

std::string ProgressLine(int position, const std::string& amount_text, int columns) {
  // Rounds down, so 99 fills 19 cells and only 100 fills all 20. Needs a position from 0 to 100: a
  // negative count would become a huge size_t below.
  const int filled = position * kBarWidth / 100;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), '.') + "]";
  char percent[8];
  std::snprintf(percent, sizeof percent, " %3d%%", position);
  line += percent;
  if (!amount_text.empty()) line += "  " + amount_text;
  if (columns > 0 && line.size() >= static_cast<size_t>(columns)) line.resize(static_cast<size_t>(columns - 1));
  return line;
}

}  // namespace partiva::cli
