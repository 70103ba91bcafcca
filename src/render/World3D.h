// The software renderer: a world of models, one camera, one point light and a
// 32-bit render bitmap.
//
// `Render` draws one frame over whatever `Bitmap` holds (it never clears):
//  1. whole models are culled by their bounding spheres, faces by facing and
//     by the frustum planes;
//  2. each vertex a visible face needs is lit and projected once;
//  3. faces are sorted far to near (painter's order; there is no depth
//     buffer) and handed to a face shader, which splits them into a fan of
//     triangles for the flat, Gouraud or Phong filler;
//  4. in wireframe mode the models' edges are drawn instead, anti-aliased.
// While supersampling is on, drawing goes to `SuperBitmap`, `SuperFactor`
// times larger on each axis, which `SuperSampleBitmap` then averages down
// into `Bitmap`. With `BandRows` set, a shaded render makes the enlarged
// picture a band of rows at a time (see BandRows): the same pixels from a
// scratch target the size of one band.
//
// Conventions: x to the right, y down, z away from the viewer; pixel rows
// grow with y and row 0 is the top. Pixels are 0x00RRGGBB. Fillers and lines
// write through the row tables and never outside the target, whatever the
// coordinates.
//
// A face or edge with a vertex at or behind the camera (view z <= 0) is not
// drawn and raises no message: polygons are not clipped at the near plane,
// and projecting such a vertex would mirror it.
//
// Threads: a world, with its camera, models and bitmaps, belongs to one
// thread at a time. Different worlds may render on different threads at
// once: the renderer keeps no state outside its world, and what is shared
// by the whole process (the fault reporter, base/Fault.h, and the pixel
// memory, render/Bitmap.h) is safe to use from any thread.
//
// Faults: `Render`, `RenderWireframe`, `PerspectiveProject`, the face shaders,
// the fillers, `SuperSampleBitmap` and `ClearBitmap` each trap and report their
// own fixed text, and return keeping what they drew. Rendering in bands
// reports the same faults, once each, and keeps the same pixels: a triangle
// that faults in one band is not walked in the bands below it, and what
// every band repeats is reported by the first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Fault.h"
#include "geometry/Global.h"
#include "geometry/Model3D.h"
#include "render/Bitmap.h"
#include "render/Camera.h"
#include "render/DepthOrder.h"

namespace Kestrino {

// Triangle corners handed to the fillers, in pixels of the drawing target.
struct TScreenPoint {
  float X = 0, Y = 0;
};

struct TGouraudPoint {
  float X = 0, Y = 0;
  uint32_t Color = 0;  // this corner's pixel value
};

struct TPhongPoint {
  float X = 0, Y = 0;
  TVectorS Normal;
  TVectorS LightVector;  // light - face centre; read from the first corner only
  TVectorS ViewVector;   // face centre - camera; read from the first corner only
};

class T3DWorld {
 public:
  bool Wireframe = false;
  bool PhongShading = false;  // Phong on smooth faces whose highlight is in view
  bool CullBackFaces = true;
  uint8_t Ambient = 0;           // lightness where the light does not reach
  TRect Viewport;                // (0, 0, width, height)
  TRect SuperViewport;           // Viewport scaled by SuperFactor while supersampling
  uint32_t BackgroundColor = 0;  // Windows colour for ClearBitmap
  uint8_t SuperSample = 0;       // even; 0 is off
  uint8_t SuperFactor = 1;       // 1 shl SuperShift
  uint8_t SuperShift = 0;
  TScanlines BitmapRows;  // rows of Bitmap, while supersampling
  TScanlines DrawRows;    // rows of the drawing target: SuperBitmap or Bitmap
  int32_t DrawTop = 0;    // the row of the drawing target that DrawRows[0] holds
  TBitmap SuperBitmap;    // the enlarged target; empty while supersampling is off
  // Rows of Bitmap per band of a supersampled shaded render; 0 renders the
  // whole picture at once. In bands, SuperBitmap holds SuperFactor x BandRows
  // rows, and for each band Render stretches the band's part of Bitmap into
  // it, draws every visible face restricted to the band's rows and reduces
  // it into the band's rows of Bitmap: memory for one band instead of
  // SuperFactor^2 pictures, all of it staying in the cache. The pixels are
  // the whole render's, whatever the height.
  // Wireframe renders whole. Set it before SetSuperSample, which sizes
  // SuperBitmap; Render sizes it again if it was set later.
  int32_t BandRows = 0;
  // The band height the saver's room renders fastest with (measured at
  // 1920 x 1080 and 3840 x 2160, from 8 to 128 rows): 2 x 64 enlarged rows
  // of 7680 pixels are 3.9 MB, which stay in the cache between the stretch,
  // the faces and the reduce. Lower bands walk the room's tall triangles
  // from their tops more often (8 rows took 2.6 times as long), higher ones
  // fall out of the cache.
  static constexpr int32_t CacheBandRows = 64;
  // The caller's promise that byte 3 of every pixel of Bitmap (and so of
  // what is drawn from it) is 0 and stays 0, as in pictures that start
  // zeroed and receive only pixels the renderer made. The Gouraud filler,
  // which keeps byte 3 of the pixels it replaces, then need not read them:
  // the pixels are the same, the first pixel of a row the cache does not
  // hold costs no stall.
  bool Byte3Clear = false;
  std::vector<T3DModel> Models{1};
  TCamera Camera;
  TVector LightPosition;
  uint8_t Diffuse = 0;  // lightness added at full diffuse light
  TBitmap Bitmap;       // the render bitmap

