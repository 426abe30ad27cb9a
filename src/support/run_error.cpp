#include "support/run_error.h"

namespace partiva {

std::string BannerLine() { return "Partiva " PARTIVA_VERSION " - file splitter and joiner. " PARTIVA_COPYRIGHT "."; }

}  // namespace partiva
