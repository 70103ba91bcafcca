// The triangle fillers and the line drawer with any coordinates, colours
// and normals, into a target inside a guard band: any pixel written outside
// the target stops the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "Canvas.h"
#include "FuzzSupport.h"
#include "FuzzValues.h"

using namespace Kestrino;

namespace {

// A braced list is evaluated left to right, so the input fills the three components in a fixed
// order.
TVectorS AnyVector(FuzzedDataProvider& Input) {
  return {AnyFloat(Input, 1), AnyFloat(Input, 1), AnyFloat(Input, 1)};
}

}  // namespace

// Reads a target size, then up to four shapes, each picked by a selector from 0 to 3. Input that
// runs out inside a shape still completes it, since the provider then returns the low end of each
// range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  SilenceFaults();
  FuzzedDataProvider Input(Data, Size);
  const int32_t Width = Input.ConsumeIntegralInRange<int32_t>(1, 48);
  const int32_t Height = Input.ConsumeIntegralInRange<int32_t>(1, 48);
  TGuardedCanvas Canvas(Width, Height, 0x123456);
  T3DWorld& World = Canvas.World;
  // The longer side sets the scale for AnyFloat: at 48 the usual coordinates run from -48 to 96,
  // so shapes cross every edge.
  const float Near = static_cast<float>(std::max(Width, Height));

  // A few primitives into the same target, as a frame draws them.
  for (int Shape = 0; Shape < 4 && Input.remaining_bytes() > 0; ++Shape) {
    switch (Input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        TScreenPoint Tri[3];
        for (TScreenPoint& P : Tri) P = {AnyFloat(Input, Near), AnyFloat(Input, Near)};
        // The fillers get the last column and row, while DrawLine below gets the full width and
        // height.
        World.FlatPoly(Width - 1, Height - 1, Tri, Input.ConsumeIntegral<uint32_t>());
        break;
      }
      case 1: {
        TGouraudPoint Tri[3];
        for (TGouraudPoint& P : Tri) {
          P = {AnyFloat(Input, Near), AnyFloat(Input, Near), Input.ConsumeIntegral<uint32_t>()};
        }
        World.GouraudPoly(Width - 1, Height - 1, Tri);
        break;
      }
      case 2: {
        TPhongPoint Tri[3];
        for (TPhongPoint& P : Tri) {
          P.X = AnyFloat(Input, Near);
          P.Y = AnyFloat(Input, Near);
          P.Normal = AnyVector(Input);
          P.LightVector = AnyVector(Input);
          P.ViewVector = AnyVector(Input);
        }
        uint8_t Bytes[6];
        // Drawn into an array first because C++ leaves the evaluation order of call arguments
        // unspecified.
        for (uint8_t& B : Bytes) B = Input.ConsumeIntegral<uint8_t>();
        World.PhongPoly(Width - 1, Height - 1, Tri, Bytes[0], Bytes[1], Bytes[2], Bytes[3],
                        Bytes[4], Bytes[5]);
        break;
      }
      default: {
        int32_t Ends[4];
        for (int32_t& E : Ends) {
          // Width bounds the near range for both x and y ends: 48 gives -96 to 144. The other
          // branch allows any 32-bit value, so extreme ends are tried too.
          E = Input.ConsumeBool() ? Input.ConsumeIntegralInRange<int32_t>(-2 * Width, 3 * Width)
                                  : Input.ConsumeIntegral<int32_t>();
        }
        World.DrawLine(Ends[0], Ends[1], Ends[2], Ends[3], Width, Height,
                       Input.ConsumeIntegral<uint8_t>(), Input.ConsumeIntegral<uint8_t>(),
                       Input.ConsumeIntegral<uint8_t>());
        break;
      }
    }
  }
  // Checked once after all the shapes, so a failure may come from any of them.
  FUZZ_CHECK(Canvas.GuardIntact());
  return 0;
}
