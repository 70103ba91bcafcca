// The mesh: vertices, edges and faces, with the data derived from them.
//
// A builder lays out `Vertices` and `Faces`, then calls the derivations it
// needs (`FaceNormal` before `ComputeVertexNormals`, which reads the face
// normals). After that a model is only moved, turned, copied and drawn. Every
// index in a face or an edge must be a valid index into `Vertices`; the
// builders' steps `FaceNormal` and `ComputeFaceCenters` assert it, and
// nothing checks it per frame.
//
// Faults. Every method but `RotateByMatrix` traps: on a fault it reports
// "Exception in Model <Method> Method" and returns, keeping what it had done.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Global.h"

namespace Kestrino {

struct TVertex {
  TVector Position;        // world coordinates
  TVector ViewPosition;    // camera space, written by the renderer
  TVector Normal;          // unit, or (0, 0, 0) when no smooth face uses it
  bool Projected = false;  // transformed and projected for the current picture
  uint8_t Intensity = 0;   // lightness from the light, for Gouraud shading
  float ScreenX = 0;       // projected position in pixels
  float ScreenY = 0;
};

struct TEdge {
  int32_t V1 = 0;
  int32_t V2 = 0;
  uint32_t Color = 0;  // pixel value 0x00RRGGBB of the wireframe line
};

struct TBoundingSphere {
  TVector Center;
  double Radius = 0;
};

class T3DModel {
 public:
  std::vector<TVertex> Vertices;
  std::vector<TEdge> Edges;
  TFaceArray Faces;
  TBoundingSphere BoundingSphere;
  TVector Position;  // the point the model turns about; a ball's centre
  uint32_t Color = 0;
  uint8_t SpecularIntensity = 50;  // lightness added at a full highlight
  uint8_t SpecularExponent = 30;   // power of the highlight cosine

  // Makes this model a deep copy of Source, per-frame fields included.
  void Assign(const T3DModel& Source);

  // Moves vertices, face centres, Position and the bounding sphere by Delta.
  void Translate(const TVector& Delta);

  // Turns vertices and normals, face normals and centres about the line
  // through Position parallel to Axis. Position and BoundingSphere stay.
  void Rotate(uint8_t Axis, double Angle);
  void RotateByMatrix(const TMatrix& M);

  // Translate(Delta), then RotateByMatrix(M), in one pass over the points:
  // the same values, for the frame loop's move of a ball. Traps nothing; it
  // cannot fault on finite input, nor can the Translate it stands for.
  void MoveAndTurn(TVector Delta, const TMatrix& M);

  // Unit normal of every face from its first three vertices:
  // (P1 - P0) x (P2 - P0), which points outward for counter-clockwise faces.
  void FaceNormal();

  // Unweighted sum of the normals of the smooth faces around each vertex,
  // normalised; (0, 0, 0) where no smooth face meets.
  void ComputeVertexNormals();

  // One edge per face side, dropping a side whose reverse is already listed.
  void AssignEdges();

  void ComputeFaceCenters();

  // Centre: the mean of the vertices; radius: the farthest vertex from it.
  void ComputeBoundingSphere();
};

}  // namespace Kestrino
