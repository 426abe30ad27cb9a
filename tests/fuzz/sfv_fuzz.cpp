// The SFV reader on any text: it refuses the text with a ListingError, or
// gives entries that the SFV writer writes back to a text that reads as the
// same entries.
#include "fuzz_target.h"
#include "set/listing_text.h"
#include "set/sfv_file.h"

namespace {

bool SameEntries(const std::vector<partiva::SfvEntry>& a, const std::vector<partiva::SfvEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].crc != b[i].crc) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<partiva::SfvEntry> entries;
  try {
    entries = partiva::ParseSfv(partiva::fuzz::AsText(data, size), "fuzz.sfv");
  } catch (const partiva::ListingError&) {
    return 0;
  }
  FUZZ_CHECK(SameEntries(partiva::ParseSfv(partiva::SfvText(entries), "written.sfv"), entries));
  return 0;
}
