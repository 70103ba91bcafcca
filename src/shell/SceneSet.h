// Several scenes side by side on one picture, one per monitor, each built
// and stepped on a thread of its own.
//
// Each scene draws into its own rectangle of the picture, through a view of
// it, and shares nothing with the others, so the threads need no lock: a
// frame of the set is a frame of every scene, run in parallel, and returns
// when all are done. Each scene's pixels are exactly those of a scene of its
// size and seed drawn alone (TScene). The front end keeps the frame clock
// and shows the picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/Bitmap.h"
#include "shell/Monitors.h"
#include "shell/SaverSettings.h"
#include "shell/Scene.h"

namespace Kestrino {

class TSceneSet {
 public:
  // Scenes on Rects of Display, scene K seeded SceneSeed(RunSeed, K) and
  // built at once. The rectangles lie inside Display and do not overlap;
  // one whose width or height is below MinSceneSide gets no scene, and its
  // pixels are left alone. Display (often a view of what a window shows)
  // outlives the set. Threads: the threads that build and step the scenes,
  // the caller's included, at most one per scene; 0 takes one per scene up
  // to the number of cores.
  TSceneSet(const TBitmap& Display, std::vector<TRect> Rects, const TSettings& Settings,
            uint32_t RunSeed, int32_t Threads = 0);
  ~TSceneSet();
  TSceneSet(const TSceneSet&) = delete;
  TSceneSet& operator=(const TSceneSet&) = delete;

  // One frame of every scene.
  void ProcessNextFrame();

  int32_t Count() const { return static_cast<int32_t>(Rects.size()); }
  const TRect& Rect(int32_t Index) const { return Rects[static_cast<size_t>(Index)]; }
  // Scene Index, or null for a rectangle too small for one.
  const TScene* Scene(int32_t Index) const;
  // Appends the rectangles of Display where each scene's balls were drawn
  // in its last frame: after a frame, only they and the ones from before it
  // differ from the picture before the frame.
  void AddDrawnRects(std::vector<TRect>& Rects) const;
  // The threads that step the scenes, the caller's included.
  int32_t ThreadCount() const;

 private:
  class TWorkers;

  // Runs Job(Scene) for every scene, each on the thread that owns it.
  template <class TJob>
  void ForEachScene(TJob&& Job);

  const std::vector<TRect> Rects;
  std::vector<std::optional<TScene>> Scenes;
  std::unique_ptr<TWorkers> Workers;
};

// The threads a set of Scenes uses by default: one per scene, at most one
// per core, and at least one.
int32_t DefaultSceneThreads(int32_t Scenes);

}  // namespace Kestrino
