// The progress line partiva-cli draws on a terminal.
#pragma once

#include <string>

namespace partiva::cli {

// "[#####...............]  25%", then two spaces and amount_text (bytes done
// of the total, speed, time left) when there is one; cut to columns - 1
// characters when columns is positive, so the line never wraps and "\r"
// always returns to its start.
std::string ProgressLine(int position, const std::string& amount_text, int columns);

}  // namespace partiva::cli
