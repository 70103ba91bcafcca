// The Gouraud filler: each colour channel interpolated linearly along the
// edges and across every row (render/GouraudFill.h).
#include <type_traits>

#include "render/GouraudFill.h"
#include "render/TriangleWalk.h"
#include "render/World3D.h"

namespace Kestrino {

void T3DWorld::GouraudPoly(int32_t MaxX, int32_t MaxY, const TGouraudPoint (&Tri)[3]) {
  FillerTrap("Exception in GouraudPoly Method", [&] {
    const auto WalkWith = [&](const auto& Fill) {
      TriangleWalk::TWalker<std::remove_cvref_t<decltype(Fill)>>(Fill, DrawRows.data(), MaxX,
                                                                 DrawTop, DrawBottom(MaxY))
          .Walk(Tri[0], Tri[1], Tri[2]);
    };
    if (Byte3Clear) {
      WalkWith(GouraudFill::TargetFiller<false>(MaxX));
    } else {
      WalkWith(GouraudFill::TargetFiller<true>(MaxX));
    }
  });
}

}  // namespace Kestrino
