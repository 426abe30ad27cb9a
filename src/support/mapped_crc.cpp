#include "support/mapped_crc.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "support/crc32.h"

namespace partiva {
namespace {

// Where the SIGBUS of a mapped stretch on this thread returns to, or null.
thread_local sigjmp_buf* t_bus_return = nullptr;
struct sigaction g_earlier_bus_action {};

extern "C" void OnBusError(int signal_number, siginfo_t* info, void* context) {
  if (t_bus_return != nullptr) siglongjmp(*t_bus_return, 1);
  // Not ours: hand the signal to whoever had it before. The default action
  // comes back when the faulting access is tried again.
  if (g_earlier_bus_action.sa_flags & SA_SIGINFO) {
    if (g_earlier_bus_action.sa_sigaction != nullptr) {
      g_earlier_bus_action.sa_sigaction(signal_number, info, context);
      return;
    }
  } else if (g_earlier_bus_action.sa_handler != SIG_DFL && g_earlier_bus_action.sa_handler != SIG_IGN) {
    g_earlier_bus_action.sa_handler(signal_number);
    return;
  }
  ::sigaction(SIGBUS, &g_earlier_bus_action, nullptr);
}

void CatchBusErrors() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_earlier_bus_action);
  });
}

}  // namespace

bool CrcOfMappedStretch(int fd, int64_t offset, int64_t length, uint32_t& crc_register) {
  if (length <= 0) return length == 0;
  CatchBusErrors();
  static const int64_t page = ::sysconf(_SC_PAGESIZE);
  const int64_t start = offset - offset % page;
  const auto span = static_cast<size_t>(length + (offset - start));
  // MAP_POPULATE maps every page in one call instead of one fault each.
  void* const mapping = ::mmap(nullptr, span, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, start);
  if (mapping == MAP_FAILED) return false;
  sigjmp_buf bus_return;
  // The mask is saved, so that SIGBUS, blocked while its handler runs, is
  // not left blocked after the jump back.
  if (sigsetjmp(bus_return, 1) != 0) {
    t_bus_return = nullptr;
    ::munmap(mapping, span);
    return false;
  }
  t_bus_return = &bus_return;
  const uint32_t crc = UpdateCrcBlock(static_cast<const uint8_t*>(mapping) + (offset - start),
                                      static_cast<size_t>(length), crc_register);
  t_bus_return = nullptr;
  ::munmap(mapping, span);
  crc_register = crc;
  return true;
}

}  // namespace partiva
