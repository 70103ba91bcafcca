// kestrino-soak: runs the saver's scene for a long time without a display
// and reports what a long night on a real screen would show.
//
//   kestrino-soak [--frames N] [--size WxH] [--mode flat|gouraud|phong|wireframe]
//                 [--balls N] [--radius R] [--restitution P] [--seed S]
//
// With restitution 100 no bounce loses energy, so the balls never settle and
// every frame keeps the physics, the renderer and the dirty rectangles busy.
// It reports:
// - every fault message (a recorder replaces the message box; expected: none);
// - the resident set after 1,000 frames and at the end, from
//   /proc/self/statm, in all and anonymous memory alone: the frame loop
//   allocates nothing that it keeps, so the anonymous pages must agree
//   within a page or two;
// - for each ball, the frames it spent inside the room, the frames it was
//   out through the open front and relaunched, and the frames its centre was
//   beyond a wall, the floor or the ceiling, with the longest such run. A
//   ball beyond a plane has left the room for good, or is about to.
// Exits 1 when a fault was reported, a ball was beyond a plane, or the
// anonymous resident set grew by more than two pages; 2 on bad usage, which
// is one line on stderr. Numbers are read as the settings file reads them;
// --balls, --radius and --restitution take the settings dialog's ranges.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Fault.h"
#include "shell/CommandOptions.h"
#include "shell/SaverGlobals.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

struct TOptions {
  int64_t Frames = 1000000;
  int32_t Width = 160, Height = 120;
  TRenderMode Mode = mdPhong;
  int32_t Balls = 5;
  int32_t Radius = 25;  // at 160 x 120 about what 100 is on a 640 x 480 display
  int32_t Restitution = 100;
  uint32_t Seed = 1;
};

// Frames a ball spent in each place.
struct TBallRecord {
  int64_t Inside = 0;
  int64_t Front = 0;   // out through the open front, being sent back in
  int64_t Beyond = 0;  // centre beyond a wall, the floor or the ceiling
  int64_t Run = 0;     // the current run of frames beyond
  int64_t LongestRun = 0;
  double DeepestBeyond = 0;  // design units past a plane, at worst
};

// Relaunches happen where the frame loop does them: centre z below -100.
constexpr double FrontZ = -100;

// Resident pages: all of them, and those of anonymous memory (heap, stacks)
// alone. The rest are pages of the program and its libraries, which come in
// as code runs for the first time (a rare bounce, the first relaunch) and say
// nothing about leaks.
struct TResident {
  int64_t All = 0;
  int64_t Anonymous = 0;
};

TResident ResidentPages() {
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0, Shared = 0;
  Statm >> Size >> Resident >> Shared;
  return {Resident, Resident - Shared};
}

const TCommandLine& SoakCommandLine() {
  static const TCommandLine Line{
      .Program = "kestrino-soak",
      .About =
          "Runs the saver's scene for a long time without a display and reports faults,\n"
          "memory and balls that left the room; exits 1 when any of those went wrong.",
      .Options = {{opFrames, "1000000", TIntRange{1000, std::numeric_limits<int32_t>::max()}},
                  {opSize, "160x120", TIntRange{MinSceneSide, 4096}},
                  {opMode, "phong"},
                  {opBalls, "5"},
                  {opRadius, "25"},
                  {opRestitution, "100"},
                  {opSeed, "1"}},
  };
  return Line;
}

// The options, or (Error not empty) what is wrong with them; Help for
// --help.
struct TParsed {
  TOptions Options;
  std::string Error;
  bool Help = false;
};

TParsed ParseOptions(int Argc, char** Argv) {
  const TParsedOptions P = ParseCommandLine(SoakCommandLine(), {Argv + 1, Argv + Argc});
  const TOptionValues& V = P.Values;
  TParsed Parsed{{}, P.Error, V.Help};
  TOptions& O = Parsed.Options;
  O.Frames = V.Frames.value_or(O.Frames);
  if (V.Size) {
    O.Width = V.Size->Width;
    O.Height = V.Size->Height;
  }
  O.Mode = static_cast<TRenderMode>(V.Setting[stRenderMode].value_or(O.Mode));
  O.Balls = V.Setting[stNumBalls].value_or(O.Balls);
  O.Radius = V.Setting[stRadius].value_or(O.Radius);
  O.Restitution = V.Setting[stRestitution].value_or(O.Restitution);
  O.Seed = V.Seed.value_or(O.Seed);
  return Parsed;
}

// Where each ball is after a frame.
void RecordBalls(const TPhysics& Physics, std::vector<TBallRecord>& Balls) {
  for (int32_t I = 0; I < Physics.BodyCount; ++I) {
    const TBody& B = Physics.Bodies[I];
    TBallRecord& R = Balls[I];
    double Worst = 0;
    for (const TPlane& P : Physics.Planes) {
      Worst = std::min(Worst, DotProduct(P.Normal, SubVector(B.Position, P.Point)));
    }
    if (Worst < 0) {
      ++R.Beyond;
      R.LongestRun = std::max(R.LongestRun, ++R.Run);
      R.DeepestBeyond = std::max(R.DeepestBeyond, -Worst);
    } else {
      R.Run = 0;
      ++(B.Position.z < FrontZ ? R.Front : R.Inside);
    }
  }
}

