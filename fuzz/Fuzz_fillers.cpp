// The triangle fillers and the line drawer with any coordinates, colours
// and normals, into a target inside a guard band: any pixel written outside
// the target stops the run. Where the Gouraud filler has its SSE2 policy, a
// Gouraud triangle is also walked by it and by the portable one into rows
// of their own allocations: any difference in the pixels or in faulting
// stops the run (and the sanitiser any access past a row).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Canvas.h"
#include "FuzzSupport.h"
#include "FuzzValues.h"
#include "render/GouraudFill.h"
#include "render/TriangleWalk.h"

using namespace Kestrino;

namespace {

TVectorS AnyVector(FuzzedDataProvider& Input) {
  return {AnyFloat(Input, 1), AnyFloat(Input, 1), AnyFloat(Input, 1)};
}

#if defined(__SSE2__)
// Walks Tri with Fill over rows that start as Before; whether it faulted.
template <class TFill>
bool WalkInto(const TFill& Fill, const TGouraudPoint (&Tri)[3], int32_t Width,
              std::vector<std::vector<uint32_t>>& Rows) {
  std::vector<uint32_t*> Table;
  for (auto& Row : Rows) Table.push_back(Row.data());
  try {
    TriangleWalk::TWalker<TFill>(Fill, Table.data(), Width - 1,
                                 static_cast<int32_t>(Rows.size()) - 1)
        .Walk(Tri[0], Tri[1], Tri[2]);
    return false;
  } catch (const EFault&) {
    return true;
  }
}

template <bool KeepByte3>
void ComparePolicies(const TGouraudPoint (&Tri)[3], int32_t Width, int32_t Height, uint32_t Fill) {
  using namespace GouraudFill;
  std::vector<std::vector<uint32_t>> Portable(Height, std::vector<uint32_t>(Width, Fill));
  std::vector<std::vector<uint32_t>> Lanes = Portable;
  const bool PortableFaults = WalkInto(TGouraudFill<KeepByte3>(), Tri, Width, Portable);
  const bool LanesFault = WalkInto(TargetFiller<KeepByte3>(Width - 1), Tri, Width, Lanes);
  FUZZ_CHECK(LanesFault == PortableFaults);
  FUZZ_CHECK(Lanes == Portable);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  SilenceFaults();
  FuzzedDataProvider Input(Data, Size);
  const int32_t Width = Input.ConsumeIntegralInRange<int32_t>(1, 48);
  const int32_t Height = Input.ConsumeIntegralInRange<int32_t>(1, 48);
  TGuardedCanvas Canvas(Width, Height, 0x123456);
  T3DWorld& World = Canvas.World;
  const float Near = static_cast<float>(std::max(Width, Height));

  // A few primitives into the same target, as a frame draws them.
  for (int Shape = 0; Shape < 4 && Input.remaining_bytes() > 0; ++Shape) {
    switch (Input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        TScreenPoint Tri[3];
        for (TScreenPoint& P : Tri) P = {AnyFloat(Input, Near), AnyFloat(Input, Near)};
        World.FlatPoly(Width - 1, Height - 1, Tri, Input.ConsumeIntegral<uint32_t>());
        break;
      }
      case 1: {
        TGouraudPoint Tri[3];
        for (TGouraudPoint& P : Tri) {
          P = {AnyFloat(Input, Near), AnyFloat(Input, Near), Input.ConsumeIntegral<uint32_t>()};
        }
        World.GouraudPoly(Width - 1, Height - 1, Tri);
#if defined(__SSE2__)
        const uint32_t Fill = Input.ConsumeIntegral<uint32_t>();
        ComparePolicies<false>(Tri, Width, Height, Fill);
        ComparePolicies<true>(Tri, Width, Height, Fill);
#endif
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
        for (uint8_t& B : Bytes) B = Input.ConsumeIntegral<uint8_t>();
        World.PhongPoly(Width - 1, Height - 1, Tri, Bytes[0], Bytes[1], Bytes[2], Bytes[3],
                        Bytes[4], Bytes[5]);
        break;
      }
      default: {
        int32_t Ends[4];
        for (int32_t& E : Ends) {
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
  FUZZ_CHECK(Canvas.GuardIntact());
  return 0;
}