  T3DWorld() = default;
  // The row tables point into the world's own bitmaps.
  T3DWorld(const T3DWorld&) = delete;
  T3DWorld& operator=(const T3DWorld&) = delete;

  // Sets the drawing area (Left and Top 0), the bitmap's size and the
  // camera's screen centre. Call before Camera.SetupFrustum.
  void SetViewport(const TRect& Rect);

  // Level 0 or 1: off. Otherwise the largest even value <= Level, with
  // factor 1 shl (Level shr 1). Levels must stay below 16 (asserted).
  // SuperBitmap and DrawRows cover the whole enlarged viewport, or one band
  // of it while BandRows > 0; DrawTop is 0.
  void SetSuperSample(uint8_t Level);

  void Render();
  void RenderWireframe();

  // Projects a view-space point into viewport pixels.
  void PerspectiveProject(const TVector& P, TScreenPoint& Screen);

  // Face shaders: light one face and fill its fan of triangles.
  void FlatFace(int32_t ModelIndex, int32_t FaceIndex);
  void GouraudFace(int32_t ModelIndex, int32_t FaceIndex);
  void PhongFace(int32_t ModelIndex, int32_t FaceIndex);

  // Triangle fillers. MaxX and MaxY are the last column and row of the
  // drawing target. Coverage: rows Nearest(Y0) up to but not including
  // Nearest(Y2); in each, columns Nearest(left edge) up to but not including
  // Nearest(right edge), clipped to 0..MaxX and 0..MaxY. Only the rows
  // DrawRows holds are drawn: DrawTop up to DrawTop + DrawRows.size() - 1.
  void FlatPoly(int32_t MaxX, int32_t MaxY, const TScreenPoint (&Tri)[3], uint32_t Color);
  void GouraudPoly(int32_t MaxX, int32_t MaxY, const TGouraudPoint (&Tri)[3]);
  void PhongPoly(int32_t MaxX, int32_t MaxY, const TPhongPoint (&Tri)[3], uint8_t Hue,
                 uint8_t Saturation, uint8_t Diffuse, uint8_t Ambient, uint8_t SpecularIntensity,
                 uint8_t SpecularExponent);

  // Averages each SuperFactor x SuperFactor block of the drawing target into
  // one pixel of Bitmap; byte 3 of Bitmap is kept.
  void SuperSampleBitmap();

  // Fills Bitmap's viewport with BackgroundColor.
  void ClearBitmap();

  // One line of colour (R, G, B) into the drawing target of Width x Height
  // pixels: anti-aliased in 16.16 fixed point when slanted, both ends
  // included; with the pen, end left out, when horizontal or vertical.
  void DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Width, int32_t Height,
                uint8_t R, uint8_t G, uint8_t B);

  // The vertex lightness: Ambient plus Diffuse times the rounded cosine of
  // incidence, capped at 255; Ambient alone when the light is behind.
  uint8_t VertexLight(const TVertex& V) const;

  // The face lightness: as VertexLight but from the face centre and normal,
  // and truncated.
  uint8_t FlatLight(const TFace& F) const;