// Prints the faults, one line for each text; whether there were any.
bool ReportFaults(const std::vector<std::string>& Faults) {
  std::map<std::string, int64_t> Texts;
  for (const std::string& T : Faults) ++Texts[T];
  std::printf("faults %zu\n", Faults.size());
  for (const auto& [Text, Count] : Texts)
    std::printf("  %lld x %s\n", (long long)Count, Text.c_str());
  return !Faults.empty();
}

// Prints each ball's record; whether any was beyond a plane.
bool ReportBalls(const std::vector<TBallRecord>& Balls) {
  bool Escaped = false;
  for (size_t I = 0; I < Balls.size(); ++I) {
    const TBallRecord& R = Balls[I];
    std::printf("ball %zu: inside %lld, front %lld, beyond %lld (longest run %lld, deepest %.3g)\n",
                I, static_cast<long long>(R.Inside), static_cast<long long>(R.Front),
                static_cast<long long>(R.Beyond), static_cast<long long>(R.LongestRun),
                R.DeepestBeyond);
    Escaped = Escaped || R.Beyond > 0;
  }
  return Escaped;
}

// Prints the resident sets; whether the anonymous one grew by more than two
// pages.
bool ReportMemory(const TResident& At1000, const TResident& AtEnd) {
  const long PageBytes = sysconf(_SC_PAGESIZE);
  const auto Kib = [PageBytes](int64_t Pages) {
    return static_cast<long long>(Pages * PageBytes / 1024);
  };
  std::printf("rss after 1000 frames %lld KiB, at the end %lld KiB (%+lld pages)\n",
              Kib(At1000.All), Kib(AtEnd.All), static_cast<long long>(AtEnd.All - At1000.All));
  std::printf("anonymous rss after 1000 frames %lld KiB, at the end %lld KiB (%+lld pages)\n",
              Kib(At1000.Anonymous), Kib(AtEnd.Anonymous),
              static_cast<long long>(AtEnd.Anonymous - At1000.Anonymous));
  return AtEnd.Anonymous - At1000.Anonymous > 2;
}

int Soak(const TOptions& O) {
  TFaultRecorder Faults;
  TSettings Settings;
  Settings.NumBalls = O.Balls;
  Settings.Radius = O.Radius;
  Settings.RenderMode = O.Mode;
  Settings.Restitution = static_cast<uint8_t>(O.Restitution);
  TScene Scene(O.Width, O.Height, Settings, O.Seed);

  const TSaverGlobals& G = Scene.State();
  const TPhysics& Physics = *G.Physics;
  std::vector<TBallRecord> Balls(static_cast<size_t>(Physics.BodyCount));
  TResident At1000;
  const auto Start = std::chrono::steady_clock::now();
  const auto Elapsed = [&Start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  };
  for (int64_t Frame = 1; Frame <= O.Frames; ++Frame) {
    Scene.ProcessNextFrame();
    RecordBalls(Physics, Balls);
    if (Frame == 1000) At1000 = ResidentPages();
    if (Frame % 100000 == 0) {
      const TResident Now = ResidentPages();
      std::fprintf(stderr, "%lld frames, %.0f s, rss %lld pages (%lld anonymous)\n",
                   static_cast<long long>(Frame), Elapsed(), static_cast<long long>(Now.All),
                   static_cast<long long>(Now.Anonymous));
    }
  }
  const TResident AtEnd = ResidentPages();
  const double Seconds = Elapsed();

  std::printf("mode %s, %dx%d, %d balls of radius %d, restitution %d, seed %u\n",
              std::string(RenderModeNames[O.Mode]).c_str(), O.Width, O.Height, G.NumBalls, G.Radius,
              O.Restitution, O.Seed);
  std::printf("frames %lld in %.1f s (%.0f a second)\n", static_cast<long long>(O.Frames), Seconds,
              O.Frames / Seconds);
  const bool Grew = ReportMemory(At1000, AtEnd);
  const bool Faulted = ReportFaults(Faults.Texts);
  const bool Escaped = ReportBalls(Balls);
  const bool Failed = Faulted || Escaped || Grew;
  std::printf("%s\n", Failed ? "FAILED" : "ok");
  return Failed ? 1 : 0;
}

}  // namespace
}  // namespace Kestrino

int main(int Argc, char** Argv) {
  const Kestrino::TParsed Parsed = Kestrino::ParseOptions(Argc, Argv);
  if (!Parsed.Error.empty()) {
    std::fprintf(stderr, "kestrino-soak: %s\n", Parsed.Error.c_str());
    return 2;
  }
  if (Parsed.Help) {
    std::fputs(HelpText(Kestrino::SoakCommandLine()).c_str(), stdout);
    return 0;
  }
  return Kestrino::Soak(Parsed.Options);
}
