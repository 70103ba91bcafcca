// Our frame against Mesa's llvmpipe drawing the same frame through OSMesa.
//
// Ours is the whole frame as the saver runs it (restore, move, step, render,
// copy). The peer is handed the triangles our Render drew, taken from the
// world after that Render: the screen corners our projection computed, the
// colours our Gouraud lighting gave each corner, the faces in our far-to-near
// order. It then does only what a rasteriser does: restores last frame's
// dirty rectangles from the room picture (glDrawPixels of each rectangle;
// OSMesa on llvmpipe draws into a buffer of its own and copies it into the
// caller's at glFinish, so a memcpy into the caller's buffer would be
// overwritten), draws the triangles with smooth colour and no depth test through
// an orthographic projection of our screen coordinates, and waits for them
// with glFinish. Its timed work leaves out the move, the physics, the
// visibility tests, the lighting and the projection; it is a lower bound for
// what a GL renderer would need per frame, not a like-for-like frame.
//
// llvmpipe reads LP_NUM_THREADS once, when the first context is made, so
// the thread count is a switch of this program (--peer_threads=N), set
// before any context exists; run it once per count.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/HugePages.h"
#include "render/ColorConv.h"
#include "render/DepthOrder.h"
#include "shell/SaverGlobals.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

// The same as the saver's own benchmarks, for a fair comparison: bitmaps in
// huge pages, the same seed, 30 frames for the balls to fly in.
const bool HugePages = (UseHugePagesForPixels(), true);
constexpr int WarmUpFrames = 30;

double Fastest(const std::vector<double>& Times) {
  return *std::min_element(Times.begin(), Times.end());
}

void BuildScene(TSaverGlobals& G, const benchmark::State& State, uint8_t Mode) {
  G.DisplayBitmap.SetSize(static_cast<int32_t>(State.range(0)),
                          static_cast<int32_t>(State.range(1)));
  G.NumBalls = static_cast<int32_t>(State.range(2));
  G.Radius = static_cast<int32_t>(State.range(3));
  G.RenderMode = Mode;
  G.SeedSource = [] { return 2024u; };
  Initialize(G);
  for (int K = 0; K < WarmUpFrames; ++K) ProcessNextFrame(G);
}

// One corner as glVertexPointer and glColorPointer read it, interleaved.
struct TPeerVertex {
  float X, Y;
  uint8_t R, G, B, A;
};

void AddCorner(std::vector<TPeerVertex>& Out, const TVertex& V, uint32_t Color) {
  Out.push_back({V.ScreenX, V.ScreenY, static_cast<uint8_t>(Color >> 16),
                 static_cast<uint8_t>(Color >> 8), static_cast<uint8_t>(Color), 255});
}

