#include "platform/cpus/UsableCpus.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <thread>

namespace Kestrino {
namespace {

int32_t MachineCpus() {
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

#ifdef _WIN32

int32_t UsableCpuCount() {
  DWORD_PTR Process = 0, System = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &Process, &System) || Process == 0) {
    return MachineCpus();
  }
  // A process in more than one processor group has a mask of 0 here; one in
  // a single group sees that group's processors.
  return static_cast<int32_t>(std::popcount(static_cast<uint64_t>(Process)));
}

#else

int32_t UsableCpuCount() {
  // The kernel's mask may be wider than the default cpu_set_t (more than
  // 1024 possible processors): grow the set until it fits.
  for (int Cpus = CPU_SETSIZE; Cpus <= (1 << 20); Cpus *= 2) {
    cpu_set_t* Set = CPU_ALLOC(Cpus);
    if (Set == nullptr) break;
    const size_t Size = CPU_ALLOC_SIZE(Cpus);
    CPU_ZERO_S(Size, Set);
    const int Result = sched_getaffinity(0, Size, Set);
    const int Count = Result == 0 ? CPU_COUNT_S(Size, Set) : 0;
    const int Error = errno;
    CPU_FREE(Set);
    if (Result == 0) return std::max(1, Count);
    if (Error != EINVAL) break;
  }
  return MachineCpus();
}

#endif

}  // namespace Kestrino
