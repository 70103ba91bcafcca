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
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

struct TOptions {
  int64_t Frames = 1000000;
  int32_t Width = 160, Height = 120;
  uint8_t Mode = 2;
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

constexpr const char* Usage =
    "usage: kestrino-soak [--frames N (>= 1000)] [--size WxH] "
    "[--mode flat|gouraud|phong|wireframe]\n"
    "                     [--balls N] [--radius R] [--restitution P] [--seed S]\n";

constexpr int32_t MinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

// The options, or (Error not empty) what is wrong with them; Help for
// --help.
struct TParsed {
  TOptions Options;
  std::string Error;
  bool Help = false;
};

TParsed ParseOptions(int Argc, char** Argv) {
  TParsed P;
  TOptions& O = P.Options;
  const auto Number = [&P](const std::string& Name, const std::string& Text, TIntRange Range) {
    const TOptionNumber Read = ReadOptionNumber(Name, Text, Range);
    if (P.Error.empty()) P.Error = Read.Error;
    return Read.Value;
  };
  for (int I = 1; I < Argc && P.Error.empty(); ++I) {
    const std::string Name = Argv[I];
    if (Name == "--help" || Name == "-h") {
      P.Help = true;
      continue;
    }
    static const std::string_view Known[] = {"--frames", "--size",        "--mode", "--balls",
                                             "--radius", "--restitution", "--seed"};
    if (std::find(std::begin(Known), std::end(Known), Name) == std::end(Known)) {
      P.Error = "unknown option '" + Name + "'";
      break;
    }
    if (I + 1 >= Argc) {
      P.Error = Name + " needs a value";
      break;
    }
    const std::string Value = Argv[++I];
    if (Name == "--frames") {
      O.Frames = Number(Name, Value, {1000, MaxInt});
    } else if (Name == "--size") {
      const TOptionSize Size = ReadOptionSize(Name, Value, {2, 4096});
      P.Error = Size.Error;
      O.Width = Size.Width;
      O.Height = Size.Height;
    } else if (Name == "--mode") {
      static const std::string_view Modes[] = {"flat", "gouraud", "phong", "wireframe"};
      const auto Found = std::find(std::begin(Modes), std::end(Modes), Value);
      if (Found == std::end(Modes)) {
        P.Error = "--mode needs flat, gouraud, phong or wireframe, not '" + Value + "'";
      }
      O.Mode = static_cast<uint8_t>(Found - std::begin(Modes));
    } else if (Name == "--balls") {
      O.Balls = Number(Name, Value, NumBallsRange);
    } else if (Name == "--radius") {
      O.Radius = Number(Name, Value, RadiusRange);
    } else if (Name == "--restitution") {
      O.Restitution = Number(Name, Value, RestitutionRange);
    } else {
      // Any 32 bits: -1 and 0xFFFFFFFF are the same seed.
      O.Seed = static_cast<uint32_t>(Number(Name, Value, {MinInt, MaxInt}));
    }
  }
  return P;
}

int Soak(const TOptions& O) {
  TFaultRecorder Faults;
  TSaverGlobals G;
  G.NumBalls = O.Balls;
  G.Radius = O.Radius;
  G.RenderMode = O.Mode;
  G.Restitution = static_cast<uint8_t>(O.Restitution);
  G.SeedSource = [&O] { return O.Seed; };
  G.DisplayBitmap.SetSize(O.Width, O.Height);
  Initialize(G);

  const TPhysics& Physics = *G.Physics;
  std::vector<TBallRecord> Balls(static_cast<size_t>(Physics.BodyCount));
  const long PageBytes = sysconf(_SC_PAGESIZE);
  TResident At1000;
  const auto Start = std::chrono::steady_clock::now();

  for (int64_t Frame = 1; Frame <= O.Frames; ++Frame) {
    ProcessNextFrame(G);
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
    if (Frame == 1000) At1000 = ResidentPages();
    if (Frame % 100000 == 0) {
      const double Seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      const TResident Now = ResidentPages();
      std::fprintf(stderr, "%lld frames, %.0f s, rss %lld pages (%lld anonymous)\n",
                   static_cast<long long>(Frame), Seconds, static_cast<long long>(Now.All),
                   static_cast<long long>(Now.Anonymous));
    }
  }
  const TResident AtEnd = ResidentPages();
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();

  static const char* const ModeNames[] = {"flat", "gouraud", "phong", "wireframe"};
  std::printf("mode %s, %dx%d, %d balls of radius %d, restitution %d, seed %u\n", ModeNames[O.Mode],
              O.Width, O.Height, G.NumBalls, G.Radius, O.Restitution, O.Seed);
  std::printf("frames %lld in %.1f s (%.0f a second)\n", static_cast<long long>(O.Frames), Seconds,
              O.Frames / Seconds);
  const auto Kib = [PageBytes](int64_t Pages) {
    return static_cast<long long>(Pages * PageBytes / 1024);
  };
  std::printf("rss after 1000 frames %lld KiB, at the end %lld KiB (%+lld pages)\n",
              Kib(At1000.All), Kib(AtEnd.All), static_cast<long long>(AtEnd.All - At1000.All));
  std::printf("anonymous rss after 1000 frames %lld KiB, at the end %lld KiB (%+lld pages)\n",
              Kib(At1000.Anonymous), Kib(AtEnd.Anonymous),
              static_cast<long long>(AtEnd.Anonymous - At1000.Anonymous));
  std::map<std::string, int64_t> Texts;
  for (const std::string& T : Faults.Texts) ++Texts[T];
  std::printf("faults %zu\n", Faults.Texts.size());
  for (const auto& [Text, Count] : Texts)
    std::printf("  %lld x %s\n", (long long)Count, Text.c_str());
  bool Escaped = false;
  for (size_t I = 0; I < Balls.size(); ++I) {
    const TBallRecord& R = Balls[I];
    std::printf("ball %zu: inside %lld, front %lld, beyond %lld (longest run %lld, deepest %.3g)\n",
                I, static_cast<long long>(R.Inside), static_cast<long long>(R.Front),
                static_cast<long long>(R.Beyond), static_cast<long long>(R.LongestRun),
                R.DeepestBeyond);
    Escaped = Escaped || R.Beyond > 0;
  }
  const bool Grew = AtEnd.Anonymous - At1000.Anonymous > 2;
  const bool Failed = !Faults.Texts.empty() || Escaped || Grew;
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
    std::fputs(Kestrino::Usage, stdout);
    return 0;
  }
  return Kestrino::Soak(Parsed.Options);
}
