#include "cli/commands.h"

namespace partiva::cli {

int RunSplitCommand(const std::vector<std::string>&) { return UsageError("split: not available yet"); }

}  // namespace partiva::cli
