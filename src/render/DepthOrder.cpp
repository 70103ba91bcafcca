// The depth sort: the quicksort `SortByDepth` that defines the order, and
// `SortVisible`, the fast sort that gives the same order.
#include "render/DepthOrder.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/StdGaps.h"

namespace Kestrino {
namespace {

// Digits of 11 bits: six passes cover 64 bits, and a pass whose digit is the
// same for every key is skipped, so typically four or five run.
constexpr int DigitBits = 11;
constexpr uint32_t Buckets = 1u << DigitBits;

struct TKeyed {
  uint64_t Key;  // the depth's bits: for finite depths >= +0 they order as the values
  uint32_t Index;
};

}  // namespace

// Hoare's quicksort, exactly as DepthOrder.h states it: the reference order.
void SortByDepth(TVisibleIndexArray& List, int32_t Lo, int32_t Hi) {
  assert(0 <= Lo && Lo <= Hi && Hi < static_cast<int32_t>(List.size()));
  int32_t I = Lo, J = Hi;
  const double Pivot = List[(Lo + Hi) / 2].Depth;
  do {
    while (List[I].Depth < Pivot) ++I;
    while (List[J].Depth > Pivot) --J;
    if (I <= J) {
      std::swap(List[I], List[J]);
      ++I;
      --J;
    }
  } while (I <= J);
  if (Lo < J) SortByDepth(List, Lo, J);
  if (I < Hi) SortByDepth(List, I, Hi);
}

void SortVisible(TVisibleIndexArray& List) {
  const size_t N = List.size();
  if (N < 2) return;
  // Small lists: the quicksort is as fast, and exact by definition.
  if (N < 64) {
    SortByDepth(List, 0, static_cast<int32_t>(N) - 1);
    return;
  }

  std::vector<TKeyed> A(N), B(N);
  for (size_t I = 0; I < N; ++I) {
    const double Depth = List[I].Depth;
    // Depths are squared distances; anything else takes the exact path.
    if (!(Depth >= 0) || !std::isfinite(Depth)) {
      SortByDepth(List, 0, static_cast<int32_t>(N) - 1);
      return;
    }
    A[I] = {BitCast<uint64_t>(Depth + 0.0), static_cast<uint32_t>(I)};
  }

  // Least significant digit first; each pass is stable, so the result is
  // sorted by the whole key.
  std::array<uint32_t, Buckets> Count;
  for (int Shift = 0; Shift < 64; Shift += DigitBits) {
    Count.fill(0);
    for (const TKeyed& K : A) ++Count[K.Key >> Shift & (Buckets - 1)];
    if (Count[A[0].Key >> Shift & (Buckets - 1)] == N) continue;  // one digit for all
    uint32_t Sum = 0;
    for (uint32_t& C : Count) Sum += std::exchange(C, Sum);
    for (const TKeyed& K : A) B[Count[K.Key >> Shift & (Buckets - 1)]++] = K;
    A.swap(B);
  }

  for (size_t I = 1; I < N; ++I) {
    if (A[I].Key == A[I - 1].Key) {
      SortByDepth(List, 0, static_cast<int32_t>(N) - 1);
      return;
    }
  }
  TVisibleIndexArray Sorted(N);
  for (size_t I = 0; I < N; ++I) Sorted[I] = List[A[I].Index];
  List.swap(Sorted);
}

}  // namespace Kestrino
