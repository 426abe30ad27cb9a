#include "cli/commands.h"

namespace partiva::cli {

int RunJoinCommand(const std::vector<std::string>&) { return UsageError("join: not available yet"); }

}  // namespace partiva::cli
