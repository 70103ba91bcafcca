// kestrino-render: the saver's scene rendered without a display, frame by
// frame, into PNG, BMP or PPM files, an animated WebP, or a stream of PPM.
//
//   kestrino-render [--size WxH | --monitors WxH+X+Y,...] [--frames N] [--seed S]
//                   [--settings FILE] [--balls N] [--radius R]
//                   [--mode flat|gouraud|phong|wireframe] [--restitution P]
//                   [--every K] [--format png|bmp|ppm|webp] [--out DIR | --out -]
//   kestrino-render --help | --version
//
// It runs the saver's own loop (as a host's window runs it: no input) for a
// W x H display, on a clock of its own that goes on as fast as the frames
// are drawn (HeadlessPort.h), for N frames, writing DIR/background.png (the
// picture right after set-up) and DIR/frame-NNNN.png after every K-th
// frame, or .bmp or .ppm files. --format webp writes instead one animated,
// lossless DIR/frames.webp of every K-th frame, 33 ms each (WebpMovie.h);
// --format ppm --out - writes every K-th frame to stdout as binary PPM, one
// after the other, for a video encoder to read from a pipe (the result line
// then goes to stderr). Neither movie holds the background. With --monitors it runs the saver on
// that layout of monitors (the first one the primary; the settings' Monitors choosing the scenes,
// each seeded as the saver seeds it) and writes each monitor's picture into DIR/monitor-1,
// DIR/monitor-2, ... in the order given (a movie of each; the stream on stdout is one display's
// only). Settings come from the user's settings file (or FILE); options override them, within the
// ranges the settings dialog allows. Numbers are read as the settings file reads them (decimal, 0x
// or $ hexadecimal). Bad usage is one line on stderr and exit code 2, before anything is written;
// monitors the saver cannot draw on, or a file that cannot be written, one line and exit code 1.
// On SIGINT or SIGTERM the file being written is removed and the program ends as the signal ends
// it; at the start, the temporary files that killed runs left in the output folders are removed
// (TempFile.h). The result, the time a frame took to draw (its own work, without the files) and the
// run's time in all with the writing, is the one line on stdout.
//
// The Windows build has no libpng or libwebp, so it writes BMP and PPM, and its settings
// file is the Windows saver's. The same seed, size and settings give the
// same bytes in both builds.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrinoVersion.h"
#include "platform/cpus/UsableCpus.h"
#include "platform/files/TempFile.h"
#include "platform/headless/BmpFile.h"
#include "platform/headless/HeadlessPort.h"
#include "platform/headless/PpmFile.h"
#ifdef _WIN32
#include "platform/windows/SettingsPath.h"
#endif
#ifdef KESTRINO_RENDER_PNG
#include "platform/headless/PngFile.h"
#endif
#ifdef KESTRINO_RENDER_WEBP
#include "platform/headless/WebpMovie.h"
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
#define KESTRINO_PNG_FORMAT "png|"
#else
#define KESTRINO_PNG_FORMAT ""
#endif
#ifdef KESTRINO_RENDER_WEBP
#define KESTRINO_WEBP_FORMAT "|webp"
#else
#define KESTRINO_WEBP_FORMAT ""
#endif
#define KESTRINO_FORMATS KESTRINO_PNG_FORMAT "bmp|ppm" KESTRINO_WEBP_FORMAT

// What --help says of the movies this build makes.
#ifdef KESTRINO_RENDER_WEBP
#define KESTRINO_MOVIES                                                        \
  "--format webp writes one animated DIR/frames.webp of the frames instead,\n" \
  "and --format ppm --out - the frames to stdout, for a video encoder.\n"
#else
#define KESTRINO_MOVIES "--format ppm --out - writes the frames to stdout, for a video encoder.\n"
#endif

enum class TFormat { Png, Bmp, Ppm, Webp };

// Format's name, as --format takes it.
constexpr const char* FormatNames[] = {"png", "bmp", "ppm", "webp"};

// What --out takes for stdout.
constexpr const char* StdoutName = "-";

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
          "DIR/frame-0001, frame-0002, ... (every K-th frame).\n" KESTRINO_MOVIES
          "Settings come from the settings file, and the options override them.",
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
  bool Stream = false;  // the frames to stdout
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
  if (V.Format) {
    O.Format =
        static_cast<TFormat>(std::find(std::begin(FormatNames), std::end(FormatNames), *V.Format) -
                             std::begin(FormatNames));
  }
  if (V.Out) O.Out = *V.Out;
  O.Stream = V.Out == StdoutName;
  if (O.Stream && O.Format != TFormat::Ppm) {
    throw TUsageError{"--out - writes the frames to stdout as PPM only: add --format ppm"};
  }
  if (O.Stream && O.Monitors) {
    throw TUsageError{"--out - writes one display's frames: use --size, not --monitors"};
  }
  if (O.Format == TFormat::Webp && O.Frames < O.Every) {
    throw TUsageError{"--format webp needs a frame to write: --frames " + std::to_string(O.Frames) +
                      " with --every " + std::to_string(O.Every) + " writes none"};
  }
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

std::string Extension(TFormat Format) {
  return std::string(".") + FormatNames[static_cast<int>(Format)];
}

// Writes one picture to Path in Format, a format of single pictures.
bool WritePicture(TFormat Format, const std::string& Path, const TBitmap& Picture,
                  std::string& Error) {
  switch (Format) {
#ifdef KESTRINO_RENDER_PNG
    case TFormat::Png:
      return WritePng(Path, Picture, Error);
#endif
    case TFormat::Ppm:
      return WritePpm(Path, Picture, Error);
    default:
      return WriteBmp(Path, Picture, Error);
  }
}

