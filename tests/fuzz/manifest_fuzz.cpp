// The manifest reader on any text: it refuses the text with a ListingError,
// or gives a manifest whose pieces' sizes add up to the original's.
#include "fuzz_target.h"
#include "set/listing_text.h"
#include "set/manifest_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto manifest = partiva::ParseManifest(partiva::fuzz::AsText(data, size), "fuzz.info");
    int64_t listed = 0;
    for (size_t i = 0; i < manifest.pieces.size(); ++i) listed += manifest.ExpectedPieceSize(i);
    FUZZ_CHECK(listed == manifest.original_size);
  } catch (const partiva::ListingError&) {
  }
  return 0;
}
