// The error that ends a run, and the banner line that heads a run's log and
// the listings a split writes. Below the run frame, since the set's writers
// (manifest, SFV) use them too.
#pragma once

#include <stdexcept>
#include <string>

namespace partiva {

// An error that ends a run; its message becomes the run's error line.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first line of the run header and of the split manifest.
std::string BannerLine();

}  // namespace partiva
