#include "support/file_faults.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace partiva {
namespace {

struct FaultState {
  std::mutex mutex;
  std::vector<FileFault> faults;
  std::vector<int> calls;  // matching calls seen, one count per fault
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

void SetAllocationCeiling(int64_t ceiling) { g_allocation_ceiling = ceiling; }

int64_t AllocationCeiling() { return g_allocation_ceiling.load(std::memory_order_relaxed); }

void ClearFileFaults() {
  std::lock_guard lock(State().mutex);
  State().faults.clear();
  State().calls.clear();
  g_any_fault = false;
  g_allocation_ceiling = -1;
}

FaultHit CheckFileFault(FileOp op, const std::string& path) {
  if (!g_any_fault.load(std::memory_order_relaxed)) return {};
  std::lock_guard lock(State().mutex);
  FaultHit result;
  for (size_t i = 0; i < State().faults.size(); ++i) {
    const FileFault& fault = State().faults[i];
    if (fault.op != op || !EndsWith(path, fault.path_suffix)) continue;
    int call = ++State().calls[i];
    bool acts = call == fault.on_call || (fault.sticky && call > fault.on_call);
    if (acts && !result.hit) result = {true, fault.error, fault.keep_bytes};
  }
  return result;
}

}  // namespace partiva
