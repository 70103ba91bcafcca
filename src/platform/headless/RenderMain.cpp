// kestrino-render: the saver's scene rendered without a display, frame by
// frame, into PNG or BMP files.
//
//   kestrino-render [--size WxH | --monitors WxH+X+Y,...] [--frames N] [--seed S]
//                   [--settings FILE] [--balls N] [--radius R]
//                   [--mode flat|gouraud|phong|wireframe] [--restitution P]
//                   [--every K] [--format png|bmp] [--out DIR]
//   kestrino-render --help | --version
//
// It runs the saver's own loop (as a host's window runs it: no input) for a
// W x H display, on a clock of its own that goes on as fast as the frames
// are drawn (HeadlessPort.h), for N frames, writing DIR/background.png (the
// picture right after set-up) and DIR/frame-NNNN.png after every K-th
// frame, or .bmp files. With --monitors it runs the saver on that layout of
// monitors (the first one the primary; the settings' Monitors choosing the
// scenes, each seeded as the saver seeds it) and writes each monitor's
// picture into DIR/monitor-1, DIR/monitor-2, ... in the order given.
// Settings come from the user's settings file (or FILE); options override
// them, within the ranges the settings dialog allows. Numbers are read as
// the settings file reads them (decimal, 0x or $ hexadecimal). Bad usage is
// one line on stderr and exit code 2, before anything is written; monitors
// the saver cannot draw on, or a file that cannot be written, one line and
// exit code 1. The result, the time a frame took (its own work, without the
// files), is the one line on stdout.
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
#include "platform/headless/HeadlessPort.h"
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
#include "shell/RunContext.h"
#include "shell/SaverLoop.h"
#include "shell/SaverSettings.h"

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

// A settings file named on the command line that is not there, or is no
// file, is said once: the run goes on with the defaults, which the user
// would otherwise take for the file's values. The user's own file may well
// be missing (no settings saved yet): that is not said.
void SayWhenNoSettingsFile(const std::filesystem::path& Path) {
  std::error_code Error;
  const std::filesystem::file_status Status = std::filesystem::status(Path, Error);
  const char* Why = nullptr;
  switch (Status.type()) {
    case std::filesystem::file_type::regular:
      return;
    case std::filesystem::file_type::directory:
      Why = " (it is a folder)";
      break;
    case std::filesystem::file_type::not_found:
      Why = "";
      break;
    default:
      Why = Error ? "" : " (it is not a regular file)";
      break;
  }
  std::fprintf(stderr, "kestrino-render: settings file %s not found%s; the defaults are used\n",
               Path.string().c_str(), Why);
}

int Run(const TOptions& O) {
  if (O.SettingsFile) SayWhenNoSettingsFile(*O.SettingsFile);
  TIniFile File(O.SettingsFile ? *O.SettingsFile : DefaultSettingsPath());
  TSettings Settings;
  LoadSettings(Settings, File);
  ApplyOverrides(O.Overrides, Settings);

  const uint32_t Seed = O.Seed ? *O.Seed : ClockSeed();
  if (!O.Seed) {
    // Beyond 2^31 - 1 a seed is given back in hexadecimal, which --seed
    // reads as its 32 bits.
    char Repeat[16];
    std::snprintf(Repeat, sizeof Repeat, Seed <= uint32_t{MaxInt} ? "%u" : "0x%08X", Seed);
    std::fprintf(stderr, "seed %u (repeat the run with --seed %s)\n", Seed, Repeat);
  }

  // A display of one size is one monitor, whose pictures go straight into
  // DIR; each monitor of a layout has a directory of its own.
  TMonitorList Given;
  std::vector<std::filesystem::path> Dirs;
  if (O.Monitors) {
    for (const TRect& R : *O.Monitors) {
      Given.push_back({R, Given.empty()});
      Dirs.push_back(O.Out / ("monitor-" + std::to_string(Given.size())));
    }
  } else {
    Given.push_back({{0, 0, O.Width, O.Height}, true});
    Dirs.push_back(O.Out);
  }
  for (const std::filesystem::path& Dir : Dirs) CheckOutputDir(Dir);

  // Each picture the saver shows: every monitor's part of it into that
  // monitor's directory, the background and every K-th frame.
  std::string Error;
  const TSteadyClock::time_point Start = TSteadyClock::now();
  TProgress Progress(O.Frames);
  const auto Write = [&](TBitmapView Picture, const TRect& Screen, int32_t Frame) {
    if (Frame == 0 || Frame % O.Every == 0) {
      const std::string Name =
          Frame == 0 ? std::string("background") + Extension(O.Format) : FrameName(Frame, O.Format);
      for (size_t K = 0; K < Given.size(); ++K) {
        TBitmap Part;
        Part.Attach(Picture.Sub(RelativeTo(Given[K].Rect, Screen)));
        const std::string Path = (Dirs[K] / Name).string();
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
    }
    if (Frame > 0) {
      Progress.Update(Frame, std::chrono::duration<double>(TSteadyClock::now() - Start).count());
    }
    return true;
  };

  // The saver's own loop, as an XScreenSaver-style host runs it, on a
  // virtual clock: its frames are the saver's frames.
  THeadlessServices Os(File, UsableCpuCount());
  THeadlessPort Port(Given, O.Frames, Write);
  TRunContext Context{.Mode = rmHack, .Settings = Settings, .SeedSource = [Seed] { return Seed; }};
  TSaverLoop Loop(Context, Os, Port);
  Loop.Run();
  if (!Port.Unshowable().empty()) {
    std::fprintf(stderr, "kestrino-render: %s\n", Port.Unshowable().c_str());
  }
  if (Port.Failed()) return 1;
  Progress.Finish();

  // Only the frames' own work: the files are written between frames.
  const int32_t Frames = Loop.Frames();
  std::printf("%d %s, %.2f ms a frame\n", Frames, Frames == 1 ? "frame" : "frames",
              Frames > 0 ? Loop.FramesMilliseconds() / Frames : 0.0);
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
