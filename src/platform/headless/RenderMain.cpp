// kestrino-render: the saver's scene rendered without a display, frame by
// frame, into PNG or BMP files.
//
//   kestrino-render [--size WxH | --monitors WxH+X+Y,...] [--frames N] [--seed S]
//                   [--settings FILE] [--balls N] [--radius R]
//                   [--mode flat|gouraud|phong|wireframe] [--restitution P]
//                   [--every K] [--format png|bmp] [--out DIR]
//   kestrino-render --help | --version
//
// It builds the scene exactly as the saver does for a W x H display and runs
// N frames, writing DIR/background.png (the picture right after set-up) and
// DIR/frame-NNNN.png after every K-th frame, or .bmp files. With --monitors
// it builds what the saver shows on that layout of monitors (the first one
// the primary; the settings' Monitors choosing the scenes, each seeded as the
// saver seeds it) and writes each monitor's picture into DIR/monitor-1,
// DIR/monitor-2, ... in the order given. Settings come
// from the user's settings file (or FILE); options override them, within the
// ranges the settings dialog allows. Numbers are read as the settings file
// reads them (decimal, 0x or $ hexadecimal). Bad usage is one line on stderr
// and exit code 2, before anything is written. The result, the time a frame
// took, is the one line on stdout.
//
// The Windows build has no libpng, so it writes BMP only, and its settings
// file is the Windows saver's. The same seed, size and settings give the
// same bytes in both builds.
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrinoVersion.h"
#include "platform/cpus/UsableCpus.h"
#include "platform/headless/BmpFile.h"
#ifdef _WIN32
#include "platform/windows/SettingsPath.h"
#endif
#ifdef KESTRINO_RENDER_PNG
#include "platform/headless/PngFile.h"
#endif
#ifndef _WIN32
#include "platform/posix/HugePages.h"
#include "platform/posix/UserPaths.h"
#endif
#include "shell/CommandOptions.h"
#include "shell/IniFile.h"
#include "shell/Monitors.h"
#include "shell/SaverGlobals.h"
#include "shell/SaverSettings.h"
#include "shell/SceneSet.h"

