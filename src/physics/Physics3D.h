// Ball physics: bodies that fall under gravity and bounce off planes.
//
// Units. Everything is in the reference units of the 640 x 480 design, the
// room's own units before the scene is scaled to the display: positions and
// radii in reference units, velocities in reference units per step, gravity in
// reference units per step squared. One `Step` is one frame of the saver
// (33 ms); there is no clock here.
//
// Space. As everywhere in the scene, y points down, so gravity adds to
// `Velocity.y`. Planes are infinite: a side of the room bounds a ball even
// where the ball is past the edge of the drawn surface.
//
// Motion. Bodies do not see each other, and nothing damps or clamps them; a
// ball loses speed only through the restitution of its bounces. A bounce
// reverses and scales the normal part of the velocity, keeps the tangential
// part (no friction) and sets the body's spin as if it rolled along the plane.
//
// Precision. All arithmetic is in double, each expression evaluated left to
// right as written and never fused: a run is reproducible, and matches the
// saver's pictures, only so.
//
// Faults. Nothing here traps, and nothing here reports: a step that would have
// no direction to work with skips that work instead (see `Step`). A body with
// a zero `Radius` is outside what the physics handles.
//
// Threads: a TPhysics and its bodies belong to one thread at a time; nothing
// here is shared between instances.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Global.h"

namespace Kestrino {

// One side of the room.
struct TPlane {
  TVector Normal;  // unit, pointing into the room
  TVector Point;   // any point on the plane
};

// One ball.
struct TBody {
  TVector Position;  // centre
  double Radius = 0;
  TVector Velocity;  // displacement per step
  // The turn the ball makes each step, applied to its model once a frame; it
  // is a spin, not an orientation. Each bounce replaces it, and it is kept
  // unchanged between bounces. A new body has the all-zero matrix, which is
  // no rotation at all: whoever seeds the body sets it.
  TMatrix Rotation;
};

// The balls and the planes that hold them. Fields are public: the scene
// set-up writes the coefficients, planes and bodies, and the frame loop reads
// positions and spins and relaunches velocities.
class TPhysics {
 public:
  // Each count always equals the size of its array; change them only through
  // SetPlaneCount and SetBodyCount.
  int32_t PlaneCount = 0;
  int32_t BodyCount = 0;
  std::vector<TPlane> Planes;
  std::vector<TBody> Bodies;
  double Gravity = 10.0;           // added to every Velocity.y each step
  double RestitutionFactor = 0.7;  // kept share of the normal velocity at a bounce, 0 to 1

  // Resizes the array to N, keeping existing elements and zeroing new ones.
  // A negative N raises a fault to the caller and changes nothing.
  void SetPlaneCount(int32_t N);
  void SetBodyCount(int32_t N);

  // Advances every body by one frame: gravity, motion, then a bounce off each
  // plane it crossed, in plane order, so a corner can bounce it twice.
  void Step();
};

// True, with C the point where the segment from A to B meets the plane, when
// it does; both ends count. False, with C untouched, when the segment misses
// the plane or runs parallel to it, or nearly so (|Normal · (B - A)| below
// 0.0001): a nearly parallel segment is treated as never crossing.
bool IntersectSegmentPlane(const TPlane& Plane, const TVector& A, const TVector& B, TVector& C);

}  // namespace Kestrino
