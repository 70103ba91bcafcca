// Vectors, rotations and the face record shared by every unit.
//
// Space is right-handed (x cross y = z); in the scene y points down and z away
// from the viewer. An axis given as a byte is 0 = x, 1 = y, anything else = z.
// Angles are in radians.
//
// Precision. The plain functions compute in double, left to right as written
// (no fused multiply-add). The S variants hold Singles: each result is
// evaluated in double and rounded to float once, when it is returned, so
// `DotProductS` sums the three exact products in double and rounds the sum.
// The P variants change their first argument in place.
//
// Threads: nothing here keeps state; every function may run on any thread.
//
// Faults. Only the three unit-vector functions trap: a vector that cannot be
// normalised (length 0, or an overflowing length) reports
// "Exception in UnitVector Method" (or ...S, ...P) and the function returns
// normally. The other functions trap nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/ColorTypes.h"

namespace Kestrino {

struct TVector {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const TVector&, const TVector&) = default;
};

struct TVectorS {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const TVectorS&, const TVectorS&) = default;
};

// A rotation stored row by row and applied as M·v.
struct TMatrix {
  double m[3][3] = {};
};

// One polygon of a mesh. `Indices` run counter-clockwise seen from outside,
// so (P1 - P0) x (P2 - P0) points outward; the first three decide the normal.
struct TFace {
  std::vector<int32_t> Indices;
  TVector Center;       // mean of the face's vertex positions
  TVector ViewCenter;   // Center in camera space, written by the renderer
  TVector Normal;       // unit outward normal
  THSL Color;           // the renderer writes the lit lightness here
  bool Smooth = false;  // shaded from vertex normals, and contributes to them
};

using TFaceArray = std::vector<TFace>;

inline constexpr TVector ZeroVector{};

inline TVectorS VectorToSingle(const TVector& V) {
  return {static_cast<float>(V.x), static_cast<float>(V.y), static_cast<float>(V.z)};
}

inline TVector AddVector(const TVector& A, const TVector& B) {
  return {A.x + B.x, A.y + B.y, A.z + B.z};
}

// The sum of two floats rounded once from double is the float sum.
inline TVectorS AddVectorS(const TVectorS& A, const TVectorS& B) {
  return {A.x + B.x, A.y + B.y, A.z + B.z};
}

inline void AddVectorP(TVector& V, const TVector& D) {
  V.x += D.x;
  V.y += D.y;
  V.z += D.z;
}

inline TVector SubVector(const TVector& A, const TVector& B) {
  return {A.x - B.x, A.y - B.y, A.z - B.z};
}

inline void SubVectorP(TVector& V, const TVector& D) {
  V.x -= D.x;
  V.y -= D.y;
  V.z -= D.z;
}

inline TVector NegVector(const TVector& V) { return {-V.x, -V.y, -V.z}; }

inline TVectorS NegVectorS(const TVectorS& V) { return {-V.x, -V.y, -V.z}; }

inline TVector ScaleVector(const TVector& V, double S) { return {S * V.x, S * V.y, S * V.z}; }

// The product of two floats is exact in double, so rounding it once is the
// float product.
inline TVectorS ScaleVectorS(const TVectorS& V, float S) { return {S * V.x, S * V.y, S * V.z}; }

inline void ScaleVectorP(TVector& V, double S) {
  V.x = S * V.x;
  V.y = S * V.y;
  V.z = S * V.z;
}

inline TVector MidPoint(const TVector& A, const TVector& B) {
  return {(A.x + B.x) * 0.5, (A.y + B.y) * 0.5, (A.z + B.z) * 0.5};
}

inline double DotProduct(const TVector& A, const TVector& B) {
  return A.x * B.x + A.y * B.y + A.z * B.z;
}

inline float DotProductS(const TVectorS& A, const TVectorS& B) {
  return static_cast<float>(double(A.x) * B.x + double(A.y) * B.y + double(A.z) * B.z);
}

inline TVector CrossProduct(const TVector& A, const TVector& B) {
  return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}

inline double VectorLengthSqr(const TVector& V) { return V.x * V.x + V.y * V.y + V.z * V.z; }

inline double VectorLength(const TVector& V) { return std::sqrt(VectorLengthSqr(V)); }

inline float VectorLengthS(const TVectorS& V) {
  return static_cast<float>(std::sqrt(double(V.x) * V.x + double(V.y) * V.y + double(V.z) * V.z));
}

// The trapped unit vectors, for the lengths the inline paths below leave to
// them: these report the fault.
TVector UnitVectorTrapped(const TVector& V);
TVectorS UnitVectorSTrapped(const TVectorS& V);

// V scaled to length 1: r = 1 / length first, then each component times r.
// On a fault the result is the zero vector (UnitVector, UnitVectorS) or V is
// left unchanged (UnitVectorP).
//
// Inline, because the renderer normalises per vertex and per triangle: a
// finite, non-zero length whose reciprocal is finite cannot fault, and takes
// the trapped path's own quotient and products here. Any other length (0, an
// infinity, a NaN, or one so small that 1 / length overflows) goes to the
// trapped path, which computes the same values and reports the fault.
inline TVector UnitVector(const TVector& V) {
  constexpr double Largest = std::numeric_limits<double>::max();
  const double Length = VectorLength(V);
  if (Length > 0 && Length <= Largest) {
    const double R = 1.0 / Length;
    if (R <= Largest) return ScaleVector(V, R);
  }
  return UnitVectorTrapped(V);
}

// The length, and the reciprocal once rounded to Single, must be finite
// Singles; the reciprocal is formed in double, as in the trapped path.
inline TVectorS UnitVectorS(const TVectorS& V) {
  constexpr float Largest = std::numeric_limits<float>::max();
  const float Length = VectorLengthS(V);
  if (Length > 0 && Length <= Largest) {
    const float R = static_cast<float>(1.0 / Length);
    if (R <= Largest) return ScaleVectorS(V, R);
  }
  return UnitVectorSTrapped(V);
}

void UnitVectorP(TVector& V);

// Right-hand rotation about a coordinate axis through the origin (RotateVector)
// or through Pivot (RotatePoint); the sine comes before the cosine.
void RotateVector(TVector& V, uint8_t Axis, double SinA, double CosA);
void RotatePoint(TVector& P, const TVector& Pivot, uint8_t Axis, double SinA, double CosA);

// Rodrigues' rotation by Angle about Axis, which must already have length 1.
TMatrix RotationMatrix(const TVector& Axis, double Angle);

// V := M·V, each row's dot product with the old V. Inline, so that a loop
// over a model keeps M in registers.
inline void RotateVectorByMatrix(TVector& V, const TMatrix& M) {
  const TVector Old = V;
  const auto Row = [&M](int I) { return TVector{M.m[I][0], M.m[I][1], M.m[I][2]}; };
  V = {DotProduct(Row(0), Old), DotProduct(Row(1), Old), DotProduct(Row(2), Old)};
}

// P turned by M about Pivot: (M·(P - Pivot)) + Pivot.
inline void RotatePointByMatrix(TVector& P, const TVector& Pivot, const TMatrix& M) {
  SubVectorP(P, Pivot);
  RotateVectorByMatrix(P, M);
  AddVectorP(P, Pivot);
}

TFace CopyFace(const TFace& F);

// Raises a fault unless every component is finite; for trapped operations
// that must not store an infinity or a NaN.
void CheckFinite(const TVector& V);

}  // namespace Kestrino
