/*
 * Puts a typed next step into one sentence, escaping control characters in the command and folder
 * it quotes.
 */
#include "run/next_step.h"

#include "run/progress_text.h"
#include "support/shown_text.h"

namespace partiva {

std::string NextStepText(const NextStep& step, char decimal_separator) {
  switch (step.kind) {
    case NextStep::Kind::kNone:
      return "";
    case NextStep::Kind::kRepair:
      return "Repair can rebuild them.";
    case NextStep::Kind::kCommand:
      return "Repair with: " + EscapeControlCharacters(step.command);
    case NextStep::Kind::kFreeSpace:
      if (step.bytes <= 0) return "Free space on " + EscapeControlCharacters(step.folder) + ".";
      return "Free " + ByteAmountText(step.bytes, decimal_separator) + " on " + EscapeControlCharacters(step.folder) +
             ".";
  }
  // Reached only when kind holds a value outside the enumerators; without it the function would
  // end with no string returned.
  return "";
}

}  // namespace partiva
