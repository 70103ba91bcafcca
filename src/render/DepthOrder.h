// The visible list of a frame and its far-to-near ordering.
//
// The drawing order is part of the picture, so it must be exactly the order
// that `SortByDepth` (Hoare's quicksort, middle pivot) leaves. For
// distinct depths every correct sort gives that one order, so two counting
// passes on the depths' high bits, finished by an insertion sort, stand in
// for it: about linear in the list, where the quicksort mispredicts about
// every other comparison on a frame's random depths. Where two depths are equal, or a
// depth is negative or not finite, the order depends on the quicksort's own
// steps and it runs instead, on the list as it was built.
#pragma once

#include <cstdint>
#include <vector>

namespace Kestrino {

// One entry of the list of what a frame draws.
struct TVisibleIndex {
  int32_t ModelIndex = 0;
  int32_t FaceIndex = 0;  // an edge index in wireframe mode
  double Depth = 0;       // squared distance from the camera
};

using TVisibleIndexArray = std::vector<TVisibleIndex>;

// Hoare's quicksort by Depth, ascending, middle pivot; 0 <= Lo <= Hi <
// List.size() (asserted). Equal depths end in the order this procedure
// leaves them, which is part of the picture.
void SortByDepth(TVisibleIndexArray& List, int32_t Lo, int32_t Hi);

// Sorts List by Depth, ascending, into the order SortByDepth(List, 0, n - 1)
// gives. List's storage may be exchanged for storage the calling thread
// keeps between calls (so that no call allocates once sizes settle): pointers
// into List do not survive the call. Safe on several threads at once, each
// with its own list.
void SortVisible(TVisibleIndexArray& List);

}  // namespace Kestrino
