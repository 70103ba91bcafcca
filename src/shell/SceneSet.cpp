#include "shell/SceneSet.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "base/Fault.h"

namespace Kestrino {

// Threads 1 .. N - 1 of a set, waiting for a job; thread 0 is the caller.
class TSceneSet::TWorkers {
 public:
  using TJob = void (*)(const void* Context, int32_t Thread);

  explicit TWorkers(int32_t ACount) : Count(ACount) {
    for (int32_t I = 1; I < Count; ++I) Threads.emplace_back([this, I] { Serve(I); });
  }

  ~TWorkers() {
    {
      std::lock_guard Lock(Mutex);
      Stopping = true;
    }
    Started.notify_all();
    for (std::thread& T : Threads) T.join();
  }

  int32_t Size() const { return Count; }

  // Runs Job(Context, I) on thread I for every I, the caller's share first,
  // and returns when all are done, passing on the first exception any
  // threw. A plain function and its context, so that a frame allocates
  // nothing.
  void Run(TJob Job, const void* Context) {
    {
      std::lock_guard Lock(Mutex);
      Current = Job;
      CurrentContext = Context;
      Pending = Count - 1;
      Failure = nullptr;
      ++Generation;
    }
    Started.notify_all();
    std::exception_ptr Own;
    try {
      Job(Context, 0);
    } catch (...) {
      Own = std::current_exception();
    }
    std::unique_lock Lock(Mutex);
    Finished.wait(Lock, [this] { return Pending == 0; });
    Current = nullptr;
    CurrentContext = nullptr;
    if (Own) std::rethrow_exception(Own);
    if (Failure) std::rethrow_exception(Failure);
  }

 private:
  void Serve(int32_t Index) {
    uint64_t Seen = 0;
    for (;;) {
      TJob Job;
      const void* Context;
      {
        std::unique_lock Lock(Mutex);
        Started.wait(Lock, [&] { return Stopping || Generation != Seen; });
        if (Stopping) return;
        Seen = Generation;
        Job = Current;
        Context = CurrentContext;
      }
      std::exception_ptr Thrown;
      try {
        Job(Context, Index);
      } catch (...) {
        Thrown = std::current_exception();
      }
      {
        std::lock_guard Lock(Mutex);
        if (Thrown && !Failure) Failure = Thrown;
        --Pending;
      }
      Finished.notify_one();
    }
  }

  const int32_t Count;
  std::vector<std::thread> Threads;
  std::mutex Mutex;
  std::condition_variable Started, Finished;
  TJob Current = nullptr;
  const void* CurrentContext = nullptr;
  uint64_t Generation = 0;
  int32_t Pending = 0;
  bool Stopping = false;
  std::exception_ptr Failure;
};

int32_t SceneThreads(int32_t Scenes, int32_t Cpus) { return std::max(1, std::min(Scenes, Cpus)); }

TSceneSet::TSceneSet(TBitmapView Display, std::vector<TRect> SceneRects, const TSettings& Settings,
                     uint32_t RunSeed, int32_t Cpus)
    : Rects(std::move(SceneRects)), Scenes(Rects.size()), HeldFaults(Rects.size()) {
  Workers = std::make_unique<TWorkers>(SceneThreads(Count(), Cpus));
  // Each scene is built on the thread that will step it: the room's one
  // supersampled render is most of the work of starting.
  ForEachScene([&](int32_t K) {
    const TRect& R = Rects[static_cast<size_t>(K)];
    const int32_t Width = R.Right - R.Left, Height = R.Bottom - R.Top;
    if (Width < MinSceneSide || Height < MinSceneSide) return;
    Scenes[static_cast<size_t>(K)].emplace(Display.Sub(R), Settings, SceneSeed(RunSeed, K));
  });
}

TSceneSet::~TSceneSet() = default;

template <class TJob>
void TSceneSet::ForEachScene(TJob&& Job) {
  const int32_t N = Count(), T = Workers->Size();
  // Thread I owns scenes I, I + T, I + 2T, ...
  const auto Share = [&](int32_t I) {
    for (int32_t K = I; K < N; K += T) {
      std::vector<std::string>& Held = HeldFaults[static_cast<size_t>(K)];
      Held.clear();
      const TFaultHold Hold(Held);
      Job(K);
    }
  };
  using TShare = decltype(Share);
  try {
    Workers->Run([](const void* Context, int32_t I) { (*static_cast<const TShare*>(Context))(I); },
                 &Share);
  } catch (...) {
    // What was reported before a fault escaped is still told.
    ReportHeldFaults();
    throw;
  }
  ReportHeldFaults();
}

void TSceneSet::ReportHeldFaults() {
  for (std::vector<std::string>& Held : HeldFaults) {
    for (const std::string& Text : Held) ReportFault(Text.c_str());
    Held.clear();
  }
}

void TSceneSet::ProcessNextFrame() {
  ForEachScene([this](int32_t K) {
    if (std::optional<TScene>& S = Scenes[static_cast<size_t>(K)]) S->ProcessNextFrame();
  });
}

const TScene* TSceneSet::Scene(int32_t Index) const {
  const std::optional<TScene>& S = Scenes[static_cast<size_t>(Index)];
  return S ? &*S : nullptr;
}

void TSceneSet::AddDrawnRects(std::vector<TRect>& Drawn) const {
  for (int32_t K = 0; K < Count(); ++K) {
    const TScene* S = Scene(K);
    if (S == nullptr) continue;
    S->AddDrawnRects(Drawn, Rect(K).Left, Rect(K).Top);
  }
}

int32_t TSceneSet::ThreadCount() const { return Workers->Size(); }

}  // namespace Kestrino
