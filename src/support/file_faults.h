// Test-only fault injection for the raw-file layer and buffer allocation: make
// the n-th open, create, read, write, length query, close, flush or rename of a
// file fail with a chosen errno, make a read or write move fewer bytes than
// asked, or run a test's action just before such a call (press Cancel, change
// a source, start a second run) so that races are reproduced without timing.
// Production code never sets a fault; with none set the checks cost one
// relaxed atomic load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace partiva {

enum class FileOp { Open, Create, Read, Write, Length, Sync, Close, Rename };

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

// Runs action just before the n-th call (from 1) of op whose path ends with
// path_suffix, on the thread that makes the call; the call itself then goes
// on as usual (or meets an injected fault). With sticky, before every later
// matching call too.
struct FileHook {
  FileOp op = FileOp::Read;
  int on_call = 1;
  std::string path_suffix;
  std::function<void()> action;
  bool sticky = false;
};
void InjectFileHook(FileHook hook);

// Requests for more than ceiling bytes fail; a negative ceiling lifts it.
void SetAllocationCeiling(int64_t ceiling);

// Removes every fault, every hook and the allocation ceiling.
void ClearFileFaults();

// Used by the raw-file layer: runs the hooks due before this call of op on
// path, then gives the fault for it, if any.
struct FaultHit {
  bool hit = false;
  int error = 0;
  int64_t keep_bytes = 0;
};
FaultHit CheckFileFault(FileOp op, const std::string& path);
int64_t AllocationCeiling();

// Whether a test has set any fault or hook.
bool FileFaultsArmed();

}  // namespace partiva
