// The names of a set's PAR2 files as par2 clients name them: NAME.par2 with
// no recovery slices, and volumes NAME.vol<first>+<count>.par2 holding 1, 2,
// 4, 8, ... recovery slices (the last one the rest), the first exponent
// padded to the digits of the slice count and the count to the digits of
// the largest volume.
#pragma once

#include <string>
#include <vector>

namespace partiva {

struct Par2Volume {
  std::string name;
  int first_exponent = 0;
  int count = 0;
};

std::string Par2IndexName(const std::string& stem);
std::vector<Par2Volume> Par2Volumes(const std::string& stem, int recovery_slices);

// Whether name is stem's index or one of its volumes by that pattern.
bool IsPar2FileOf(const std::string& name, const std::string& stem);

}  // namespace partiva
