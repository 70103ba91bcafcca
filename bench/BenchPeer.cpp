// Our frame against Mesa's llvmpipe drawing the same frame through OSMesa.
//
// Ours is the whole frame as the saver runs it (restore, move, step, render,
// copy). The peer is handed the triangles our Render drew, taken from the
// world after that Render: the screen corners our projection computed, the
// colours our Gouraud lighting gave each corner, the faces in our far-to-near
// order. It then does only what a rasteriser does, the way a GL program
// would do it at its best: into a framebuffer object (so OSMesa has no whole
// picture to copy out at glFinish) it blits last frame's dirty rectangles
// from a second one holding the room picture, draws the triangles with
// smooth colour and no depth test through an orthographic projection of our
// screen coordinates, and reads back only the rectangles that changed (where
// a ball was and where it is now), as ours copies only those. Its timed work
// leaves out the move, the physics, the visibility tests, the lighting and
// the projection; it is a lower bound for what a GL renderer would need per
// frame, not a like-for-like frame.
//
// Both sides are timed the same way: the mean a frame over the same Frames
// frames after the same warm-up (repeat the run for a spread), each side's
// timed work in a function of its own (TimedOurFrame, TimedPeerFrame) that
// bench/peer-callgrind.sh counts instructions in.
//
// llvmpipe reads LP_NUM_THREADS once, when the first context is made, so
// the thread count is a switch of this program (--peer_threads=N), set
// before any context exists; run it once per count. The default is 0: all
// the work on the calling thread, as ours does (1 would add a rasteriser
// thread beside the calling one).
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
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
// Timed frames a run, the same on both sides (--frames=N).
int Frames = 200;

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

// The rectangles a frame changes: where the balls were (Before) and where
// they are now (After), each clipped to the Width x Height picture.
std::vector<TRect> ChangedRects(const std::vector<TRect>& Before, const std::vector<TRect>& After,
                                int32_t Width, int32_t Height) {
  std::vector<TRect> Rects;
  for (const auto* List : {&Before, &After}) {
    for (TRect R : *List) {
      R.Left = std::max(R.Left, 0);
      R.Top = std::max(R.Top, 0);
      R.Right = std::min(R.Right, Width);
      R.Bottom = std::min(R.Bottom, Height);
      if (R.Right > R.Left && R.Bottom > R.Top) Rects.push_back(R);
    }
  }
  return Rects;
}

[[gnu::noinline]] void TimedOurFrame(TSaverGlobals& G) { ProcessNextFrame(G); }

// Arguments: width, height, balls, radius, mode (0 flat, 1 Gouraud, 2 Phong,
// 3 wireframe).
void BM_OurFrame(benchmark::State& State) {
  TSaverGlobals G;
  BuildScene(G, State, static_cast<uint8_t>(State.range(4)));
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    TimedOurFrame(G);
    const auto End = std::chrono::steady_clock::now();
    State.SetIterationTime(std::chrono::duration<double>(End - Start).count());
  }
}

// The framebuffer-object entry points, from OSMesa (GL_ARB_framebuffer_object
// or GL_EXT_framebuffer_object with GL_EXT_framebuffer_blit).
struct TFramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC Gen = nullptr;
  PFNGLBINDFRAMEBUFFERPROC Bind = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC Texture2D = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC Check = nullptr;
  PFNGLBLITFRAMEBUFFERPROC Blit = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC Delete = nullptr;

  // Empty when the context offers framebuffer objects with blits; otherwise
  // what is missing. Needs a current context.
  std::string Load() {
    const char* Ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string_view All = Ext ? Ext : "";
    const auto Has = [&](std::string_view Name) {
      for (size_t At = All.find(Name); At != std::string_view::npos; At = All.find(Name, At + 1)) {
        const size_t After = At + Name.size();
        if ((At == 0 || All[At - 1] == ' ') && (After == All.size() || All[After] == ' ')) {
          return true;
        }
      }
      return false;
    };
    // The ARB names and the EXT ones take the same arguments.
    const char* Suffix = "";
    if (!Has("GL_ARB_framebuffer_object")) {
      if (!Has("GL_EXT_framebuffer_object") || !Has("GL_EXT_framebuffer_blit")) {
        return "neither GL_ARB_framebuffer_object nor GL_EXT_framebuffer_object with "
               "GL_EXT_framebuffer_blit in GL_EXTENSIONS";
      }
      Suffix = "EXT";
    }
    const auto Get = [&](auto& Call, const char* Name) {
      Call = reinterpret_cast<std::remove_reference_t<decltype(Call)>>(
          OSMesaGetProcAddress((std::string(Name) + Suffix).c_str()));
    };
    Get(Gen, "glGenFramebuffers");
    Get(Bind, "glBindFramebuffer");
    Get(Texture2D, "glFramebufferTexture2D");
    Get(Check, "glCheckFramebufferStatus");
    Get(Blit, "glBlitFramebuffer");
    Get(Delete, "glDeleteFramebuffers");
    if (!Gen || !Bind || !Texture2D || !Check || !Blit || !Delete) {
      return "OSMesa lacks a framebuffer-object entry point";
    }
    return {};
  }
};

