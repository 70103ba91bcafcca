// A Wayland compositor of a test's own, headless, and the tools that drive
// it and read it back: sway (wlroots' headless backend, pixman renderer)
// with outputs of given sizes side by side, or weston's headless backend.
//
// sway refuses to run as root, so everything the session starts runs as
// the test user (TestUser.h): the compositor, the saver, grim, wtype,
// swaymsg. Each session has its own directory under the temporary one,
// owned by that user: the runtime directory (XDG_RUNTIME_DIR, mode 700,
// where the compositor makes its sockets, so parallel tests never share
// one), a home, the saver's settings folder, the folder standing for the
// system directory, and the folder the screenshots go to.
//
// sway's headless backend has no input devices, so its seat would offer
// clients neither keyboard nor pointer: the session holds a virtual
// keyboard (a wtype that only waits) and a virtual pointer
// (VirtualPointer.cpp) for as long as it runs. The keys a test types then
// come from a second, short-lived wtype on the same seat, and
// `swaymsg seat seat0 cursor ...` moves and presses the held pointer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "behaviour/SaverDriver.h"
#include "e2e/TestProcess.h"
#include "e2e/TestUser.h"
#include "platform/headless/PngFile.h"
#include "render/Bitmap.h"

namespace Kestrino {

using namespace std::chrono_literals;

// One output of sway's headless backend: HEADLESS-k, k from 1, in order.
struct TOutputPlace {
  int Width, Height, X, Y;
};

class TWaylandSession {
 public:
  using TArgs = std::vector<std::string>;

  // The session's directory, named after the test program and a count
  // (short: sway's socket paths in it must fit a sockaddr_un); a failure
  // when there is no test user.
  TWaylandSession() {
    static int Sessions = 0;
    Dir = std::filesystem::temp_directory_path() /
          ("kestrino-wl-" + std::to_string(getpid()) + "-" + std::to_string(++Sessions));
    std::filesystem::remove_all(Dir);
    const std::optional<TTestUser> Found = TestUser();
    if (!Found) {
      ADD_FAILURE() << "no user to run the compositor as";
      return;
    }
    User = *Found;
    for (const char* Sub :
         {"", "runtime", "home", "config", "config/kestrino", "system", "shots"}) {
      MakeUserDirectory(Dir / Sub, User);
    }
    // Others may pass through to the files they may read (the runtime
    // directory stays the user's alone).
    std::filesystem::permissions(Dir, std::filesystem::perms::owner_all |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_exec);
  }
  ~TWaylandSession() {
    Children.clear();
    Compositor.reset();
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(Dir);
  }
  TWaylandSession(const TWaylandSession&) = delete;
  TWaylandSession& operator=(const TWaylandSession&) = delete;

  // Starts sway with the first Started of Outputs (all by default; the
  // others are what create_output makes next) and waits until its sockets
  // answer and its seat has the held keyboard and pointer; whether it did.
  //
  // sway 1.7's headless outputs take their mode and place only as they
  // come: wlroots 0.15's headless backend refuses every later commit that
  // turns an output on or off ("Unsupported output state fields"), and
  // sway's every output change (disable, dpms, resolution, position, scale)
  // is such a commit. They cannot be taken away either (no unplug).
  bool StartSway(const std::vector<TOutputPlace>& Outputs, size_t Started = SIZE_MAX) {
    std::ofstream Config(Dir / "sway.config");
    Config << "xwayland disable\n";
    for (size_t I = 0; I < Outputs.size(); ++I) {
      const TOutputPlace& O = Outputs[I];
      Config << "output HEADLESS-" << I + 1 << " resolution " << O.Width << "x" << O.Height
             << " position " << O.X << " " << O.Y << "\n";
    }
    Config.close();
    // SWAYSOCK stays unset for sway itself: it makes its own.
    Compositor = std::make_unique<TProcess>(
        TArgs{"sway", "-c", (Dir / "sway.config").string()},
        Environment({"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                     "WLR_HEADLESS_OUTPUTS=" + std::to_string(std::min(Started, Outputs.size())),
                     "WLR_LIBINPUT_NO_DEVICES=1"},
                    false),
        Dir / "sway.log", &User);
    const bool Up = Eventually(
        [&] {
          Socket = Found("wayland-", "");
          SwaySocket = Found("sway-ipc.", ".sock");
          return !Socket.empty() && !SwaySocket.empty() &&
                 Quietly({"swaymsg", "-t", "get_version"});
        },
        20s);
    if (!Up) {
      ADD_FAILURE() << "sway did not start: " << ReadText(Dir / "sway.log");
      return false;
    }
    Children.push_back(Start({"wtype", "-s", "86400000"}, {}, Dir / "tools.log"));
    Children.push_back(Start({Program(KESTRINO_VIRTUAL_POINTER)}, {}, Dir / "tools.log"));
    const bool Devices = Eventually([&] {
      const std::string Inputs = Output({"swaymsg", "-r", "-t", "get_inputs"});
      return Inputs.find("\"type\": \"keyboard\"") != std::string::npos &&
             Inputs.find("\"type\": \"pointer\"") != std::string::npos;
    });
    if (!Devices) {
      ADD_FAILURE() << "sway's seat has no keyboard and pointer: " << ReadText(Dir / "tools.log");
    }
    return Devices;
  }

