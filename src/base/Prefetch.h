// A hint that memory will be read soon, for loops whose next reads the
// processor cannot see coming (records picked by an index far from the
// last). Only a hint: nothing changes but the time, and where the compiler
// offers no such hint it does nothing.
#pragma once

namespace Kestrino {

inline void Prefetch(const void* P) {
#if defined(__GNUC__)
  __builtin_prefetch(P);
#else
  (void)P;
#endif
}

}  // namespace Kestrino
