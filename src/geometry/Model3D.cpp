#include "geometry/Model3D.h"

#include <cassert>
#include <cmath>

#include "base/Fault.h"
#include "base/Trig.h"

namespace Kestrino {
namespace {

// Whether every index of a face or an edge names a vertex of Model, as the
// header requires. For asserts at the builders' steps, never per frame.
[[maybe_unused]] bool IndicesInRange(const T3DModel& Model) {
  const auto Valid = [&](int32_t I) {
    return I >= 0 && I < static_cast<int32_t>(Model.Vertices.size());
  };
  for (const TFace& F : Model.Faces) {
    for (int32_t I : F.Indices) {
      if (!Valid(I)) return false;
    }
  }
  for (const TEdge& E : Model.Edges) {
    if (!Valid(E.V1) || !Valid(E.V2)) return false;
  }
  return true;
}

// Each point first moved by Delta (when Move), then turned about Pivot, in
// one pass. The arguments are copied where the stores to the vertices
// cannot reach them, so that they stay in registers and each point is
// stored once.
template <bool Move>
void MoveAndTurnPoints(T3DModel& Model, const TVector Delta, const TVector Pivot, const TMatrix M) {
  for (TVertex& V : Model.Vertices) {
    if (Move) AddVectorP(V.Position, Delta);
    RotatePointByMatrix(V.Position, Pivot, M);
    RotateVectorByMatrix(V.Normal, M);
  }
  for (TFace& F : Model.Faces) {
    if (Move) AddVectorP(F.Center, Delta);
    RotateVectorByMatrix(F.Normal, M);
    RotatePointByMatrix(F.Center, Pivot, M);
  }
}

}  // namespace

void T3DModel::Assign(const T3DModel& Source) {
  Trap("Exception in Model Assign Method", [&] {
    Vertices = Source.Vertices;
    Edges = Source.Edges;
    Faces.resize(Source.Faces.size());
    for (size_t I = 0; I < Faces.size(); ++I) Faces[I] = CopyFace(Source.Faces[I]);
    BoundingSphere = Source.BoundingSphere;
    Position = Source.Position;
    Color = Source.Color;
    SpecularIntensity = Source.SpecularIntensity;
    SpecularExponent = Source.SpecularExponent;
  });
}

void T3DModel::Translate(const TVector& Delta) {
  Trap("Exception in Model Translate Method", [&] {
    for (TVertex& V : Vertices) AddVectorP(V.Position, Delta);
    for (TFace& F : Faces) AddVectorP(F.Center, Delta);
    // Position travels with the mesh, so a later rotation still turns it about the same spot of
    // its own.
    AddVectorP(Position, Delta);
    AddVectorP(BoundingSphere.Center, Delta);
  });
}

void T3DModel::Rotate(uint8_t Axis, double Angle) {
  Trap("Exception in Model Rotate Method", [&] {
    const double S = Sine(Angle), C = Cosine(Angle);
    for (TVertex& V : Vertices) {
      RotatePoint(V.Position, Position, Axis, S, C);
      // A normal is a direction, so it turns about the origin; using the pivot would mix a
      // position into it.
      RotateVector(V.Normal, Axis, S, C);
    }
    for (TFace& F : Faces) {
      RotateVector(F.Normal, Axis, S, C);
      RotatePoint(F.Center, Position, Axis, S, C);
    }
  });
}

void T3DModel::RotateByMatrix(const TMatrix& M) {
  MoveAndTurnPoints</*Move=*/false>(*this, ZeroVector, Position, M);
}

void T3DModel::MoveAndTurn(TVector Delta, const TMatrix& M) {
  AddVectorP(Position, Delta);
  AddVectorP(BoundingSphere.Center, Delta);
  MoveAndTurnPoints</*Move=*/true>(*this, Delta, Position, M);
}

void T3DModel::FaceNormal() {
  assert(IndicesInRange(*this));
  Trap("Exception in Model FaceNormal Method", [&] {
    for (TFace& F : Faces) {
      // Fewer than three corners make no plane: a fault, not a read past
      // the index list.
      if (F.Indices.size() < 3) RaiseFault();
      const TVector& P0 = Vertices[F.Indices[0]].Position;
      const TVector& P1 = Vertices[F.Indices[1]].Position;
      const TVector& P2 = Vertices[F.Indices[2]].Position;
      // (P1 - P2) x (P1 - P0) = (P1 - P0) x (P2 - P0).
      const TVector N = CrossProduct(SubVector(P1, P2), SubVector(P1, P0));
      // A fault raised here reaches the outer Trap and ends the loop, so this face and the later
      // ones keep their old normals. A fault inside UnitVector is trapped there, and the loop goes
      // on.
      CheckFinite(N);
      // A collinear face reports through UnitVector and gets (0, 0, 0).
      F.Normal = UnitVector(N);
    }
  });
}

void T3DModel::ComputeVertexNormals() {
  Trap("Exception in Model ComputeVertexNormals Method", [&] {
    // The sums below accumulate in place, so normals left from an earlier call must be cleared
    // first.
    for (TVertex& V : Vertices) V.Normal = ZeroVector;
    for (const TFace& F : Faces) {
      if (!F.Smooth) continue;
      for (int32_t K : F.Indices) AddVectorP(Vertices[K].Normal, F.Normal);
    }
    for (TVertex& V : Vertices) {
      // Vertices without a smooth face, or whose face normals cancel exactly, are skipped because
      // normalising a zero vector would report a fault. Normals (1, 0, 0) and (0, 1, 0) sum to (1,
      // 1, 0) and end near (0.707, 0.707, 0).
      if (V.Normal.x != 0 || V.Normal.y != 0 || V.Normal.z != 0) UnitVectorP(V.Normal);
    }
  });
}

void T3DModel::AssignEdges() {
  Trap("Exception in Model AssignEdges Method", [&] {
    Edges.clear();
    for (const TFace& F : Faces) {
      const size_t N = F.Indices.size();
      for (size_t J = 0; J < N; ++J) {
        const int32_t A = F.Indices[J];
        // The last corner joins back to the first: with N = 3, J = 2 pairs with index 0.
        const int32_t B = F.Indices[J + 1 < N ? J + 1 : 0];
        // Only the reverse direction marks a side as taken: on a closed,
        // consistently wound mesh the neighbour runs through it that way.
        bool Present = false;
        // The search runs over the whole list for each side, so the time grows with the square of
        // the edge count. A cube has 24 face sides and ends with 12 edges.
        for (const TEdge& E : Edges) {
          if (E.V1 == B && E.V2 == A) {
            Present = true;
            break;
          }
        }
        if (!Present) Edges.push_back({A, B, 0});
      }
    }
  });
}

void T3DModel::ComputeFaceCenters() {
  assert(IndicesInRange(*this));
  Trap("Exception in Model ComputeFaceCenters Method", [&] {
    for (TFace& F : Faces) {
      TVector S;
      for (int32_t K : F.Indices) AddVectorP(S, Vertices[K].Position);
      // A face without indices faults on the division and ends the loop, leaving its centre and
      // the later ones as they were.
      const TVector C = ScaleVector(S, CheckedDivide(1.0, static_cast<double>(F.Indices.size())));
      CheckFinite(C);
      F.Center = C;
    }
  });
}

void T3DModel::ComputeBoundingSphere() {
  Trap("Exception in Model ComputeBoundingSphere Method", [&] {
    TVector S;
    for (const TVertex& V : Vertices) AddVectorP(S, V.Position);
    const TVector C = ScaleVector(S, CheckedDivide(1.0, static_cast<double>(Vertices.size())));
    CheckFinite(C);
    BoundingSphere.Center = C;
    double D = 0;
    for (const TVertex& V : Vertices) {
      const TVector E = SubVector(V.Position, C);
      // Squared distances are enough to find the farthest vertex, so one root at the end will do.
      // For (0, 0, 0), (2, 0, 0), (1, 3, 0) the mean is (1, 1, 0), the squares are 2, 2 and 4, and
      // the radius is 2.
      const double Dist = DotProduct(E, E);
      if (Dist > D) D = Dist;
    }
    // A squared distance can overflow even when the centre is finite. The radius then keeps its
    // old value, although the new centre is already stored.
    BoundingSphere.Radius = Checked(std::sqrt(Checked(D)));
  });
}

}  // namespace Kestrino