  // Starts weston's headless backend, one output of Width x Height drawn
  // with pixman (so that weston-screenshooter can read it back; --debug
  // offers that protocol), and waits for its socket. IdleSeconds, when not
  // 0, is how long weston waits without input before it goes idle: it then
  // stops drawing its outputs, and with them the frame callbacks, as for
  // outputs powered off (its headless backend has no input to wake it).
  bool StartWeston(int Width, int Height, int IdleSeconds = 0) {
    Socket = "kestrino-weston";
    TArgs Args{"weston",
               "--backend=headless-backend.so",
               "--use-pixman",
               "--debug",
               "--width=" + std::to_string(Width),
               "--height=" + std::to_string(Height),
               "--socket=" + Socket};
    if (IdleSeconds > 0) Args.push_back("--idle-time=" + std::to_string(IdleSeconds));
    Compositor =
        std::make_unique<TProcess>(Args, Environment({}, false), Dir / "weston.log", &User);
    if (!Eventually([&] { return std::filesystem::exists(Dir / "runtime" / Socket); }, 20s)) {
      ADD_FAILURE() << "weston did not start: " << ReadText(Dir / "weston.log");
      return false;
    }
    return true;
  }

  // The environment of the programs the session starts: the compositor's
  // socket and the session's directories, nothing of the caller's that
  // would change them. Extra replaces variables of the same name.
  TArgs Environment(const TArgs& Extra = {}, bool WithDisplay = true) const {
    TArgs Env = CallersEnvironment(Extra, [](const std::string& Name) {
      return Name == "DISPLAY" || Name == "HOME" || Name == "LSAN_OPTIONS" || Name == "USER" ||
             Name == "LOGNAME" || Name.starts_with("XDG_") || Name.starts_with("WAYLAND_") ||
             Name.starts_with("WLR_") || Name.starts_with("SWAY") || Name.starts_with("KESTRINO_");
    });
    Env.push_back("HOME=" + (Dir / "home").string());
    Env.push_back("USER=" + User.Name);
    Env.push_back("LOGNAME=" + User.Name);
    Env.push_back("XDG_RUNTIME_DIR=" + (Dir / "runtime").string());
    Env.push_back("XDG_CONFIG_HOME=" + (Dir / "config").string());
    if (WithDisplay) {
      Env.push_back("WAYLAND_DISPLAY=" + Socket);
      if (!SwaySocket.empty()) Env.push_back("SWAYSOCK=" + (Dir / "runtime" / SwaySocket).string());
    }
    Env.push_back("KESTRINO_SYSTEM_DIR=" + (Dir / "system").string());
    Env.push_back("KESTRINO_TEST_MARKER=" + Marker().string());
    Env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" KESTRINO_LSAN_SUPPRESSIONS);
    for (const std::string& E : Extra) Env.push_back(E);
    return Env;
  }

  // The program at Path, where the user can run it (CopyForUser): a copy in
  // the session's folder.
  std::string Program(const std::filesystem::path& Path) const {
    return CopyForUser(Path, Dir / "bin").string();
  }

  // Starts Argv as the user with the session's environment and Extra, its
  // stderr appended to Stderr.
  std::unique_ptr<TProcess> Start(const TArgs& Argv, const TArgs& Extra,
                                  const std::filesystem::path& Stderr) const {
    auto P = std::make_unique<TProcess>(Argv, Environment(Extra), Stderr, &User);
    EXPECT_TRUE(P->Started()) << Argv[0];
    return P;
  }

