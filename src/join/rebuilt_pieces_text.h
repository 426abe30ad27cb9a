// What a join that rebuilt pieces says of them where the user looks first:
// "a.0007 rebuilt from the recovery pieces", a long list summarised in runs.
#pragma once

#include <string>
#include <vector>

namespace partiva {

// rebuilt: the pieces' names in the set's order (RunOutcome::rebuilt).
// Empty when no piece was rebuilt.
std::string RebuiltPiecesText(const std::vector<std::string>& rebuilt);

}  // namespace partiva
