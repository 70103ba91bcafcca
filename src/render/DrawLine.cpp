// The wireframe line drawer.
#include "render/World3D.h"

namespace Kestrino {

void T3DWorld::DrawLine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t,
                        uint8_t) {}

}  // namespace Kestrino