std::string FrameName(int32_t Frame, TFormat Format) {
  char Name[32];
  std::snprintf(Name, sizeof Name, "frame-%04d%s", Frame, Extension(Format).c_str());
  return Name;
}

// Whether Name is a picture this program writes: "background.EXT",
// "frame-NNNN.EXT" (four digits or more) or "frames.webp", EXT one of the
// formats'. Their stale temporary files are removed at the start.
bool IsOwnPicture(std::string_view Name) {
  if (Name == "frames.webp") return true;
  const size_t Dot = Name.rfind('.');
  if (Dot == std::string_view::npos || std::find(std::begin(FormatNames), std::end(FormatNames),
                                                 Name.substr(Dot + 1)) == std::end(FormatNames)) {
    return false;
  }
  const std::string_view Stem = Name.substr(0, Dot);
  if (Stem == "background") return true;
  if (!Stem.starts_with("frame-")) return false;
  const std::string_view Digits = Stem.substr(6);
  return Digits.size() >= 4 && Digits.find_first_not_of("0123456789") == std::string_view::npos;
}

#ifndef _WIN32
// SIGINT or SIGTERM: the picture being written goes, and the program ends
// as the signal ends it. Async-signal-safe: the handler only unlinks the
// names stored beforehand, then raises the signal again, which the
// disposition reset on entry (SA_RESETHAND) makes end the program once the
// handler returns.
void OnStopSignal(int Signal) {
  RemoveTempFilesInProgress();
  raise(Signal);
}

// Installs OnStopSignal, except for a signal the caller ignores (as nohup
// does), which stays ignored.
void HandleStopSignals() {
  for (const int Signal : {SIGINT, SIGTERM}) {
    struct sigaction Old = {};
    if (sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler == SIG_IGN) continue;
    struct sigaction New = {};
    New.sa_handler = OnStopSignal;
    New.sa_flags = SA_RESETHAND;
    sigemptyset(&New.sa_mask);
    sigaction(Signal, &New, nullptr);
  }
}
#endif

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
  // --seed reads any unsigned 32-bit decimal as the same seed.
  if (!O.Seed) std::fprintf(stderr, "seed %u (repeat the run with --seed %u)\n", Seed, Seed);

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
  if (!O.Stream) {
    for (const std::filesystem::path& Dir : Dirs) {
      CheckOutputDir(Dir);
      RemoveStaleTempFilesIn(Dir, IsOwnPicture);
    }
  }
#ifdef KESTRINO_RENDER_WEBP
  // A movie of each monitor, made as the frames come.
  std::vector<std::unique_ptr<TWebpMovie>> Movies;
  if (O.Format == TFormat::Webp) {
    for (const TMonitor& M : Given) {
      Movies.push_back(
          std::make_unique<TWebpMovie>(M.Rect.Right - M.Rect.Left, M.Rect.Bottom - M.Rect.Top));
    }
  }
#endif
  // The movies show the frames only, without the background.
  const bool Movie = O.Stream || O.Format == TFormat::Webp;

  // Each picture the saver shows: every monitor's part of it into that
  // monitor's directory, the background and every K-th frame.
  std::string Error;
  const TSteadyClock::time_point Start = TSteadyClock::now();
  TProgress Progress(O.Frames);
  const auto Write = [&](TBitmapView Picture, const TRect& Screen, int32_t Frame) {
    if ((Frame == 0 && !Movie) || (Frame > 0 && Frame % O.Every == 0)) {
      const std::string Name =
          Frame == 0 ? std::string("background") + Extension(O.Format) : FrameName(Frame, O.Format);
      for (size_t K = 0; K < Given.size(); ++K) {
        TBitmap Part;
        Part.Attach(Picture.Sub(RelativeTo(Given[K].Rect, Screen)));
        bool Written = false;
        if (O.Stream) {
          Written = PutPpm(stdout, Part, Error);
#ifdef KESTRINO_RENDER_WEBP
        } else if (O.Format == TFormat::Webp) {
          Written = Movies[K]->Add(Part, Error);
#endif
        } else {
          Written = WritePicture(O.Format, (Dirs[K] / Name).string(), Part, Error);
        }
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
#ifdef KESTRINO_RENDER_WEBP
  for (size_t K = 0; K < Movies.size(); ++K) {
    if (!Movies[K]->Write((Dirs[K] / "frames.webp").string(), Error)) {
      std::fprintf(stderr, "kestrino-render: %s\n", Error.c_str());
      return 1;
    }
  }
#endif
  Progress.Finish();

  // A frame's own work (the files are written between frames), and the
  // whole run with the writing.
  const int32_t Frames = Loop.Frames();
  const double AllSeconds = std::chrono::duration<double>(TSteadyClock::now() - Start).count();
  // Stdout may carry the frames: the result then goes to stderr.
  std::fprintf(O.Stream ? stderr : stdout,
               "%d %s, %.2f ms a frame to draw, %.2f s in all with writing\n", Frames,
               Frames == 1 ? "frame" : "frames",
               Frames > 0 ? Loop.FramesMilliseconds() / Frames : 0.0, AllSeconds);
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
    if (Options.Stream) {
#ifdef _WIN32
      // The pictures' bytes as they are, without CR before LF.
      _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
      CheckOutputDir(Options.Out);
    }
#ifndef _WIN32
    UseHugePagesForPixels();
    HandleStopSignals();
#endif
    return Run(Options);
  } catch (const TUsageError& E) {
    std::fprintf(stderr, "kestrino-render: %s\n", E.Message.c_str());
    return 2;
  }
}
