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

// The bucket pass uses up to this many buckets an entry, and at most
// MaxBuckets: more cost more to sum than they save the insertion sort, fewer
// leave it more to do.
constexpr size_t BucketsPerEntry = 2;
constexpr size_t MaxBuckets = size_t{1} << 15;

// The insertion sort gives up after this many moves an entry: past it the
// depths crowd into few buckets, and a general sort stays O(n log n).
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
  std::vector<uint32_t> Bucket;  // each entry's bucket
  std::vector<uint32_t> Count;   // all zero between calls: no clearing pass
  std::vector<uint32_t> Start;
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

// One bucket pass on the high bits of each key's distance from the least,
// then an insertion sort that finishes each bucket and finds any two equal
// depths.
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

  // Bucket = (Key - Min) >> Shift, the least shift that leaves fewer than
  // Limit buckets.
  const uint64_t Low = static_cast<uint64_t>(Min);
  const uint64_t Range = static_cast<uint64_t>(Max) - Low;
  const size_t Limit = std::min(N * BucketsPerEntry, MaxBuckets);
  int Shift = std::max(
      static_cast<int>(std::bit_width(Range)) - static_cast<int>(std::bit_width(Limit)), 0);
  Shift += (Range >> Shift) >= Limit;
  // The buckets in use, rounded up to four for the summing loop.
  const size_t Buckets = static_cast<size_t>(((Range >> Shift) + 4) & ~uint64_t{3});

  TSortScratch& S = Scratch();
  S.Entries.resize(N);
  if (S.Bucket.size() < N) S.Bucket.resize(N);
  if (S.Count.size() < Buckets) S.Count.resize(Buckets), S.Start.resize(Buckets);
  uint32_t* const Bucket = S.Bucket.data();
  uint32_t* const Count = S.Count.data();
  uint32_t* const Start = S.Start.data();
  const TVisibleIndex* const From = List.data();
  const TVisibleIndex* const FromEnd = From + N;
  for (const TVisibleIndex* F = From; F < FromEnd; ++F) {
    const uint32_t B = static_cast<uint32_t>((DepthKey(F->Depth) - Low) >> Shift);
    Bucket[F - From] = B;
    ++Count[B];
  }
  for (size_t B = 0, Sum = 0; B < Buckets; B += 4) {
    for (size_t K = B; K < B + 4; ++K) {
      Start[K] = static_cast<uint32_t>(Sum);
      Sum += Count[K];
      Count[K] = 0;
    }
  }
  TVisibleIndex* const Sorted = S.Entries.data();
  TVisibleIndex* const End = Sorted + N;
  const uint32_t* Of = Bucket;
  for (const TVisibleIndex* F = From; F < FromEnd; ++F) Sorted[Start[*Of++]++] = *F;

  // The first bucket holds the least depth: put it first, so that no
  // insertion runs past the start.
  for (TVisibleIndex* P = Sorted;; ++P) {
    if (DepthKey(P->Depth) == Low) {
      std::swap(*Sorted, *P);
      break;
    }
  }
  // Entries are out of order only within a bucket, so this is about linear;
  // past a budget of moves (depths crowded into a few buckets) a general sort
  // takes over. Every neighbour pair of the result is compared where the later
  // one stops (or was passed, so is strictly less): equal depths cannot slip
  // through.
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
