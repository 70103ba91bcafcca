// The processors this process may run on: on Linux its affinity mask (as
// taskset, cgroup cpusets and container limits set it), on Windows the
// process affinity mask. The machine's core count is only the fallback when
// the system will not say, since threads beyond the usable processors only
// take turns on them.
#pragma once

#include <cstdint>

namespace Kestrino {

// At least 1.
int32_t UsableCpuCount();

}  // namespace Kestrino
