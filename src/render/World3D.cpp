// The world: viewport and supersampling set-up, the render pipeline, the
// wireframe pass, projection and the depth sort.
#include "render/World3D.h"

#include "base/Fault.h"
#include "base/Numeric.h"

namespace Kestrino {

void T3DWorld::SetViewport(const TRect& Rect) {
  Viewport = Rect;
  Camera.CenterX = Rect.Right >> 1;
  Camera.CenterY = Rect.Bottom >> 1;
  Bitmap.SetSize(Rect.Right, Rect.Bottom);
  SetSuperSample(SuperSample);
}

void T3DWorld::SetSuperSample(uint8_t Level) {
  SuperSample = Level & ~1;
  SuperShift = Level >> 1;
  SuperFactor = static_cast<uint8_t>(1 << SuperShift);
  if (SuperSample > 0) {
    SuperViewport = {0, 0, Viewport.Right << SuperShift, Viewport.Bottom << SuperShift};
    SuperBitmap.SetSize(SuperViewport.Right, SuperViewport.Bottom);
    BitmapRows = Bitmap.Scanlines();
    DrawRows = SuperBitmap.Scanlines();
  } else {
    DrawRows = Bitmap.Scanlines();
    SuperBitmap = TBitmap();
  }
}

void T3DWorld::PerspectiveProject(const TVector& P, TScreenPoint& Screen) {
  Trap("Exception in World PerspectiveProject method", [&] {
    const double S = CheckedDivide(Camera.Focal, P.z);
    const float X = static_cast<float>(Checked(Camera.CenterX + S * P.x));
    const float Y = static_cast<float>(Checked(Camera.CenterY + S * P.y));
    // A value beyond the float range is an overflow, not an infinity.
    Checked(X);
    Checked(Y);
    Screen.X = X;
    Screen.Y = Y;
  });
}

void T3DWorld::SortByDepth(TVisibleIndexArray& List, int32_t Lo, int32_t Hi) {
  int32_t I = Lo, J = Hi;
  const double Pivot = List[(Lo + Hi) / 2].Depth;
  do {
    while (List[I].Depth < Pivot) ++I;
    while (List[J].Depth > Pivot) --J;
    if (I <= J) {
      std::swap(List[I], List[J]);
      ++I;
      --J;
    }
  } while (I <= J);
  if (Lo < J) SortByDepth(List, Lo, J);
  if (I < Hi) SortByDepth(List, I, Hi);
}

}  // namespace Kestrino
