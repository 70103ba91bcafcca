// Face lighting and the three face shaders.
#include "render/World3D.h"

namespace Kestrino {

void T3DWorld::FlatFace(int32_t, int32_t) {}
void T3DWorld::GouraudFace(int32_t, int32_t) {}
void T3DWorld::PhongFace(int32_t, int32_t) {}
uint8_t T3DWorld::VertexLight(const TVertex&) const { return 0; }
uint8_t T3DWorld::FlatLight(const TFace&) const { return 0; }
void T3DWorld::Render() {}
void T3DWorld::RenderWireframe() {}
void T3DWorld::FlatPoly(int32_t, int32_t, const TScreenPoint (&)[3], uint32_t) {}
void T3DWorld::GouraudPoly(int32_t, int32_t, const TGouraudPoint (&)[3]) {}
void T3DWorld::PhongPoly(int32_t, int32_t, const TPhongPoint (&)[3], uint8_t, uint8_t, uint8_t,
                         uint8_t, uint8_t, uint8_t) {}

}  // namespace Kestrino
