// What a run does with the work that an interrupted run of the same source
// and output folder kept for a resume.
#pragma once

namespace partiva {

enum class KeptWork {
  kAsk,      // none may be there: a run that finds one refuses and names both choices
  kResume,   // go on from what it proved
  kDiscard,  // remove it and start over
};

}  // namespace partiva
