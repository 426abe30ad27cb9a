/*
 * Words the stopping point of a cancelled run from its outcome's phase and byte counts.
 */
#include "run/run_outcome.h"

#include <cctype>

#include "run/progress_text.h"

namespace partiva {

std::string WhereItStoppedText(const RunOutcome& outcome, char decimal_separator) {
  if (!outcome.Cancelled()) return "";
  std::string phase(PhaseName(outcome.phase));
  // tolower takes an int that must fit an unsigned char, so a plain char is cast first.
  if (!phase.empty()) phase[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(phase[0])));
  std::string text = "Cancelled while " + phase;
  if (outcome.phase_total > 0) {
    text += ", at " + ByteAmountText(outcome.phase_done, decimal_separator) + " of " +
            ByteAmountText(outcome.phase_total, decimal_separator);
  }
  return text;
}

}  // namespace partiva
