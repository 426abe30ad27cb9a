/*
 * Holds the preset table, which the page's lookups walk from the top, stopping at the first match.
 */
#include "split/split_presets.h"

namespace partiva {

const std::array<SplitSizePreset, 9> SplitSizePresets = {{
    {"2 GB", 2147483640},
    {"1 GB", 1073741824},
    {"640 MB", 671088640},
    {"100 MB", 104857600},
    {"10 MB", 10485760},
    {"1 MB", 1048576},
    {"100 KB", 102400},
    {"10 KB", 10240},
    {"1 KB", 1024},
}};

}  // namespace partiva