// The triangles the last Render drew, far to near. Render keeps its list of
// visible faces to itself, so the list is found again with the same tests
// (sphere, facing, frustum planes; the planes are still the frame's) and
// sorted with the same sort; the corners' positions and lightness are what
// that Render left in the vertices. The fan is split as the face shaders
// split it.
void CollectTriangles(T3DWorld& World, std::vector<TPeerVertex>& Out) {
  Out.clear();
  const TCamera& Camera = World.Camera;
  TVisibleIndexArray List;
  for (int32_t J = 0; J < static_cast<int32_t>(World.Models.size()); ++J) {
    const T3DModel& Model = World.Models[J];
    const TSphereClass C = Camera.ClassifySphere(Model.BoundingSphere);
    if (C == csOutside) continue;
    for (int32_t K = 0; K < static_cast<int32_t>(Model.Faces.size()); ++K) {
      const TFace& Face = Model.Faces[K];
      const TVector D = SubVector(Face.Center, Camera.Position);
      if (World.CullBackFaces && DotProduct(Face.Normal, UnitVector(D)) > 0) continue;
      bool Outside = false;
      for (uint8_t P = 0; C == csCrossing && P < 6 && !Outside; ++P) {
        Outside = std::none_of(Face.Indices.begin(), Face.Indices.end(), [&](int32_t I) {
          return Camera.IsInsidePlane(P, Model.Vertices[I]);
        });
      }
      if (!Outside) List.push_back({J, K, DotProduct(D, D)});
    }
  }
  SortVisible(List);
  for (auto Entry = List.rbegin(); Entry != List.rend(); ++Entry) {
    const T3DModel& Model = World.Models[Entry->ModelIndex];
    const TFace& Face = Model.Faces[Entry->FaceIndex];
    const auto& Ix = Face.Indices;
    if (Ix.size() < 3 || !std::all_of(Ix.begin(), Ix.end(),
                                      [&](int32_t I) { return Model.Vertices[I].Projected; })) {
      continue;
    }
    THSL Color = Face.Color;
    const auto Corner = [&](int32_t I) {
      const TVertex& V = Model.Vertices[I];
      if (Face.Smooth) Color.Lightness = V.Intensity;
      AddCorner(Out, V, HSLToRGB(Color));
    };
    if (!Face.Smooth) Color.Lightness = World.FlatLight(Face);
    for (size_t K = 1; K + 1 < Ix.size(); ++K) {
      Corner(Ix[0]);
      Corner(Ix[K]);
      Corner(Ix[K + 1]);
    }
  }
}

// The balls' screen rectangles of the frame just drawn, which the next frame
// restores.
std::vector<TRect> DirtyRects(const TSaverGlobals& G) {
  std::vector<TRect> Rects;
  TRect R;
  for (int32_t I = 0; I < G.NumBalls; ++I) {
    if (BoundingRect(G, I, R)) Rects.push_back(R);
  }
  return Rects;
}

// Rect of Source into the same rectangle of the current context's picture.
void DrawRect(const TBitmap& Source, const TRect& R) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  glPixelStorei(GL_UNPACK_ROW_LENGTH, Source.Stride());
  glRasterPos2i(R.Left, R.Top);
  glDrawPixels(R.Right - R.Left, R.Bottom - R.Top, GL_BGRA, GL_UNSIGNED_BYTE,
               Source.Row(R.Top) + R.Left);
}

// The share of pixels whose colour differs from ours by more than a few
// steps in any channel: a check that the peer drew the same frame.
double DifferingShare(const TBitmap& Peer, const TBitmap& Ours) {
  int64_t Differing = 0;
  for (int32_t Y = 0; Y < Ours.Height(); ++Y) {
    const uint32_t* A = Peer.Row(Y);
    const uint32_t* B = Ours.Row(Y);
    for (int32_t X = 0; X < Ours.Width(); ++X) {
      for (int Shift = 0; Shift < 24; Shift += 8) {
        const int Step = int((A[X] >> Shift) & 255) - int((B[X] >> Shift) & 255);
        if (Step > 4 || Step < -4) {
          ++Differing;
          break;
        }
      }
    }
  }
  return double(Differing) / (double(Ours.Width()) * Ours.Height());
}

// Arguments: width, height, balls, radius, mode (0 flat, 1 Gouraud, 2 Phong,
// 3 wireframe).
void BM_OurFrame(benchmark::State& State) {
  TSaverGlobals G;
  BuildScene(G, State, static_cast<uint8_t>(State.range(4)));
  for (auto _ : State) ProcessNextFrame(G);
}

