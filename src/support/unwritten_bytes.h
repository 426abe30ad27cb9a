// The bytes the system still holds in memory for the disks (Dirty and
// Writeback of /proc/meminfo): what a flush is waiting for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace partiva {

// Nothing where the system does not say.
std::optional<int64_t> BytesNotYetOnDisk();

// The same from the text of /proc/meminfo.
std::optional<int64_t> BytesNotYetOnDiskIn(std::string_view meminfo);

}  // namespace partiva