// A framebuffer object on a texture of Source's size holding Source's
// pixels. Its rows run up in GL's window coordinates from Source's row 0, so
// our screen y is GL's window y, unflipped.
struct TPictureTarget {
  GLuint Texture = 0, Framebuffer = 0;

  bool Make(const TFramebufferCalls& Fb, const TBitmap& Source) {
    glGenTextures(1, &Texture);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, Source.Stride());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Source.Width(), Source.Height(), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, Source.Row(0));
    Fb.Gen(1, &Framebuffer);
    Fb.Bind(GL_FRAMEBUFFER, Framebuffer);
    Fb.Texture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Texture, 0);
    return Fb.Check(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  void Free(const TFramebufferCalls& Fb) {
    if (Framebuffer) Fb.Delete(1, &Framebuffer);
    if (Texture) glDeleteTextures(1, &Texture);
  }
};

// The peer's frame: restores Dirty from Room into Frame (which is bound for
// drawing), draws Triangles and reads Changed back into Picture.
void PeerFrame(const TFramebufferCalls& Fb, const TPictureTarget& Room, const TPictureTarget& Frame,
               const std::vector<TRect>& Dirty, const std::vector<TPeerVertex>& Triangles,
               const std::vector<TRect>& Changed, TBitmap& Picture) {
  Fb.Bind(GL_READ_FRAMEBUFFER, Room.Framebuffer);
  for (const TRect& R : Dirty) {
    Fb.Blit(R.Left, R.Top, R.Right, R.Bottom, R.Left, R.Top, R.Right, R.Bottom, GL_COLOR_BUFFER_BIT,
            GL_NEAREST);
  }
  if (!Triangles.empty()) {
    glVertexPointer(2, GL_FLOAT, sizeof(TPeerVertex), &Triangles[0].X);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TPeerVertex), &Triangles[0].R);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Triangles.size()));
  }
  Fb.Bind(GL_READ_FRAMEBUFFER, Frame.Framebuffer);
  for (const TRect& R : Changed) {
    glReadPixels(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, GL_BGRA, GL_UNSIGNED_BYTE,
                 Picture.Row(R.Top) + R.Left);
  }
  // Reading back waits for the drawing; with nothing to read this does.
  if (Changed.empty()) glFinish();
}

[[gnu::noinline]] void TimedPeerFrame(const TFramebufferCalls& Fb, const TPictureTarget& Room,
                                      const TPictureTarget& Frame, const std::vector<TRect>& Dirty,
                                      const std::vector<TPeerVertex>& Triangles,
                                      const std::vector<TRect>& Changed, TBitmap& Picture) {
  PeerFrame(Fb, Room, Frame, Dirty, Triangles, Changed, Picture);
}