// Arguments: width, height, balls, radius, whole (1: the frame; 0: only its
// farthest triangle and no restore, which leaves what OSMesa costs a frame
// however little is drawn). Gouraud only. Each iteration steps our scene
// untimed, then times the peer drawing that frame.
void BM_PeerFrame(benchmark::State& State) {
  TSaverGlobals G;
  BuildScene(G, State, mdGouraud);
  T3DWorld& World = *G.World;
  const int32_t Width = World.Bitmap.Width(), Height = World.Bitmap.Height();

  // The peer's picture is in our pixel layout (bytes blue, green, red,
  // alpha: OSMesa's BGRA); its rows run up in GL's window coordinates, so our
  // screen y is GL's window y, unflipped.
  TBitmap Picture(Width, Height);
  OSMesaContext Context = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
  if (!Context || !OSMesaMakeCurrent(Context, Picture.Row(0), GL_UNSIGNED_BYTE, Width, Height)) {
    State.SkipWithError("no OSMesa context");
    if (Context) OSMesaDestroyContext(Context);
    return;
  }
  OSMesaPixelStore(OSMESA_ROW_LENGTH, Picture.Stride());
  OSMesaPixelStore(OSMESA_Y_UP, 1);
  glViewport(0, 0, Width, Height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Width, 0, Height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  State.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  // It starts as ours after the warm-up.
  DrawRect(World.Bitmap, {0, 0, Width, Height});

  std::vector<TPeerVertex> Triangles;
  std::vector<TRect> Dirty = DirtyRects(G);
  double TriangleCount = 0;
  for (auto _ : State) {
    ProcessNextFrame(G);
    CollectTriangles(World, Triangles);
    if (State.range(4) == 0) {
      Triangles.resize(std::min<size_t>(Triangles.size(), 3));
      Dirty.clear();
    }
    TriangleCount += double(Triangles.size() / 3);
    const auto Start = std::chrono::steady_clock::now();
    for (const TRect& R : Dirty) DrawRect(G.RenderBackground, R);
    if (!Triangles.empty()) {
      glVertexPointer(2, GL_FLOAT, sizeof(TPeerVertex), &Triangles[0].X);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TPeerVertex), &Triangles[0].R);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Triangles.size()));
    }
    glFinish();
    const auto End = std::chrono::steady_clock::now();
    State.SetIterationTime(std::chrono::duration<double>(End - Start).count());
    Dirty = DirtyRects(G);
  }
  State.counters["triangles"] = TriangleCount / double(std::max<int64_t>(1, State.iterations()));
  if (State.range(4) != 0) State.counters["differing"] = DifferingShare(Picture, World.Bitmap);
  const char* Threads = std::getenv("LP_NUM_THREADS");
  State.counters["lp_threads"] = Threads ? std::atof(Threads) : 0;
  OSMesaDestroyContext(Context);
}

// The four scenes: each display size with the default balls (5 of radius
// 100) and with the most and largest (20 of radius 200), followed by Last's
// values.
void Scenes(benchmark::internal::Benchmark* B, std::vector<int64_t> Last) {
  for (const auto& [W, H] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (const auto& [Balls, Radius] : {std::pair{5, 100}, std::pair{20, 200}}) {
      for (int64_t L : Last) B->Args({W, H, Balls, Radius, L});
    }
  }
}

BENCHMARK(BM_OurFrame)
    ->ArgNames({"w", "h", "balls", "radius", "mode"})
    ->Apply([](benchmark::internal::Benchmark* B) {
      Scenes(B, {0, 1, 2, 3});
    })
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PeerFrame)
    ->ArgNames({"w", "h", "balls", "radius", "whole"})
    ->Apply([](benchmark::internal::Benchmark* B) {
      Scenes(B, {1, 0});
    })
    ->UseManualTime()
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrino

// --peer_threads=N sets LP_NUM_THREADS before the first context is made; the
// rest of the command line is Google Benchmark's.
int main(int argc, char** argv) {
  constexpr std::string_view Switch = "--peer_threads=";
  std::vector<char*> Args;
  for (int I = 0; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg.substr(0, Switch.size()) == Switch) {
      setenv("LP_NUM_THREADS", std::string(Arg.substr(Switch.size())).c_str(), 1);
    } else {
      Args.push_back(argv[I]);
    }
  }
  int Count = static_cast<int>(Args.size());
  benchmark::Initialize(&Count, Args.data());
  if (benchmark::ReportUnrecognizedArguments(Count, Args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
