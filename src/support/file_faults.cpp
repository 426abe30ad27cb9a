/*
 * Holds one process-wide set of injected faults and hooks and matches file calls against it.
 * CheckFileFault returns at once while the atomic flag is clear; otherwise it runs the due hooks
 * first and then looks for a fault. Both lists and their call counts are guarded by one mutex. The
 * allocation ceiling is a separate atomic that needs neither the lock nor the flag.
 */
#include "support/file_faults.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace partiva {
namespace {

// calls runs parallel to faults, and hook_calls to hooks, by index, so each pair must grow and be
// cleared together under mutex.
struct FaultState {
  std::mutex mutex;
  std::vector<FileFault> faults;
  std::vector<int> calls;  // matching calls seen, one count per fault
  std::vector<FileHook> hooks;
  std::vector<int> hook_calls;
};

FaultState& State() {
  static FaultState state;
  return state;
}

std::atomic<bool> g_any_fault{false};
std::atomic<int64_t> g_allocation_ceiling{-1};

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void InjectFileFault(const FileFault& fault) {
  std::lock_guard lock(State().mutex);
  State().faults.push_back(fault);
  State().calls.push_back(0);
  g_any_fault = true;
}

void InjectFileHook(FileHook hook) {
  std::lock_guard lock(State().mutex);
  State().hooks.push_back(std::move(hook));
  State().hook_calls.push_back(0);
  g_any_fault = true;
}

void SetAllocationCeiling(int64_t ceiling) { g_allocation_ceiling = ceiling; }

int64_t AllocationCeiling() { return g_allocation_ceiling.load(std::memory_order_relaxed); }

void ClearFileFaults() {
  std::lock_guard lock(State().mutex);
  State().faults.clear();
  State().calls.clear();
  State().hooks.clear();
  State().hook_calls.clear();
  g_any_fault = false;
  g_allocation_ceiling = -1;
}

namespace {

// The actions due before this call, copied out so that they run without the
// lock: an action may itself open or write files.
std::vector<std::function<void()>> DueHooks(FileOp op, const std::string& path) {
  std::lock_guard lock(State().mutex);
  std::vector<std::function<void()>> due;
  for (size_t i = 0; i < State().hooks.size(); ++i) {
    const FileHook& hook = State().hooks[i];
    if (hook.op != op || !EndsWith(path, hook.path_suffix)) continue;
    // Counted on every match, whether or not the hook acts: with on_call 2, the first matching
    // call only moves the count to 1.
    int call = ++State().hook_calls[i];
    if (call == hook.on_call || (hook.sticky && call > hook.on_call)) due.push_back(hook.action);
  }
  return due;
}

}  // namespace

bool FileFaultsArmed() { return g_any_fault.load(std::memory_order_relaxed); }

FaultHit CheckFileFault(FileOp op, const std::string& path) {
  if (!g_any_fault.load(std::memory_order_relaxed)) return {};
  for (const auto& action : DueHooks(op, path)) action();
  // Locked only after the actions have run, since DueHooks takes the same non-recursive mutex. A
  // fault that an action injects can therefore still hit this very call.
  std::lock_guard lock(State().mutex);
  FaultHit result;
  for (size_t i = 0; i < State().faults.size(); ++i) {
    const FileFault& fault = State().faults[i];
    if (fault.op != op || !EndsWith(path, fault.path_suffix)) continue;
    int call = ++State().calls[i];
    bool acts = call == fault.on_call || (fault.sticky && call > fault.on_call);
    // The first acting fault in injection order wins, but the loop goes on so that later faults
    // count this call too.
    if (acts && !result.hit) result = {true, fault.error, fault.keep_bytes};
  }
  return result;
}

}  // namespace partiva
