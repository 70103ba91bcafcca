// The viewer: position, axes, projection distance and view frustum.
//
// View space has x along `Right`, y along `Down` and z along `Forward`, with
// the origin at `Position`; with the axes as created it is world space moved
// to the camera. A point at view depth z projects to
// (CenterX + Focal / z * x, CenterY + Focal / z * y) (`T3DWorld::PerspectiveProject`).
//
// The camera traps nothing. A viewport under 2 x 2 pixels gives zero side
// normals, which `UnitVector` reports.
#pragma once

#include <cassert>
#include <cstdint>

#include "geometry/Global.h"
#include "geometry/Model3D.h"

namespace Kestrino {

// Where a bounding sphere lies against the view frustum (`ClassifySphere`).
enum TSphereClass : uint8_t {
  csInside = 0,    // wholly inside: its faces need no plane tests
  csOutside = 1,   // wholly outside one plane: nothing of it can be seen
  csCrossing = 2,  // touching or crossing the boundary: test its faces' vertices
};

// A point P is inside (or on) the plane when Normal · P <= Offset.
struct TFrustumPlane {
  TVector Normal;
  double Offset = 0;
};

class TCamera {
 public:
  // Plane normals in camera axes, built by SetupFrustum; entry 0 and every
  // Offset are unused. The third axis of this frame points back at the viewer.
  TFrustumPlane ViewPlanes[6] = {};
  // The frustum in world space: 0 near, 1 far, 2 left, 3 top, 4 right,
  // 5 bottom; normals point out of it.
  TFrustumPlane WorldPlanes[6] = {};
  int32_t CenterX = 0;  // screen column of the view axis
  int32_t CenterY = 0;  // screen row of the view axis
  int32_t Focal = 0;    // projection distance in pixels
  TVector Position;
  TVector Forward{0, 0, 1};
  TVector Down{0, 1, 0};
  TVector Right{1, 0, 0};
  double NearDistance = 10.0;
  double FarDistance = 10000.0;

  // Builds ViewPlanes from CenterX, CenterY and Focal.
  void SetupFrustum();

  // Builds WorldPlanes from ViewPlanes, Position and the distances.
  void UpdateWorldPlanes();

  // Turns V, already relative to Position, into view coordinates. Inline,
  // like IsInsidePlane: the renderer calls both per vertex.
  void ToViewSpace(TVector& V) const {
    V = {DotProduct(V, Right), DotProduct(V, Down), DotProduct(V, Forward)};
  }

  // A ViewPlanes normal as a world direction.
  TVector ViewToWorld(const TVector& N) const;

  // Whether Vertex.Position is inside (or on) WorldPlanes[Index]; Index 0..5.
  bool IsInsidePlane(uint8_t Index, const TVertex& Vertex) const {
    assert(Index < 6);
    return DotProduct(WorldPlanes[Index].Normal, Vertex.Position) <= WorldPlanes[Index].Offset;
  }

  // csInside: wholly inside the frustum; csOutside: wholly outside one plane;
  // csCrossing: touching or crossing its boundary (a sphere touching a plane
  // from either side counts as crossing, unless another plane has it outside).
  TSphereClass ClassifySphere(const TBoundingSphere& Sphere) const;
};

}  // namespace Kestrino
