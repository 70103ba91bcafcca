// Supersampling and clearing.
#include "render/World3D.h"

namespace Kestrino {

void T3DWorld::SuperSampleBitmap() {}

void T3DWorld::ClearBitmap() {}

}  // namespace Kestrino
