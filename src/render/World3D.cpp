// The world: viewport and supersampling set-up, the render pipeline, the
// wireframe pass and projection. The depth sort is in DepthOrder.cpp.
#include "render/World3D.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "base/Fault.h"
#include "base/Numeric.h"
#include "base/Prefetch.h"
#include "render/DepthOrder.h"
#include "render/FaceVisibility.h"

namespace Kestrino {

void T3DWorld::SetViewport(const TRect& Rect) {
  Viewport = Rect;
  Camera.CenterX = Rect.Right >> 1;
  Camera.CenterY = Rect.Bottom >> 1;
  Bitmap.SetSize(Rect.Right, Rect.Bottom);
  SetSuperSample(SuperSample);
}

void T3DWorld::SetSuperSample(uint8_t Level) {
  assert(Level < 16);  // SuperShift below 8, so that SuperFactor fits its byte
  SuperSample = Level & ~1;
  SuperShift = Level >> 1;
  SuperFactor = static_cast<uint8_t>(1 << SuperShift);
  DrawTop = 0;
  if (SuperSample > 0) {
    SuperViewport = {0, 0, Viewport.Right << SuperShift, Viewport.Bottom << SuperShift};
    BitmapRows = Bitmap.Scanlines();
    const int32_t Rows = BandRows > 0 ? std::min(BandRows, Viewport.Bottom) : Viewport.Bottom;
    // Always a fresh, zeroed target, as callers that draw into it expect.
    SuperBitmap = TBitmap();
    SizeSuperBitmap(Rows << SuperShift);
  } else {
    DrawRows = Bitmap.Scanlines();
    SuperBitmap = TBitmap();
  }
}

void T3DWorld::SizeSuperBitmap(int32_t Rows) {
  if (SuperBitmap.Width() == SuperViewport.Right && SuperBitmap.Height() == Rows &&
      !SuperBitmap.Empty()) {
    return;
  }
  // The old block goes before the new one comes, so the two never add up.
  SuperBitmap = TBitmap();
  SuperBitmap.SetSize(SuperViewport.Right, Rows, /*Scratch=*/true);
  DrawRows = SuperBitmap.Scanlines();
}

namespace {

// Whether the camera sees any of Vertices (given by Indices) inside plane P
// of its frustum; a face or edge wholly outside one plane is dropped.
bool AnyInsidePlane(const TCamera& Camera, uint8_t P, const std::vector<TVertex>& Vertices,
                    const std::vector<int32_t>& Indices) {
  for (int32_t I : Indices) {
    if (Camera.IsInsidePlane(P, Vertices[I])) return true;
  }
  return false;
}

// The projection of view-space P into Screen, when no step of it faults:
// true then. A fault at any step leaves a non-finite coordinate (the
// infinity or NaN of a zero or overflowing quotient carries into both sums),
// so checking the two Singles finds every one; on false, Screen is
// untouched. Inline for the vertex pass, which then sets up no call per
// vertex.
bool ProjectUntrapped(const TCamera& Camera, const TVector& P, TScreenPoint& Screen) {
  const double S = Camera.Focal / P.z;
  const float X = static_cast<float>(Camera.CenterX + S * P.x);
  const float Y = static_cast<float>(Camera.CenterY + S * P.y);
  if (!std::isfinite(X) || !std::isfinite(Y)) return false;
  Screen.X = X;
  Screen.Y = Y;
  return true;
}

// A projected coordinate in the drawing target's pixels, as a line end:
// rounded, scaled by the supersampling factor and held to the 32-bit range.
int32_t LineEnd(float Screen, uint8_t Shift) {
  constexpr double Limit = 1 << 30;
  const double Scaled = std::clamp(double(NearestWide(Screen)) * (1 << Shift), -Limit, Limit);
  return static_cast<int32_t>(Scaled);
}

}  // namespace

void T3DWorld::Render() {
  Trap("Exception in World Render Method", [&] {
    Camera.UpdateWorldPlanes();
    const bool Bands = SuperSample > 0 && BandRows > 0 && !Wireframe;
    if (SuperSample > 0 && !Bands) {
      // The whole enlarged picture at once. What Bitmap holds is the frame's
      // background.
      SizeSuperBitmap(SuperViewport.Bottom);
      DrawTop = 0;
      SuperBitmap.StretchDraw(SuperViewport, Bitmap);
    }
    if (Wireframe) {
      RenderWireframe();
      if (SuperSample > 0) SuperSampleBitmap();
      return;
    }
    // The list keeps its storage from frame to frame.
    TVisibleIndexArray& List = Visible;
    List.clear();
    CollectVisibleFaces(List);
    if (List.empty()) return;
    ProjectVisibleVertices(List);
    PlanFaces(List);
    if (Bands) {
      RenderBands(List);
      return;
    }
    DrawVisibleFaces(List);
    if (SuperSample > 0) SuperSampleBitmap();
  });
}

// Band by band: each band of the enlarged picture gets what the whole
// render gives its rows. The stretch of one band is the whole stretch's rows
// DrawTop.. (its destination moved up by DrawTop: the same source pixel for
// every pixel); every face is drawn in the same order, its triangles walked
// from their tops with only the band's rows drawn; the reduce of the band's
// rows reads no other row.
void T3DWorld::RenderBands(TVisibleIndexArray& List) {
  SortVisible(List);
  const int32_t Height =
      static_cast<int32_t>(std::min<size_t>(std::max(Viewport.Bottom, 0), BitmapRows.size()));
  const int32_t Band = std::min(BandRows, Height);
  if (Band <= 0) return;
  SizeSuperBitmap(Band << SuperShift);
  const int32_t Width =
      std::min({Viewport.Right, Bitmap.Width(), SuperBitmap.Width() >> SuperShift});
  // The band's top row goes back to 0 however the bands end, so that the
  // fillers, called on their own, see the target from its first row.
  struct TTopReset {
    T3DWorld& World;
    ~TTopReset() {
      World.DrawTop = 0;
      World.Banding = false;
      World.BandFaulted.clear();
    }
  } Reset{*this};
  Banding = true;
  BandFaulted.clear();
  for (int32_t Top = 0; Top < Height; Top += Band) {
    const int32_t Rows = std::min(Band, Height - Top);
    DrawTop = Top << SuperShift;
    SuperBitmap.StretchDraw({0, -DrawTop, SuperViewport.Right, SuperViewport.Bottom - DrawTop},
                            Bitmap);
    BandCall = 0;
    const TFaultMute Repeated(Top > 0);
    DrawSortedFaces(List);
    if (Width > 0) ReduceRows(DrawRows.data(), BitmapRows.data() + Top, Width, Rows);
  }
}

// Visibility: whole models by their spheres, then faces by facing and, for
// models on the frustum's boundary, by the planes.
void T3DWorld::CollectVisibleFaces(TVisibleIndexArray& List) {
  // Room for every face at once, written in place and cut to what was found.
  size_t Count = List.size(), Faces = 0;
  for (const T3DModel& Model : Models) Faces += Model.Faces.size();
  List.resize(Count + Faces);
  TVisibleIndex* const Out = List.data();
  // A copy the list's stores cannot reach, so that it stays in registers.
  const TVector Eye = Camera.Position;
  const bool Cull = CullBackFaces;
  for (int32_t J = 0; J < static_cast<int32_t>(Models.size()); ++J) {
    const T3DModel& Model = Models[J];
    const TSphereClass C = Camera.ClassifySphere(Model.BoundingSphere);
    if (C == csOutside) continue;
    const TFace* const ModelFaces = Model.Faces.data();
    const int32_t FaceCount = static_cast<int32_t>(Model.Faces.size());
    for (int32_t K = 0; K < FaceCount; ++K) {
      const TFace& Face = ModelFaces[K];
      const TVector D = SubVector(Face.Center, Eye);
      // Also the length FacesAway forms first: the one product, made once.
      const double Depth = DotProduct(D, D);
      // Strictly: a face seen exactly edge-on is drawn.
      if (Cull && FacesAway(Face.Normal, D)) continue;
      if (C == csCrossing) {
        bool Outside = false;
        for (uint8_t P = 0; P < 6 && !Outside; ++P) {
          Outside = !AnyInsidePlane(Camera, P, Model.Vertices, Face.Indices);
        }
        if (Outside) continue;
      }
      Out[Count++] = {J, K, Depth};
    }
  }
  List.resize(Count);
}

// Each vertex a visible face needs is lit, moved into view space and
// projected once, in the order the faces were found. A vertex at or behind
// the camera is left unprojected, and the faces that use it are not drawn.
// Two passes: the first finds the vertices and moves them into view space,
// the second lights and projects them, in the same order. Its loop has no
// test that depends on the faces, so the square roots and divisions of one
// vertex overlap those of the next; nothing in the first pass faults, and
// the second reports any fault in the order one pass would.
void T3DWorld::ProjectVisibleVertices(const TVisibleIndexArray& List) {
  for (T3DModel& Model : Models) {
    for (TVertex& V : Model.Vertices) V.Projected = false;
  }
  // A copy the vertices' stores cannot reach, so that its axes and position
  // stay in registers.
  const TCamera View = Camera;
  for (const TVisibleIndex& Entry : List) {
    T3DModel& Model = Models[Entry.ModelIndex];
    TFace& Face = Model.Faces[Entry.FaceIndex];
    TVector Center = SubVector(Face.Center, View.Position);
    View.ToViewSpace(Center);
    Face.ViewCenter = Center;
    // The index list's ends and the vertices' start held, not read again
    // after every store to a vertex.
    TVertex* const Vertices = Model.Vertices.data();
    const int32_t* const End = Face.Indices.data() + Face.Indices.size();
    for (const int32_t* I = Face.Indices.data(); I != End; ++I) {
      TVertex& V = Vertices[*I];
      if (V.Projected) continue;
      TVector Position = SubVector(V.Position, View.Position);
      View.ToViewSpace(Position);
      if (!(Position.z > 0)) continue;
      V.Projected = true;
      V.ViewPosition = Position;
      ToLight.push_back(&V);
    }
  }
  for (TVertex* const V : ToLight) {
    V->Intensity = VertexLight(*V);
    TScreenPoint Screen{V->ScreenX, V->ScreenY};
    // PerspectiveProject's steps inline; a vertex that faults is reported by
    // it, and the pass goes on.
    if (!ProjectUntrapped(View, V->ViewPosition, Screen)) {
      PerspectiveProject(V->ViewPosition, Screen);
    }
    V->ScreenX = Screen.X;
    V->ScreenY = Screen.Y;
  }
  ToLight.clear();
}

// Far to near, so that nearer faces overwrite farther ones.
void T3DWorld::DrawVisibleFaces(TVisibleIndexArray& List) {
  SortVisible(List);
  DrawSortedFaces(List);
}

void T3DWorld::DrawSortedFaces(const TVisibleIndexArray& List) {
  // Far to near, the plans are read in no order their addresses show: the
  // one four faces on is fetched while this one is drawn.
  constexpr ptrdiff_t Ahead = 4;
  for (auto Entry = List.rbegin(); Entry != List.rend(); ++Entry) {
    if (List.rend() - Entry > Ahead) {
      const TVisibleIndex& Next = Entry[Ahead];
      Prefetch(&Plans[PlanBase[Next.ModelIndex] + Next.FaceIndex]);
    }
    const TFacePlan& Plan = Plans[PlanBase[Entry->ModelIndex] + Entry->FaceIndex];
    switch (Plan.Shader) {
      case fsSkip:
        break;
      case fsFlat:
        FlatFace(Entry->ModelIndex, Entry->FaceIndex);
        break;
      case fsGouraud:
        if (Plan.Corners) {
          // Only the filler can fault here; it reports its own text.
          GouraudPoly(MaxDrawX(), MaxDrawY(), Plan.Tri);
        } else {
          GouraudFace(Entry->ModelIndex, Entry->FaceIndex);
        }
        break;
      case fsPhong:
        PhongFace(Entry->ModelIndex, Entry->FaceIndex);
        break;
    }
  }
}

void T3DWorld::RenderWireframe() {
  Trap("Exception in World RenderWireframe Method", [&] {
    TVisibleIndexArray List;
    for (int32_t J = 0; J < static_cast<int32_t>(Models.size()); ++J) {
      T3DModel& Model = Models[J];
      const TSphereClass C = Camera.ClassifySphere(Model.BoundingSphere);
      if (C == csOutside) continue;
      // Every vertex, with no bookkeeping and no light; one at or behind the
      // camera is not projected and its edges are not drawn.
      for (TVertex& V : Model.Vertices) {
        V.ViewPosition = SubVector(V.Position, Camera.Position);
        Camera.ToViewSpace(V.ViewPosition);
        if (!(V.ViewPosition.z > 0)) continue;
        TScreenPoint Screen{V.ScreenX, V.ScreenY};
        PerspectiveProject(V.ViewPosition, Screen);
        V.ScreenX = Screen.X;
        V.ScreenY = Screen.Y;
      }
      for (int32_t E = 0; E < static_cast<int32_t>(Model.Edges.size()); ++E) {
        TVertex& A = Model.Vertices[Model.Edges[E].V1];
        TVertex& B = Model.Vertices[Model.Edges[E].V2];
        if (!(A.ViewPosition.z > 0) || !(B.ViewPosition.z > 0)) continue;
        if (C == csCrossing) {
          bool Outside = false;
          for (uint8_t P = 0; P < 6 && !Outside; ++P) {
            const bool InsideA = Camera.IsInsidePlane(P, A);
            const bool InsideB = Camera.IsInsidePlane(P, B);
            Outside = !InsideA && !InsideB;
          }
          if (Outside) continue;
        }
        const TVector D = SubVector(MidPoint(A.Position, B.Position), Camera.Position);
        List.push_back({J, E, DotProduct(D, D)});
        // Never cleared here: flags from earlier frames stay set.
        A.Projected = true;
        B.Projected = true;
      }
    }
    if (List.empty()) return;

    SortVisible(List);
    const int32_t Width = Viewport.Right << SuperShift;
    const int32_t Height = Viewport.Bottom << SuperShift;
    for (auto Entry = List.rbegin(); Entry != List.rend(); ++Entry) {
      const T3DModel& Model = Models[Entry->ModelIndex];
      const TEdge& Edge = Model.Edges[Entry->FaceIndex];
      const TVertex& A = Model.Vertices[Edge.V1];
      const TVertex& B = Model.Vertices[Edge.V2];
      DrawLine(LineEnd(A.ScreenX, SuperShift), LineEnd(A.ScreenY, SuperShift),
               LineEnd(B.ScreenX, SuperShift), LineEnd(B.ScreenY, SuperShift), Width, Height,
               static_cast<uint8_t>(Edge.Color >> 16), static_cast<uint8_t>(Edge.Color >> 8),
               static_cast<uint8_t>(Edge.Color));
    }
  });
}

// s = Focal / P.z, then each coordinate as Single. A zero P.z, or any value
// that overflows, is a fault: reported, with Screen left as it was.
void T3DWorld::PerspectiveProject(const TVector& P, TScreenPoint& Screen) {
  if (!ProjectUntrapped(Camera, P, Screen)) {
    ReportFault("Exception in World PerspectiveProject method");
  }
}

}  // namespace Kestrino
