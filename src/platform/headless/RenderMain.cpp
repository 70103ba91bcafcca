// kestrino-render: the saver's scene rendered without a display, frame by
// frame, into PNG or BMP files.
//
//   kestrino-render [--size WxH] [--frames N] [--seed S] [--settings FILE]
//                   [--balls N] [--radius R] [--mode flat|gouraud|phong|wireframe]
//                   [--restitution P] [--every K] [--format png|bmp] [--out DIR]
//
// It builds the scene exactly as the saver does for a W x H display and runs
// N frames, writing DIR/background.png (the picture right after set-up) and
// DIR/frame-NNNN.png after every K-th frame, or .bmp files. Settings come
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

#include "platform/headless/BmpFile.h"
#ifdef KESTRINO_RENDER_PNG
#include "platform/headless/PngFile.h"
#endif
#ifndef _WIN32
#include "platform/posix/HugePages.h"
#include "platform/posix/UserPaths.h"
#endif
#include "shell/CommandOptions.h"
#include "shell/IniFile.h"
#include "shell/SaverGlobals.h"
#include "shell/SaverSettings.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

#ifdef KESTRINO_RENDER_PNG
#define KESTRINO_FORMATS "png|bmp"
#else
#define KESTRINO_FORMATS "bmp"
#endif

constexpr const char* Usage =
    "usage: kestrino-render [--size WxH] [--frames N] [--seed S] [--settings FILE]\n"
    "                       [--balls N] [--radius R] [--mode flat|gouraud|phong|wireframe]\n"
    "                       [--restitution P] [--every K] [--format " KESTRINO_FORMATS
    "] [--out DIR]\n";

constexpr int32_t MaxSide = 16384;
constexpr int32_t MinInt = std::numeric_limits<int32_t>::min();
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

// The file the Windows saver reads: %APPDATA%\KestrinoSS.INI, or while
// there is none, the one in the Windows directory, where earlier versions
// kept it. The environment says where both folders are.
std::filesystem::path DefaultSettingsPath() {
  const auto InFolder = [](const char* Variable) -> std::optional<std::filesystem::path> {
    const char* Folder = std::getenv(Variable);
    if (Folder == nullptr || *Folder == '\0') return {};
    return std::filesystem::path(Folder) / SettingsFileName;
  };
  const auto User = InFolder("APPDATA");
  const auto Legacy = InFolder("windir");
  std::error_code Error;
  if (User && (!Legacy || std::filesystem::exists(*User, Error))) return *User;
  return Legacy ? *Legacy : std::filesystem::path(SettingsFileName);
}
#else
int ProcessId() { return static_cast<int>(getpid()); }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
std::filesystem::path DefaultSettingsPath() { return UserSettingsPath(); }
#endif

struct TOptions {
  int32_t Width = 1280, Height = 720;
  int32_t Frames = 90;
  std::optional<uint32_t> Seed;
  std::optional<std::filesystem::path> SettingsFile;
  std::optional<int32_t> Balls, Radius, Restitution;
  std::optional<uint8_t> Mode;
  int32_t Every = 1;
  TFormat Format = DefaultFormat;
  std::filesystem::path Out = "out";
  bool Help = false;
};

// Bad usage: the message says what is wrong.
struct TUsageError {
  std::string Message;
};

int32_t NumberOption(const std::string& Name, const std::string& Text, TIntRange Range) {
  const TOptionNumber Read = ReadOptionNumber(Name, Text, Range);
  if (!Read.Error.empty()) throw TUsageError{Read.Error};
  return Read.Value;
}

