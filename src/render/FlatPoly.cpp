// The flat filler: one pixel value over the whole triangle.
#include <algorithm>

#include "render/TriangleWalk.h"
#include "render/World3D.h"

namespace Kestrino {
namespace {

struct TFlatFill {
  using TCorner = TScreenPoint;

  struct TEdge {
    float X, Step;
    void Advance() { X = X + Step; }
    bool Settled() const { return X + Step == X; }
    void Jump(uint64_t N) { X = TriangleWalk::JumpSingle(X, Step, N); }
  };

  uint32_t Color;

  TEdge Edge(const TCorner& From, const TCorner& To, float InvDY) const {
    return {From.X, TriangleWalk::StepSingle(From.X, To.X, InvDY)};
  }

  void Span(uint32_t* Row, const TEdge&, const TEdge&, int32_t XS, int32_t XE) const {
    // All 32 bits of the colour go in; the store vectorises, so four and more
    // pixels go per step.
    if (XE >= XS) std::fill(Row + XS, Row + XE + 1, Color);
  }
};

}  // namespace

void T3DWorld::FlatPoly(int32_t MaxX, int32_t MaxY, const TScreenPoint (&Tri)[3], uint32_t Color) {
  FillerTrap("Exception in FlatPoly Method", [&] {
    const TFlatFill Fill{Color};
    TriangleWalk::TWalker<TFlatFill>(Fill, DrawRows.data(), MaxX, DrawTop, DrawBottom(MaxY))
        .Walk(Tri[0], Tri[1], Tri[2]);
  });
}

}  // namespace Kestrino
