// Several scenes side by side on one picture, one per monitor, each built
// and stepped on a thread of its own.
//
// Each scene draws into its own rectangle of the picture, through a view of
// it, and shares nothing with the others, so the threads need no lock: a
// frame of the set is a frame of every scene, run in parallel, and returns
// when all are done. Each scene's pixels are exactly those of a scene of its
// size and seed drawn alone (TScene). The front end keeps the frame clock
// and shows the picture.
//
// Faults. What the scenes report while the set builds them or runs a frame
// is held back on each thread and reported by the set's caller, on the
// caller's thread, once every scene is done: scene 0's reports first, then
// scene 1's, each scene's in the order it made them. A front end's reporter
// therefore runs only on the thread that owns its window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  // outlives the set. Cpus: the processors the process may use (the front
  // end asks its platform); the set builds and steps the scenes on one
  // thread per scene, the caller's included, but on no more threads than
  // Cpus, and on at least one.
  TSceneSet(TBitmapView Display, std::vector<TRect> Rects, const TSettings& Settings,
            uint32_t RunSeed, int32_t Cpus);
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

  // Runs Job(Scene) for every scene, each on the thread that owns it, then
  // reports on this thread what the scenes reported.
  template <class TJob>
  void ForEachScene(TJob&& Job);
  void ReportHeldFaults();

  const std::vector<TRect> Rects;
  std::vector<std::optional<TScene>> Scenes;
  // What scene K reported in the current job, held for the caller's thread.
  std::vector<std::vector<std::string>> HeldFaults;
  std::unique_ptr<TWorkers> Workers;
};

// The threads a set of Scenes uses on Cpus processors: one per scene, at
// most one per processor, and at least one.
int32_t SceneThreads(int32_t Scenes, int32_t Cpus);

}  // namespace Kestrino
