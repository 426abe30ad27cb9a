// Test-only fault injection for the raw-file layer and buffer allocation: make
// the n-th open, create, read, write, length query, close or flush of a folder's file system fail with a chosen
// errno, or make a read or write move fewer bytes than asked. Production code
// never sets a fault; with none set the checks cost one relaxed atomic load.
#pragma once

#include <cstdint>
#include <string>

namespace partiva {

enum class FileOp { Open, Create, Read, Write, Length, Sync, Close };

struct FileFault {
  FileOp op = FileOp::Read;
  // Acts on the n-th call (from 1) of op whose path ends with path_suffix.
  int on_call = 1;
  std::string path_suffix;
  // The errno the call fails with; 0 means it does not fail but moves at most
  // keep_bytes bytes (a short read or write).
  int error = 5;  // EIO
  int64_t keep_bytes = 0;
  // Keep acting on every later matching call too.
  bool sticky = false;
};

void InjectFileFault(const FileFault& fault);

// Requests for more than ceiling bytes fail; a negative ceiling lifts it.
void SetAllocationCeiling(int64_t ceiling);

// Removes every fault and the allocation ceiling.
void ClearFileFaults();

// Used by the raw-file layer: the fault for this call of op on path, if any.
struct FaultHit {
  bool hit = false;
  int error = 0;
  int64_t keep_bytes = 0;
};
FaultHit CheckFileFault(FileOp op, const std::string& path);
int64_t AllocationCeiling();

}  // namespace partiva
