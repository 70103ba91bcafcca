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
// from the user's settings file (or FILE); options override them. Bad usage
// is one line on stderr and exit code 2, before anything is written.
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
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

template <class T>
std::optional<T> ParseNumber(std::string_view Text) {
  T Value{};
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size() || Text.empty()) return {};
  return Value;
}

template <class T>
T NumberOption(const std::string& Name, const std::string& Text) {
  const std::optional<T> Value = ParseNumber<T>(Text);
  if (!Value) throw TUsageError{Name + " needs a whole number, not '" + Text + "'"};
  return *Value;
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
      const size_t X = Value.find_first_of("xX");
      const auto W =
          X == std::string::npos ? std::nullopt : ParseNumber<int32_t>(Value.substr(0, X));
      const auto H =
          X == std::string::npos ? std::nullopt : ParseNumber<int32_t>(Value.substr(X + 1));
      if (!W || !H)
        throw TUsageError{"--size needs WIDTHxHEIGHT, such as 1280x720, not '" + Value + "'"};
      if (*W < 2 || *H < 2 || *W > MaxSide || *H > MaxSide) {
        throw TUsageError{"--size " + Value + " is outside 2x2 to 16384x16384"};
      }
      O.Width = *W;
      O.Height = *H;
    } else if (Name == "--frames") {
      O.Frames = NumberOption<int32_t>(Name, Value);
      if (O.Frames < 0) throw TUsageError{"--frames cannot be negative"};
    } else if (Name == "--seed") {
      O.Seed = NumberOption<uint32_t>(Name, Value);
    } else if (Name == "--settings") {
      O.SettingsFile = Value;
    } else if (Name == "--balls") {
      O.Balls = NumberOption<int32_t>(Name, Value);
    } else if (Name == "--radius") {
      O.Radius = NumberOption<int32_t>(Name, Value);
    } else if (Name == "--restitution") {
      O.Restitution = NumberOption<int32_t>(Name, Value);
    } else if (Name == "--every") {
      O.Every = NumberOption<int32_t>(Name, Value);
      if (O.Every < 1) throw TUsageError{"--every needs at least 1"};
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
  if (!O.Seed) std::fprintf(stderr, "seed %u (repeat the run with --seed %u)\n", Seed, Seed);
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
  std::fprintf(stderr, "%d frames, %.2f ms a frame\n", O.Frames,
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
