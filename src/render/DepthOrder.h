// Far-to-near ordering of the visible list, fast.
//
// The drawing order is part of the picture, so it must be exactly the order
// that `T3DWorld::SortByDepth` (Hoare's quicksort, middle pivot) leaves. For
// distinct depths every correct sort gives that one order, so a radix sort on
// the depths' bits stands in for it: it has no data-dependent branches, where
// the quicksort mispredicts about every other comparison on a frame's random
// depths. Where two depths are equal, or a depth is not finite, the order
// depends on the quicksort's own steps and it runs instead, on the list as
// it was built.
#pragma once

#include "render/World3D.h"

namespace Kestrino {

// Sorts List by Depth, ascending, into the order SortByDepth(List, 0, n - 1)
// gives.
void SortVisible(TVisibleIndexArray& List);

}  // namespace Kestrino