 private:
  // The three passes of a shaded Render. CollectVisibleFaces appends the
  // faces that survive the sphere, facing and plane tests, with their depth
  // keys; ProjectVisibleVertices lights and projects each vertex those faces
  // use, once; DrawVisibleFaces sorts them and shades them far to near.
  void CollectVisibleFaces(TVisibleIndexArray& List);
  void ProjectVisibleVertices(const TVisibleIndexArray& List);
  void DrawVisibleFaces(TVisibleIndexArray& List);
  // Decides each face's shader for DrawSortedFaces (see TFacePlan).
  void PlanFaces(const TVisibleIndexArray& List);
  // Shades the faces of a sorted List far to near, as PlanFaces planned.
  void DrawSortedFaces(const TVisibleIndexArray& List);
  // Corner K of a smooth face for the Gouraud filler: the vertex's position
  // in the drawing target and its pixel. Leaves the vertex's lightness in
  // the face's colour, as shading the face does.
  TGouraudPoint GouraudCorner(const T3DModel& Model, TFace& Face, size_t K);

  // The visible faces of the frame being drawn; kept, with its storage,
  // between frames.
  TVisibleIndexArray Visible;
  // The vertices the vertex pass moved into view space, to light and
  // project; kept, with its storage, between frames.
  std::vector<TVertex*> ToLight;
  // How a visible face is shaded: not at all (a corner at or behind the
  // camera), flat, Gouraud or Phong; for a Gouraud triangle, its corners.
  enum TFaceShader : uint8_t { fsSkip, fsFlat, fsGouraud, fsPhong };
  struct TFacePlan {
    TFaceShader Shader = fsSkip;
    bool Corners = false;  // Tri holds the triangle's Gouraud corners
    TGouraudPoint Tri[3];
  };
  // The plan of face F of model M is Plans[PlanBase[M] + F]; only the
  // visible faces' plans are current.
  std::vector<TFacePlan> Plans;
  std::vector<size_t> PlanBase;
  // The supersampled shaded render band by band, from the visible faces.
  void RenderBands(TVisibleIndexArray& List);
  // Sizes SuperBitmap to Rows rows of the enlarged width, unless it has that
  // size, and points DrawRows at it from row 0.
  void SizeSuperBitmap(int32_t Rows);
  // Averages Height rows of SuperFactor x SuperFactor blocks from the rows
  // at Source into the rows at Dest, Width pixels each.
  void ReduceRows(const uint32_t* const* Source, uint32_t* const* Dest, int32_t Width,
                  int32_t Height);

  // HSLToRGB of the colours the Gouraud shader met lately: a ball has two
  // face colours and a few dozen vertex lightnesses, so nearly every corner
  // of a frame finds its pixel here rather than converting it again. Direct
  // mapped; a key is the whole colour with bit 24 set, so no key is 0.
  struct TPixelMemo {
    static constexpr uint32_t Size = 512;
    uint32_t Key[Size] = {};
    uint32_t Pixel[Size] = {};
    uint32_t Convert(THSL Colour);
  };
  TPixelMemo GouraudPixels;

  // The bitmap behind DrawRows.
  TBitmap& DrawTarget() { return SuperSample > 0 ? SuperBitmap : Bitmap; }

  // The last column and row of the drawing target, as the fillers take them.
  int32_t MaxDrawX() const { return (Viewport.Right << SuperShift) - 1; }
  int32_t MaxDrawY() const { return (Viewport.Bottom << SuperShift) - 1; }

  // Band by band, the fillers are called in the same order in every band,
  // so the K-th call of a band draws the same triangle as the K-th call of
  // any other. A triangle whose walk faulted in one band (reported there)
  // is not walked again (BandFaulted[K] set): the whole render would have
  // stopped it at that row. What the face shaders repeat in every band is
  // reported by the first band only.
  bool Banding = false;
  uint32_t BandCall = 0;
  std::vector<uint8_t> BandFaulted;

  // Runs a filler's body under its trap, and in bands skips a triangle that
  // faulted in an earlier band.
  template <class TBody>
  void FillerTrap(const char* Text, TBody&& Body);

  // The last row the fillers may draw: MaxY, or the last one DrawRows holds.
  int32_t DrawBottom(int32_t MaxY) const {
    return static_cast<int32_t>(
        std::min<int64_t>(MaxY, DrawTop + static_cast<int64_t>(DrawRows.size()) - 1));
  }
};

template <class TBody>
void T3DWorld::FillerTrap(const char* Text, TBody&& Body) {
  if (!Banding) {
    Trap(Text, std::forward<TBody>(Body));
    return;
  }
  const uint32_t Call = BandCall++;
  if (Call < BandFaulted.size() && BandFaulted[Call]) return;
  // A filler's own fault is new in whichever band it happens.
  const TFaultMute Heard(false);
  if (!Trap(Text, std::forward<TBody>(Body))) {
    if (BandFaulted.size() <= Call) BandFaulted.resize(Call + 1);
    BandFaulted[Call] = 1;
  }
}

}  // namespace Kestrino
