// Render of small random models in all four modes: a few vertices and faces
// from the input (indices always valid), a camera anywhere and turned any
// way, so that vertices fall behind it, beside it or on it, and a light
// anywhere. Two frames, optionally supersampled, into a guarded target.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "Canvas.h"
#include "FuzzSupport.h"
#include "FuzzValues.h"
#include "geometry/Global.h"

using namespace Kestrino;

namespace {

void BuildModel(FuzzedDataProvider& Input, T3DModel& M, bool Smooth) {
  const int32_t VertexCount = Input.ConsumeIntegralInRange<int32_t>(3, 8);
  M.Vertices.resize(VertexCount);
  for (TVertex& V : M.Vertices) {
    V.Position = {AnyDouble(Input, 600), AnyDouble(Input, 600), AnyDouble(Input, 600)};
  }
  const int32_t FaceCount = Input.ConsumeIntegralInRange<int32_t>(1, 6);
  M.Faces.resize(FaceCount);
  for (TFace& F : M.Faces) {
    F.Indices.resize(Input.ConsumeIntegralInRange<size_t>(3, 4));
    for (int32_t& I : F.Indices) I = Input.ConsumeIntegralInRange<int32_t>(0, VertexCount - 1);
    F.Color = RGBToHSL(Input.ConsumeIntegral<uint32_t>());
    F.Smooth = Smooth && Input.ConsumeBool();
  }
  M.Color = Input.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
  M.SpecularIntensity = Input.ConsumeIntegral<uint8_t>();
  M.SpecularExponent = Input.ConsumeIntegral<uint8_t>();
  M.FaceNormal();
  M.ComputeVertexNormals();
  M.AssignEdges();
  for (TEdge& E : M.Edges) E.Color = Input.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
  M.ComputeFaceCenters();
  M.ComputeBoundingSphere();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  SilenceFaults();
  FuzzedDataProvider Input(Data, Size);
  const int32_t Width = Input.ConsumeIntegralInRange<int32_t>(2, 40);
  const int32_t Height = Input.ConsumeIntegralInRange<int32_t>(2, 40);
  const uint8_t Mode = Input.ConsumeIntegralInRange<uint8_t>(0, 3);
  TGuardedCanvas Canvas(Width, Height, 0x203040);
  T3DWorld& World = Canvas.World;
  World.Wireframe = Mode == 3;
  World.PhongShading = Mode == 2;
  World.CullBackFaces = Input.ConsumeBool();
  World.Ambient = Input.ConsumeIntegral<uint8_t>();
  World.Diffuse = Input.ConsumeIntegral<uint8_t>();
  if (Input.ConsumeBool()) World.SetSuperSample(2);

  TCamera& Camera = World.Camera;
  Camera.Position = {AnyDouble(Input, 400), AnyDouble(Input, 400), AnyDouble(Input, 400)};
  const TVector Axis = UnitVector({AnyDouble(Input, 1), AnyDouble(Input, 1), AnyDouble(Input, 1)});
  const TMatrix Turn = RotationMatrix(Axis, AnyDouble(Input, 7));
  RotateVectorByMatrix(Camera.Forward, Turn);
  RotateVectorByMatrix(Camera.Down, Turn);
  RotateVectorByMatrix(Camera.Right, Turn);
  Camera.Focal = Input.ConsumeIntegralInRange<int32_t>(1, 2000);
  Camera.NearDistance = Input.ConsumeFloatingPointInRange<double>(0.5, 200);
  Camera.FarDistance = Camera.NearDistance + Input.ConsumeFloatingPointInRange<double>(1, 20000);
  Camera.SetupFrustum();
  World.LightPosition = {AnyDouble(Input, 1000), AnyDouble(Input, 1000), AnyDouble(Input, 1000)};

  World.Models.resize(Input.ConsumeIntegralInRange<size_t>(1, 2));
  for (T3DModel& M : World.Models) BuildModel(Input, M, Mode != 0);

  World.Render();
  FUZZ_CHECK(Canvas.GuardIntact());
  // A second frame after a move: the per-frame flags of the first are stale.
  for (T3DModel& M : World.Models) M.Translate({AnyDouble(Input, 50), AnyDouble(Input, 50), 0});
  World.Render();
  FUZZ_CHECK(Canvas.GuardIntact());
  return 0;
}