  // Runs the tool Argv to its end: whether it ended with 0 within 20 s.
  bool Quietly(const TArgs& Argv) const {
    TProcess Tool(Argv, Environment(), Dir / "tools.log", &User);
    return Tool.Wait(20s) == std::optional<int>(0);
  }
  // The same, a failure when it does not.
  void Run(const TArgs& Argv) const {
    EXPECT_TRUE(Quietly(Argv)) << Argv[0] << " " << (Argv.size() > 1 ? Argv[1] : "") << ": "
                               << ReadText(Dir / "tools.log");
  }
  // What the tool Argv writes to stdout ("" when it fails).
  std::string Output(const TArgs& Argv) const {
    const std::filesystem::path Out = Dir / "shots" / "output.txt";
    TArgs Shell{"sh", "-c", "exec \"$@\" > \"$0\"", Out.string()};
    Shell.insert(Shell.end(), Argv.begin(), Argv.end());
    return Quietly(Shell) ? ReadText(Out) : "";
  }

  // sway's command Args (swaymsg -- ARGS...).
  void Sway(const TArgs& Args) const { Run(SwayCommand(Args)); }
  static TArgs SwayCommand(const TArgs& Args) {
    TArgs Argv{"swaymsg", "--"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return Argv;
  }
  // Keys through wtype, with its arguments (-k KEYSYM, TEXT, -M MOD ...).
  void Type(const TArgs& Args) const {
    TArgs Argv{"wtype"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    Run(Argv);
  }

  // What sway's output Name (HEADLESS-1 ...) shows, through grim; an empty
  // picture when grim fails.
  TBitmap Grab(const std::string& Name) const {
    const std::filesystem::path Png = Dir / "shots" / (Name + ".png");
    std::filesystem::remove(Png);
    return Quietly({"grim", "-o", Name, Png.string()}) ? Read(Png) : TBitmap();
  }
  // What weston's output shows, through weston-screenshooter (which writes
  // wayland-screenshot-DATE.png into its working folder).
  TBitmap WestonShot() const {
    const std::filesystem::path Folder = Dir / "shots" / "weston";
    std::filesystem::remove_all(Folder);
    MakeUserDirectory(Folder, User);
    if (!Quietly({"env", "-C", Folder.string(), "weston-screenshooter"})) return TBitmap();
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) return Read(Entry.path());
    return TBitmap();
  }

  // Stops the compositor (SIGSTOP) and lets it go on (SIGCONT): while it
  // is stopped no frame callback comes, as for outputs that are powered
  // off, and no tool gets an answer from it.
  void StopCompositor() const {
    if (Compositor) Compositor->Signal(SIGSTOP);
  }
  void ContinueCompositor() const {
    if (Compositor) Compositor->Signal(SIGCONT);
  }

  bool Eventually(const std::function<bool()>& Condition,
                  TClock::duration Timeout = std::chrono::seconds(10)) const {
    return Kestrino::Eventually(Condition, Timeout,
                                [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  }

  std::filesystem::path Marker() const { return Dir / "marker.txt"; }
  std::filesystem::path SettingsPath() const { return Dir / "config/kestrino/KestrinoSS.INI"; }

  std::filesystem::path Dir;
  TTestUser User;
  std::string Socket;      // the compositor's, in the runtime directory
  std::string SwaySocket;  // sway's IPC socket there, or ""

 private:
  // The name in the runtime directory that starts with Prefix and ends
  // with Suffix, but for lock files; "" while there is none.
  std::string Found(const std::string& Prefix, const std::string& Suffix) const {
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir / "runtime", Error)) {
      const std::string Name = Entry.path().filename().string();
      if (Name.starts_with(Prefix) && Name.ends_with(Suffix) && !Name.ends_with(".lock")) {
        return Name;
      }
    }
    return "";
  }
  static TBitmap Read(const std::filesystem::path& Png) {
    TBitmap Picture;
    std::string Error;
    if (!ReadPng(Png.string(), Picture, Error)) ADD_FAILURE() << Error;
    return Picture;
  }

  std::unique_ptr<TProcess> Compositor;
  std::vector<std::unique_ptr<TProcess>> Children;  // the held devices
};

}  // namespace Kestrino