// Arguments: width, height, balls, radius, whole (1: the frame; 0: only its
// farthest triangle, no restore and no readback, which leaves what OSMesa
// costs a frame however little is drawn). Gouraud only. Each iteration steps
// our scene untimed, then times the peer drawing that frame.
void BM_PeerFrame(benchmark::State& State) {
  TSaverGlobals G;
  BuildScene(G, State, mdGouraud);
  T3DWorld& World = *G.World;
  const int32_t Width = World.Bitmap.Width(), Height = World.Bitmap.Height();

  // OSMesa's own buffer is one pixel: everything is drawn into framebuffer
  // objects, so there is nothing for it to copy out.
  uint32_t Unused = 0;
  OSMesaContext Context = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
  if (!Context || !OSMesaMakeCurrent(Context, &Unused, GL_UNSIGNED_BYTE, 1, 1)) {
    State.SkipWithError("no OSMesa context");
    if (Context) OSMesaDestroyContext(Context);
    return;
  }
  TFramebufferCalls Fb;
  TPictureTarget Room, Frame;
  if (const std::string Missing = Fb.Load(); !Missing.empty()) {
    State.SkipWithError(Missing.c_str());
    OSMesaDestroyContext(Context);
    return;
  }
  // The frame starts as ours after the warm-up.
  if (!Room.Make(Fb, G.RenderBackground) || !Frame.Make(Fb, World.Bitmap)) {
    State.SkipWithError("framebuffer object incomplete");
    Room.Free(Fb);
    Frame.Free(Fb);
    OSMesaDestroyContext(Context);
    return;
  }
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

  TBitmap Picture(Width, Height);
  for (int32_t Y = 0; Y < Height; ++Y) {
    std::memcpy(Picture.Row(Y), World.Bitmap.Row(Y), sizeof(uint32_t) * size_t(Width));
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, Picture.Stride());
  std::vector<TPeerVertex> Triangles;
  std::vector<TRect> Dirty = DirtyRects(G), Changed;
  // Untimed, on both sides of the comparison: llvmpipe compiles its code
  // for this state at the first draw, blit and readback. Restoring the last
  // warm-up frame's rectangles and drawing its triangles again leaves the
  // picture as it was.
  CollectTriangles(World, Triangles);
  Changed = ChangedRects(Dirty, Dirty, Width, Height);
  PeerFrame(Fb, Room, Frame, Dirty, Triangles, Changed, Picture);
  double TriangleCount = 0;
  for (auto _ : State) {
    ProcessNextFrame(G);
    CollectTriangles(World, Triangles);
    std::vector<TRect> Now = DirtyRects(G);
    Changed = ChangedRects(Dirty, Now, Width, Height);
    if (State.range(4) == 0) {
      Triangles.resize(std::min<size_t>(Triangles.size(), 3));
      Dirty.clear();
      Changed.clear();
    }
    TriangleCount += double(Triangles.size() / 3);
    const auto Start = std::chrono::steady_clock::now();
    TimedPeerFrame(Fb, Room, Frame, Dirty, Triangles, Changed, Picture);
    const auto End = std::chrono::steady_clock::now();
    State.SetIterationTime(std::chrono::duration<double>(End - Start).count());
    Dirty = std::move(Now);
  }
  State.counters["triangles"] = TriangleCount / double(std::max<int64_t>(1, State.iterations()));
  if (State.range(4) != 0) State.counters["differing"] = DifferingShare(Picture, World.Bitmap);
  const char* Threads = std::getenv("LP_NUM_THREADS");
  State.counters["lp_threads"] = Threads ? std::atof(Threads) : 0;
  Room.Free(Fb);
  Frame.Free(Fb);
  OSMesaDestroyContext(Context);
}

// The four scenes: each display size with the default balls (5 of radius
// 100) and with the most and largest (20 of radius 200), followed by Last's
// values.
void Scenes(benchmark::internal::Benchmark* B, const std::vector<int64_t>& Last) {
  for (const auto& [W, H] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (const auto& [Balls, Radius] : {std::pair{5, 100}, std::pair{20, 200}}) {
      for (int64_t L : Last) B->Args({W, H, Balls, Radius, L});
    }
  }
}

// Registered once the command line has set Frames.
void RegisterBenchmarks() {
  benchmark::RegisterBenchmark("BM_OurFrame", BM_OurFrame)
      ->ArgNames({"w", "h", "balls", "radius", "mode"})
      ->Apply([](benchmark::internal::Benchmark* B) {
        Scenes(B, {0, 1, 2, 3});
      })
      ->Iterations(Frames)
      ->UseManualTime()
      ->ComputeStatistics("min", Fastest)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PeerFrame", BM_PeerFrame)
      ->ArgNames({"w", "h", "balls", "radius", "whole"})
      ->Apply([](benchmark::internal::Benchmark* B) {
        Scenes(B, {1, 0});
      })
      ->Iterations(Frames)
      ->UseManualTime()
      ->ComputeStatistics("min", Fastest)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace Kestrino

// --peer_threads=N sets LP_NUM_THREADS (0 unless given) before the first
// context is made; --frames=N sets the timed frames a run (200 unless
// given); the rest of the command line is Google Benchmark's.
int main(int argc, char** argv) {
  constexpr std::string_view ThreadsSwitch = "--peer_threads=", FramesSwitch = "--frames=";
  std::string Threads = "0";
  std::vector<char*> Args;
  for (int I = 0; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg.substr(0, ThreadsSwitch.size()) == ThreadsSwitch) {
      Threads = std::string(Arg.substr(ThreadsSwitch.size()));
    } else if (Arg.substr(0, FramesSwitch.size()) == FramesSwitch) {
      Kestrino::Frames =
          std::max(1, std::atoi(std::string(Arg.substr(FramesSwitch.size())).c_str()));
    } else {
      Args.push_back(argv[I]);
    }
  }
  setenv("LP_NUM_THREADS", Threads.c_str(), 1);
  Kestrino::RegisterBenchmarks();
  int Count = static_cast<int>(Args.size());
  benchmark::Initialize(&Count, Args.data());
  if (benchmark::ReportUnrecognizedArguments(Count, Args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
