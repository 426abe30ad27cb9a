// What the fuzz targets share: the entry point libFuzzer calls, a check
// that names the broken rule before it stops the fuzzer (an abort is what
// libFuzzer keeps an input for), and where targets that write files put them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace partiva::fuzz {

[[noreturn]] inline void FailCheck(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::abort();
}

// Targets that write thousands of files a second write them in memory where
// the machine has such a folder, unless TMPDIR says otherwise.
inline void PreferMemoryTempFolder() {
  struct stat shm {};
  if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode)) ::setenv("TMPDIR", "/dev/shm", 0);
}

inline std::string_view AsText(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace partiva::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : partiva::fuzz::FailCheck(#condition, __FILE__, __LINE__))
