// The window's settings: what the pages hold and what the next run reads.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "run/run_host.h"

struct TMainFormState {
  QString SplitSource;                    // the text of SplitSourceEdit
  int64_t SourceSize = 0;                 // size of SplitSource, 0 when it names no file
  int64_t SplitSize = 0;                  // the piece size in bytes
  QString SplitTarget;                    // the text of SplitTargetEdit
  int32_t MaxBufferSize = 0;              // the largest transfer buffer in bytes
  QString JoinSource;                     // the text of JoinSourceEdit
  QString JoinTarget;                     // the output folder of a join, ending in "/" once set
  std::vector<std::string> JoinFileList;  // the pieces of JoinSource in join order
  partiva::CancelFlag Cancelled{false};   // stop request of the run in progress
};