namespace Kestrino {
namespace {

#ifdef KESTRINO_RENDER_PNG
#define KESTRINO_FORMATS "png|bmp"
#else
#define KESTRINO_FORMATS "bmp"
#endif

constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

enum class TFormat { Png, Bmp };

#ifdef KESTRINO_RENDER_PNG
constexpr TFormat DefaultFormat = TFormat::Png;
#else
constexpr TFormat DefaultFormat = TFormat::Bmp;
#endif

// What differs between Linux and Windows: process ids, terminals and where
// the user's settings live.
#ifdef _WIN32
int ProcessId() { return _getpid(); }
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// The file the Windows saver reads.
std::filesystem::path DefaultSettingsPath() { return WindowsSettingsPath(); }
#else
int ProcessId() { return static_cast<int>(getpid()); }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
std::filesystem::path DefaultSettingsPath() { return UserSettingsPath(); }
#endif

const TCommandLine& RenderCommandLine() {
  static const TCommandLine Line{
      .Program = "kestrino-render",
      .InlineValues = true,
      .About =
          "Renders the saver's scene without a display: DIR/background and then\n"
          "DIR/frame-0001, frame-0002, ... (every K-th frame). Settings come from the\n"
          "settings file, and the options override them.",
      .Formats = KESTRINO_FORMATS,
      .Options = JoinOptions({{{opSize, "1280x720"},
                               {opMonitors},
                               {opFrames, "90"},
                               {opSeed, "from the clock"},
                               {opSettings, "the user's"}},
                              SettingOptions("from the settings file"),
                              {{opEvery, "1"},
                               {opFormat, DefaultFormat == TFormat::Png ? "png" : "bmp"},
                               {opOut, "out"}}}),
      .Version = KESTRINO_VERSION,
  };
  return Line;
}

struct TOptions {
  int32_t Width = 1280, Height = 720;
  std::optional<std::vector<TRect>> Monitors;
  int32_t Frames = 90;
  std::optional<uint32_t> Seed;
  std::optional<std::filesystem::path> SettingsFile;
  TOptionValues Overrides;  // of the settings
  int32_t Every = 1;
  TFormat Format = DefaultFormat;
  std::filesystem::path Out = "out";
  bool Help = false, Version = false;
};

// Bad usage: the message says what is wrong.
struct TUsageError {
  std::string Message;
};

TOptions ParseOptions(const std::vector<std::string>& Args) {
  const TParsedOptions P = ParseCommandLine(RenderCommandLine(), Args);
  if (!P.Error.empty()) throw TUsageError{P.Error};
  const TOptionValues& V = P.Values;
  TOptions O;
  if (V.Size && V.Monitors) throw TUsageError{"--size and --monitors cannot be used together"};
  if (V.Size) {
    O.Width = V.Size->Width;
    O.Height = V.Size->Height;
  }
  O.Monitors = V.Monitors;
  O.Frames = V.Frames.value_or(O.Frames);
  O.Seed = V.Seed;
  if (V.Settings) O.SettingsFile = *V.Settings;
  O.Overrides = V;
  O.Every = V.Every.value_or(O.Every);
  if (V.Format) O.Format = *V.Format == "png" ? TFormat::Png : TFormat::Bmp;
  if (V.Out) O.Out = *V.Out;
  O.Help = V.Help;
  O.Version = V.Version;
  return O;
}

// Makes Dir if needed and proves that files can be written in it.
void CheckOutputDir(const std::filesystem::path& Dir) {
  std::error_code Error;
  if (std::filesystem::exists(Dir, Error) && !std::filesystem::is_directory(Dir, Error)) {
    throw TUsageError{"--out " + Dir.string() + " is a file, not a directory"};
  }
  std::filesystem::create_directories(Dir, Error);
  const std::filesystem::path Probe = Dir / (".kestrino-probe-" + std::to_string(ProcessId()));
  bool Writable = false;
  if (!Error) {
    Writable = static_cast<bool>(std::ofstream(Probe));
    std::filesystem::remove(Probe, Error);
  }
  if (!Writable) throw TUsageError{"cannot write to the output directory " + Dir.string()};
}

const char* Extension(TFormat Format) { return Format == TFormat::Png ? ".png" : ".bmp"; }

std::string FrameName(int32_t Frame, TFormat Format) {
  char Name[32];
  std::snprintf(Name, sizeof Name, "frame-%04d%s", Frame, Extension(Format));
  return Name;
}

// A bar on stderr, drawn only on a terminal and only once a run has taken a
// second, so that short runs and logs stay clean.
class TProgress {
 public:
  explicit TProgress(int32_t ATotal) : Total(ATotal), Shown(StderrIsTerminal()) {}

  void Update(int32_t Done, double ElapsedSeconds) {
    if (!Shown || ElapsedSeconds < 1.0 || Total == 0) return;
    const int Width = 40, Filled = static_cast<int>(int64_t{Done} * Width / Total);
    std::fprintf(stderr, "\r[%.*s%*s] %d/%d", Filled, "########################################",
                 Width - Filled, "", Done, Total);
    Drawn = true;
  }

  void Finish() {
    if (Drawn) std::fputc('\n', stderr);
  }

