// Which files hold a set's PAR2 packets. Every volume carries the main and
// file description packets, so a set whose index NAME.par2 is gone is still
// read from its volumes; and par2 clients accept volumes of any name that
// carry the set's id, so those in the set's folder are read too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "par2/md5.h"

namespace partiva {

// Whether NAME.par2 of stem is in folder ("" or ending in a separator).
bool HasPar2Index(const std::string& folder, const std::string& stem);

// The PAR2 files of stem in folder ("" or ending in a separator): NAME.par2
// first when it is there, its volumes, then the other PAR2 files there of
// the same set id; nothing when stem has neither an index nor a volume.
std::vector<std::string> Par2FilesOf(const std::string& folder, const std::string& stem);

// The set id of the packet a PAR2 file begins with, unproven: enough to
// choose which files to read, since the reader proves every packet.
std::optional<Md5Digest> Par2LeadingSetId(const std::string& path);

}  // namespace partiva
