// The depth sort: the quicksort `SortByDepth` that defines the order, and
// `SortVisible`, the fast sort that gives the same order.
#include "render/DepthOrder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/StdGaps.h"

namespace Kestrino {
namespace {

// Below this many entries the quicksort is as fast, and exact by definition.
constexpr size_t SmallList = 64;

// Two counting passes of DigitBits each, least significant first, over the
// top 2 x DigitBits bits in which the keys differ: 4,096 counters, and no
// data-dependent branch. The entries that share those bits are left to the
// insertion sort, which seldom has any to move: comparisons that mostly
// fail would be mispredicted at every entry.
constexpr int DigitBits = 11;
constexpr uint32_t Radix = 1u << DigitBits;

// The insertion sort gives up after this many moves an entry: past it the
// depths crowd into few values of the top bits, and a general sort stays
// O(n log n).
constexpr size_t MoveBudget = 8;

// The bits of +infinity: a key at or above it is an infinity or a NaN. A
// negative depth's key has its sign bit set, so it is below 0 as a signed
// number.
constexpr uint64_t InfinityBits = 0x7FF0000000000000u;

// The depth's bits: for finite depths >= +0 they order as the values. -0.0
// (which a sum of squares never gives) has its sign bit set, so it is a
// negative key and takes the exact path.
inline uint64_t DepthKey(double Depth) { return BitCast<uint64_t>(Depth); }

// Storage the fast sort reuses from one call to the next. Each thread has
// its own, so worlds rendering on different threads never share it.
struct TSortScratch {
  TVisibleIndexArray Entries;    // the sorted list, exchanged with the caller's
  TVisibleIndexArray Between;    // the list after the first pass
  std::vector<uint32_t> Digits;  // each entry's top bits, in both orders
  std::vector<uint32_t> Count;   // both passes' counts, all zero between calls
};

TSortScratch& Scratch() {
  thread_local TSortScratch S;
  return S;
}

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

// Two counting passes on the high bits of each key's distance from the
// least, then an insertion sort that finishes what they leave and finds any
// two equal depths.
void SortVisible(TVisibleIndexArray& List) {
  const size_t N = List.size();
  if (N < 2) return;
  const auto Quicksort = [&List, N] { SortByDepth(List, 0, static_cast<int32_t>(N) - 1); };
  if (N < SmallList) return Quicksort();

  // Signed, so that a negative depth's key (sign bit set) is below 0.
  int64_t Min = INT64_MAX, Max = INT64_MIN;
  for (const TVisibleIndex& E : List) {
    const int64_t Key = static_cast<int64_t>(DepthKey(E.Depth));
    Min = std::min(Min, Key);
    Max = std::max(Max, Key);
  }
  // Depths are squared distances; anything else, or all depths equal, takes
  // the exact path.
  if (Min < 0 || Max >= static_cast<int64_t>(InfinityBits) || Min == Max) return Quicksort();

  // Each key's top 2 x DigitBits bits of its distance from the least.
  const uint64_t Low = static_cast<uint64_t>(Min);
  const uint64_t Range = static_cast<uint64_t>(Max) - Low;
  const int Shift = std::max(static_cast<int>(std::bit_width(Range)) - 2 * DigitBits, 0);

  TSortScratch& S = Scratch();
  S.Entries.resize(N);
  S.Between.resize(N);
  if (S.Digits.size() < 2 * N) S.Digits.resize(2 * N);
  if (S.Count.size() < 2 * Radix) S.Count.assign(2 * Radix, 0);
  uint32_t* const Top = S.Digits.data();
  uint32_t* const TopBetween = Top + N;
  uint32_t* const LowCount = S.Count.data();
  uint32_t* const HighCount = LowCount + Radix;
  const TVisibleIndex* const From = List.data();
  for (size_t I = 0; I < N; ++I) {
    const auto D = static_cast<uint32_t>((DepthKey(From[I].Depth) - Low) >> Shift);
    Top[I] = D;
    ++LowCount[D & (Radix - 1)];
    ++HighCount[D >> DigitBits];
  }
  for (uint32_t B = 0, LowSum = 0, HighSum = 0; B < Radix; ++B) {
    LowSum += std::exchange(LowCount[B], LowSum);
    HighSum += std::exchange(HighCount[B], HighSum);
  }
  // By the low digit into Between, then, stably, by the high digit.
  TVisibleIndex* const Between = S.Between.data();
  for (size_t I = 0; I < N; ++I) {
    const uint32_t At = LowCount[Top[I] & (Radix - 1)]++;
    Between[At] = From[I];
    TopBetween[At] = Top[I];
  }
  TVisibleIndex* const Sorted = S.Entries.data();
  TVisibleIndex* const End = Sorted + N;
  for (size_t I = 0; I < N; ++I) Sorted[HighCount[TopBetween[I] >> DigitBits]++] = Between[I];
  // The counters now hold the buckets' ends; zero for the next call.
  std::fill(LowCount, LowCount + 2 * Radix, 0u);

  // The least depth is among the first entries: put it first, so that no
  // insertion runs past the start.
  for (TVisibleIndex* P = Sorted;; ++P) {
    if (DepthKey(P->Depth) == Low) {
      std::swap(*Sorted, *P);
      break;
    }
  }
  // Entries are out of order only among those with the same top bits, so
  // this is about linear; past a budget of moves (depths crowded into a few
  // of them) a general sort takes over. Every neighbour pair of the result
  // is compared where the later one stops (or was passed, so is strictly
  // less): equal depths cannot slip through.
  const auto ByDepth = [](const TVisibleIndex& A, const TVisibleIndex& B) {
    return A.Depth < B.Depth;
  };
  ptrdiff_t Budget = static_cast<ptrdiff_t>(MoveBudget * N);
  for (TVisibleIndex* P = Sorted + 1; P < End; ++P) {
    if (P[-1].Depth < P->Depth) continue;
    // Equal depths: the quicksort's own order, from the list as it was built.
    if (P[-1].Depth == P->Depth) return Quicksort();
    const TVisibleIndex E = *P;
    TVisibleIndex* Q = P;
    do {
      *Q = Q[-1];
      --Q;
    } while (Q[-1].Depth > E.Depth);
    *Q = E;
    if (Q[-1].Depth == E.Depth) return Quicksort();
    Budget -= P - Q;
    if (Budget < 0) {
      std::sort(Sorted, End, ByDepth);
      if (std::adjacent_find(Sorted, End, [](const TVisibleIndex& A, const TVisibleIndex& B) {
            return A.Depth == B.Depth;
          }) != End) {
        return Quicksort();
      }
      break;
    }
  }
  List.swap(S.Entries);
}

}  // namespace Kestrino