 private:
  const int32_t Total;
  const bool Shown;
  bool Drawn = false;
};

// Where the pictures go: one rectangle of the picture and one directory for
// each monitor.
struct TOutput {
  TRect Rect;
  std::filesystem::path Dir;
};

int Run(const TOptions& O) {
  TSaverGlobals G;
  const TIniFile Settings(O.SettingsFile ? *O.SettingsFile : DefaultSettingsPath());
  LoadSettings(G, Settings);
  ApplyOverrides(O.Overrides, G);

  const uint32_t Seed = O.Seed ? *O.Seed : ClockSeed();
  if (!O.Seed) {
    // Beyond 2^31 - 1 a seed is given back in hexadecimal, which --seed
    // reads as its 32 bits.
    char Repeat[16];
    std::snprintf(Repeat, sizeof Repeat, Seed <= uint32_t{MaxInt} ? "%u" : "0x%08X", Seed);
    std::fprintf(stderr, "seed %u (repeat the run with --seed %s)\n", Seed, Repeat);
  }

  // A display of one size is one monitor, whose pictures go straight into
  // DIR; a layout is the saver's picture over the monitors' bounds.
  TMonitorList Given;
  if (O.Monitors) {
    for (const TRect& R : *O.Monitors) Given.push_back({R, Given.empty()});
  } else {
    Given.push_back({{0, 0, O.Width, O.Height}, true});
  }
  const TMonitorList Monitors = OrderMonitors(Given);
  const TRect Bounds = MonitorBounds(Monitors);
  std::vector<TOutput> Outputs;
  for (size_t K = 0; K < Given.size(); ++K) {
    Outputs.push_back({RelativeTo(Given[K].Rect, Bounds),
                       O.Monitors ? O.Out / ("monitor-" + std::to_string(K + 1)) : O.Out});
    CheckOutputDir(Outputs.back().Dir);
  }
  TBitmap Picture(Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top);
  std::vector<TRect> Rects;
  for (const TRect& R : SceneRects(Monitors, MonitorModeOf(G.Monitors))) {
    Rects.push_back(RelativeTo(R, Bounds));
  }

  std::string Error;
  const auto Write = [&](const std::string& Name) {
    for (const TOutput& Out : Outputs) {
      TBitmap Part;
      Part.Attach(Picture.Row(Out.Rect.Top) + Out.Rect.Left, Out.Rect.Right - Out.Rect.Left,
                  Out.Rect.Bottom - Out.Rect.Top, Picture.Stride());
      const std::string Path = (Out.Dir / Name).string();
#ifdef KESTRINO_RENDER_PNG
      const bool Written =
          O.Format == TFormat::Png ? WritePng(Path, Part, Error) : WriteBmp(Path, Part, Error);
#else
      const bool Written = WriteBmp(Path, Part, Error);
#endif
      if (!Written) {
        std::fprintf(stderr, "kestrino-render: %s\n", Error.c_str());
        return false;
      }
    }
    return true;
  };

  TSceneSet Scenes(Picture, std::move(Rects), G, Seed, UsableCpuCount());
  if (!Write(std::string("background") + Extension(O.Format))) return 1;

  using TClock = std::chrono::steady_clock;
  const TClock::time_point Start = TClock::now();
  TClock::duration Rendering{};
  TProgress Progress(O.Frames);
  for (int32_t Frame = 1; Frame <= O.Frames; ++Frame) {
    const TClock::time_point Before = TClock::now();
    Scenes.ProcessNextFrame();
    Rendering += TClock::now() - Before;
    if (Frame % O.Every == 0 && !Write(FrameName(Frame, O.Format))) return 1;
    Progress.Update(Frame, std::chrono::duration<double>(TClock::now() - Start).count());
  }
  Progress.Finish();

  const double Ms = std::chrono::duration<double, std::milli>(Rendering).count();
  std::printf("%d %s, %.2f ms a frame\n", O.Frames, O.Frames == 1 ? "frame" : "frames",
              O.Frames > 0 ? Ms / O.Frames : 0.0);
  return 0;
}

}  // namespace
}  // namespace Kestrino

int main(int Argc, char** Argv) {
  using namespace Kestrino;
  try {
    const TOptions Options = ParseOptions(std::vector<std::string>(Argv + 1, Argv + Argc));
    if (Options.Help || Options.Version) {
      const TCommandLine& Line = RenderCommandLine();
      std::fputs((Options.Help ? HelpText(Line) : VersionText(Line)).c_str(), stdout);
      return 0;
    }
    CheckOutputDir(Options.Out);
#ifndef _WIN32
    UseHugePagesForPixels();
#endif
    return Run(Options);
  } catch (const TUsageError& E) {
    std::fprintf(stderr, "kestrino-render: %s\n", E.Message.c_str());
    return 2;
  }
}
