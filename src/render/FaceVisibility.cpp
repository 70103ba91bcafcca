// The rounded highlight test of a shaded render; the header decides most
// faces without it.
#include "render/FaceVisibility.h"

#include "render/PhongLight.h"

namespace Kestrino {

// The highlight test in Singles, as the header states it:
//   R = ReflectS(N, L / |L|),  R . (V / |V|) > 0.85.
bool HighlightInViewRounded(const TVector& N, const TVector& L, const TVector& V) {
  const TVectorS NS = VectorToSingle(N);
  const TVectorS LS = UnitVectorS(VectorToSingle(L));
  const TVectorS VS = UnitVectorS(VectorToSingle(V));
  return DotProductS(ReflectS(NS, LS), VS) > 0.85;
}

}  // namespace Kestrino