TOptions ParseOptions(const std::vector<std::string>& Args) {
  TOptions O;
  for (size_t I = 0; I < Args.size(); ++I) {
    std::string Name = Args[I], Value;
    const bool IsOption = Name.rfind("--", 0) == 0;
    if (IsOption && Name.find('=') != std::string::npos) {
      Value = Name.substr(Name.find('=') + 1);
      Name = Name.substr(0, Name.find('='));
    } else if (Name == "--help" || Name == "-h") {
      O.Help = true;
      continue;
    } else if (IsOption) {
      static const std::string_view Known[] = {"--size",  "--frames", "--seed", "--settings",
                                               "--balls", "--radius", "--mode", "--restitution",
                                               "--every", "--format", "--out"};
      if (std::find(std::begin(Known), std::end(Known), Name) == std::end(Known)) {
        throw TUsageError{"unknown option '" + Name + "'"};
      }
      if (I + 1 >= Args.size()) throw TUsageError{Name + " needs a value"};
      Value = Args[++I];
    }
    if (Name == "--size") {
      const TOptionSize Size = ReadOptionSize(Name, Value, {2, MaxSide});
      if (!Size.Error.empty()) throw TUsageError{Size.Error};
      O.Width = Size.Width;
      O.Height = Size.Height;
    } else if (Name == "--frames") {
      O.Frames = NumberOption(Name, Value, {0, MaxInt});
    } else if (Name == "--seed") {
      // Any 32 bits: -1 and 0xFFFFFFFF are the same seed.
      O.Seed = static_cast<uint32_t>(NumberOption(Name, Value, {MinInt, MaxInt}));
    } else if (Name == "--settings") {
      O.SettingsFile = Value;
    } else if (Name == "--balls") {
      O.Balls = NumberOption(Name, Value, NumBallsRange);
    } else if (Name == "--radius") {
      O.Radius = NumberOption(Name, Value, RadiusRange);
    } else if (Name == "--restitution") {
      O.Restitution = NumberOption(Name, Value, RestitutionRange);
    } else if (Name == "--every") {
      O.Every = NumberOption(Name, Value, {1, MaxInt});
    } else if (Name == "--mode") {
      static const char* const Modes[] = {"flat", "gouraud", "phong", "wireframe"};
      O.Mode.reset();
      for (uint8_t M = 0; M < 4; ++M) {
        if (Value == Modes[M]) O.Mode = M;
      }
      if (!O.Mode)
        throw TUsageError{"--mode needs flat, gouraud, phong or wireframe, not '" + Value + "'"};
    } else if (Name == "--format") {
      if (Value == "bmp") {
        O.Format = TFormat::Bmp;
      } else if (Value == "png") {
#ifdef KESTRINO_RENDER_PNG
        O.Format = TFormat::Png;
#else
        throw TUsageError{"--format png: PNG is not available in this build; use --format bmp"};
#endif
      } else {
        throw TUsageError{"--format needs " KESTRINO_FORMATS ", not '" + Value + "'"};
      }
    } else if (Name == "--out") {
      O.Out = Value;
    } else {
      throw TUsageError{"unknown option '" + Args[I] + "'"};
    }
  }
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
  explicit TProgress(int32_t Total) : Total(Total), Shown(StderrIsTerminal()) {}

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

int Run(const TOptions& O) {
  TSaverGlobals G;
  const TIniFile Settings(O.SettingsFile ? *O.SettingsFile : DefaultSettingsPath());
  LoadSettings(G, Settings);
  if (O.Balls) G.NumBalls = *O.Balls;
  if (O.Radius) G.Radius = *O.Radius;
  if (O.Mode) G.RenderMode = *O.Mode;
  if (O.Restitution) G.Restitution = static_cast<uint8_t>(*O.Restitution);

  const uint32_t Seed = O.Seed ? *O.Seed : ClockSeed();
  if (!O.Seed) {
    // Beyond 2^31 - 1 a seed is given back in hexadecimal, which --seed
    // reads as its 32 bits.
    char Repeat[16];
    std::snprintf(Repeat, sizeof Repeat, Seed <= uint32_t{MaxInt} ? "%u" : "0x%08X", Seed);
    std::fprintf(stderr, "seed %u (repeat the run with --seed %s)\n", Seed, Repeat);
  }
  G.SeedSource = [Seed] { return Seed; };
  G.DisplayBitmap.SetSize(O.Width, O.Height);

  std::string Error;
  const auto Write = [&](const std::string& Name) {
    const std::string Path = (O.Out / Name).string();
#ifdef KESTRINO_RENDER_PNG
    if (O.Format == TFormat::Png ? WritePng(Path, G.DisplayBitmap, Error)
                                 : WriteBmp(Path, G.DisplayBitmap, Error)) {
      return true;
    }
#else
    if (WriteBmp(Path, G.DisplayBitmap, Error)) return true;
#endif
    std::fprintf(stderr, "kestrino-render: %s\n", Error.c_str());
    return false;
  };

  Initialize(G);
  if (!Write(std::string("background") + Extension(O.Format))) return 1;

  using TClock = std::chrono::steady_clock;
  const TClock::time_point Start = TClock::now();
  TClock::duration Rendering{};
  TProgress Progress(O.Frames);
  for (int32_t Frame = 1; Frame <= O.Frames; ++Frame) {
    const TClock::time_point Before = TClock::now();
    ProcessNextFrame(G);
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
    if (Options.Help) {
      std::fputs(Usage, stdout);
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
