// kestrino end to end: the real program on a real X server.
//
// Every test starts its own Xvfb (the server picks a free display number), its
// own runtime, configuration and library directories, and kills whatever it
// started when it ends. Input comes from xdotool, as from a user; pictures are
// read back from the server and compared with the room that the scene set-up
// renders for the same size and settings, so a test sees exactly what the
// user would.
// GoogleTest before Xlib, whose macros (None, Status) would rename its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/SaverGlobals.h"
#include "shell/Unit1.h"

extern char** environ;

namespace Kestrino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int ScreenWidth = 640, ScreenHeight = 480;

// A process started by a test; killed and reaped when the test lets go of it,
// and killed by the kernel should the test itself crash, so that no saver or
// server outlives its test.
class TProcess {
 public:
  // Runs Argv with Env, stdin and stdout on /dev/null and stderr appended to
  // Stderr. Descriptors without close-on-exec are inherited.
  TProcess(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
           const fs::path& Stderr) {
    std::vector<char*> Args, Vars;
    for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
    for (const std::string& V : Env) Vars.push_back(const_cast<char*>(V.c_str()));
    Args.push_back(nullptr);
    Vars.push_back(nullptr);
    const pid_t Parent = getpid();
    Pid = fork();
    if (Pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != Parent) _exit(127);
      const int Null = open("/dev/null", O_RDWR);
      const int Err = open(Stderr.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(Null, 0);
      dup2(Null, 1);
      dup2(Err, 2);
      execvpe(Args[0], Args.data(), Vars.data());
      _exit(127);
    }
  }
  ~TProcess() {
    if (Pid > 0 && !ExitStatus) {
      kill(Pid, SIGKILL);
      int S;
      waitpid(Pid, &S, 0);
    }
  }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Id() const { return Pid; }
  bool Started() const { return Pid > 0; }

  // The exit code (128 + the signal for a killed process) once the process
  // has ended within Timeout; nothing while it still runs.
  std::optional<int> Wait(TClock::duration Timeout) {
    const TClock::time_point End = TClock::now() + Timeout;
    while (!ExitStatus && Pid > 0) {
      int S = 0;
      if (waitpid(Pid, &S, WNOHANG) == Pid) {
        ExitStatus = WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
        break;
      }
      if (TClock::now() >= End) break;
      std::this_thread::sleep_for(10ms);
    }
    return ExitStatus;
  }
  bool Running() { return Pid > 0 && !Wait(0ms); }
  void Signal(int Number) {
    if (Running()) kill(Pid, Number);
  }

 private:
  pid_t Pid = -1;
  std::optional<int> ExitStatus;
};

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// The room the scene set-up renders for a display of Width x Height with
// Settings: what the saver must show wherever no ball is.
TBitmap ExpectedRoom(const TSettings& Settings, int32_t Width, int32_t Height) {
  TSaverGlobals G;
  static_cast<TSettings&>(G) = Settings;
  G.DisplayBitmap.SetSize(Width, Height);
  Initialize(G);
  // The background may be a view of the scene's memory, which goes with G.
  TBitmap Room(Width, Height);
  Room.Draw(G.DisplayBackground);
  return Room;
}

// The bits of 0x00RRGGBB that the screen keeps (all of them at depth 24;
// the top 5, 6 and 5 at depth 16). Screenshots come with the rest zero.
uint32_t ScreenBits = 0xFFFFFF;

// How many pixels of Picture differ from Reference (both the same size, or
// the top-left part of Reference), as far as the screen can tell them apart.
int64_t Differing(const TBitmap& Picture, const TBitmap& Reference) {
  int64_t Count = 0;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    for (int32_t X = 0; X < Picture.Width(); ++X) {
      Count += (Picture.Row(Y)[X] & ScreenBits) != (Reference.Row(Y)[X] & ScreenBits);
    }
  }
  return Count;
}

// Channel Mask of a pixel, moved to an 8-bit channel's top bits.
uint32_t Channel(unsigned long Pixel, unsigned long Mask) {
  if (Mask == 0) return 0;
  const int Low = std::countr_zero(Mask), Bits = std::popcount(Mask);
  const uint32_t Value = static_cast<uint32_t>((Pixel & Mask) >> Low);
  return Bits >= 8 ? Value >> (Bits - 8) : Value << (8 - Bits);
}

class SaverE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kestrino-e2e-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    for (const char* Sub : {"runtime", "config/kestrino", "system"}) {
      fs::create_directories(Dir / Sub);
    }
    fs::permissions(Dir / "runtime", fs::perms::owner_all);
    StartServer();
    WriteSettings(Settings);
  }

  void TearDown() override {
    Children.clear();
    if (D != nullptr) XCloseDisplay(D);
    Server.reset();
    if (!HasFailure()) fs::remove_all(Dir);
  }

  // Xvfb on a display number it chooses itself (-displayfd), so parallel
  // tests never collide.
  void StartServer() {
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    fcntl(Pipe[1], F_SETFD, 0);
    Server = std::make_unique<TProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(Pipe[1]), "-screen", "0",
                                 std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) +
                                     "x" + std::to_string(Depth),
                                 "-nolisten", "tcp"},
        Environment(), Dir / "xvfb.log");
    close(Pipe[1]);
    ASSERT_TRUE(Server->Started()) << "cannot start Xvfb (is the xvfb package installed?)";
    std::string Number;
    pollfd Fd{Pipe[0], POLLIN, 0};
    const TClock::time_point End = TClock::now() + 15s;
    while (TClock::now() < End && poll(&Fd, 1, 100) >= 0) {
      char C;
      if ((Fd.revents & POLLIN) == 0) continue;
      if (read(Pipe[0], &C, 1) != 1 || C == '\n') break;
      Number += C;
    }
    close(Pipe[0]);
    ASSERT_FALSE(Number.empty()) << "Xvfb gave no display (is the xvfb package installed?) "
                                 << ReadFile(Dir / "xvfb.log");
    DisplayName = ":" + Number;
    D = XOpenDisplay(DisplayName.c_str());
    ASSERT_NE(D, nullptr) << DisplayName;
    // Windows come and go while a test looks at them (a saver closing as
    // its name is read): such a request fails with BadWindow, which must not
    // end the test program as Xlib's default handler would.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Root = DefaultRootWindow(D);
    const Visual* V = DefaultVisual(D, DefaultScreen(D));
    ScreenBits = Channel(V->red_mask, V->red_mask) << 16 |
                 Channel(V->green_mask, V->green_mask) << 8 | Channel(V->blue_mask, V->blue_mask);
  }

  // The test's environment for the programs it starts: its own display and
  // directories, and nothing of the caller's that would change them.
  std::vector<std::string> Environment(const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> Env;
    for (char** V = environ; *V != nullptr; ++V) {
      const std::string Var = *V;
      const std::string Name = Var.substr(0, Var.find('='));
      if (Name == "DISPLAY" || Name == "LSAN_OPTIONS" || Name.starts_with("XDG_") ||
          Name.starts_with("KESTRINO_") || Name == "XSCREENSAVER_WINDOW") {
        continue;
      }
      Env.push_back(Var);
    }
    Env.push_back("DISPLAY=" + DisplayName);
    Env.push_back("XDG_RUNTIME_DIR=" + (Dir / "runtime").string());
    Env.push_back("XDG_CONFIG_HOME=" + (Dir / "config").string());
    Env.push_back("KESTRINO_SYSTEM_DIR=" + (Dir / "system").string());
    Env.push_back("KESTRINO_TEST_MARKER=" + Marker().string());
    // Under AddressSanitizer, fontconfig's caches (behind the dialog's and
    // the message boxes' fonts) would count as leaks at exit; that they were
    // passed over is not worth lines on the stderr that tests read.
    Env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" KESTRINO_LSAN_SUPPRESSIONS);
    for (const std::string& E : Extra) Env.push_back(E);
    return Env;
  }

  fs::path Marker() const { return Dir / "marker.txt"; }

  TProcess& Start(const std::vector<std::string>& Args,
                  const std::vector<std::string>& ExtraEnv = {}) {
    std::vector<std::string> Argv{KESTRINO_PATH};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    Children.push_back(std::make_unique<TProcess>(Argv, Environment(ExtraEnv), StderrPath()));
    EXPECT_TRUE(Children.back()->Started());
    return *Children.back();
  }

  fs::path StderrPath() const { return Dir / "kestrino-stderr.txt"; }

  void RunTool(const std::vector<std::string>& Argv) {
    TProcess Tool(Argv, Environment(), Dir / "tools-stderr.txt");
    ASSERT_EQ(Tool.Wait(10s), std::optional<int>(0))
        << Argv[0] << ": " << ReadFile(Dir / "tools-stderr.txt");
  }
  void Key(const std::string& Name) { RunTool({"xdotool", "key", Name}); }
  void MoveBy(int Dx, int Dy) {
    RunTool({"xdotool", "mousemove_relative", "--", std::to_string(Dx), std::to_string(Dy)});
  }
  // A click of Button where the pointer is (4 to 7 are the wheels).
  void ClickButton(int Button) { RunTool({"xdotool", "click", std::to_string(Button)}); }

  // Tests Condition until it holds, for at most Timeout; whether it held.
  static bool Eventually(const std::function<bool()>& Condition, TClock::duration Timeout = 10s) {
    const TClock::time_point End = TClock::now() + Timeout;
    while (!Condition()) {
      if (TClock::now() >= End) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  void WriteSettings(const TSettings& S) {
    std::ofstream Out(Dir / "config/kestrino/KestrinoSS.INI");
    Out << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=" << S.NumBalls
        << "\nRadius=" << S.Radius << "\nRenderMode=" << int(S.RenderMode)
        << "\nRestitution=" << int(S.Restitution) << "\n";
  }

  void WriteRegistry(const std::string& Content) {
    std::ofstream(Dir / "config/kestrino/registry.ini") << Content;
  }

  void InstallLibrary(const std::string& Folder, const std::string& Name) {
    // A new file rather than new bytes in the old one, which may still be
    // mapped by a running saver.
    fs::remove(Dir / "system" / Name);
    fs::copy_file(fs::path(KESTRINO_LIBRARIES_DIR) / Folder / Name, Dir / "system" / Name);
  }

  // The top-level windows that are mapped.
  std::vector<Window> MappedWindows() {
    std::vector<Window> Found;
    Window RootReturn, Parent, *Kids = nullptr;
    unsigned Count = 0;
    XSync(D, False);
    if (!XQueryTree(D, Root, &RootReturn, &Parent, &Kids, &Count)) return Found;
    for (unsigned I = 0; I < Count; ++I) {
      XWindowAttributes A;
      if (XGetWindowAttributes(D, Kids[I], &A) && A.map_state == IsViewable) {
        Found.push_back(Kids[I]);
      }
    }
    if (Kids != nullptr) XFree(Kids);
    return Found;
  }

  // The top-level windows called Name that are mapped.
  std::vector<Window> WindowsNamed(const std::string& Name) {
    std::vector<Window> Found;
    for (const Window W : MappedWindows()) {
      char* Title = nullptr;
      if (XFetchName(D, W, &Title) && Title != nullptr && Name == Title) Found.push_back(W);
      if (Title != nullptr) XFree(Title);
    }
    return Found;
  }

  // Waits for the message box of a program that shows no other window, and
  // answers it with Enter, the pointer over it; whether there was one.
  bool CloseMessageBox(TProcess& Program) {
    std::vector<Window> Boxes;
    if (!Eventually([&] { return !(Boxes = MappedWindows()).empty() || !Program.Running(); })) {
      return false;
    }
    if (Boxes.size() != 1) return false;
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, Boxes[0], &A)) return false;
    RunTool({"xdotool", "mousemove", std::to_string(A.x + A.width / 2),
             std::to_string(A.y + A.height / 2)});
    Key("Return");
    return true;
  }

  // The geometry of window W: x, y, width and height.
  std::vector<int> Geometry(Window W) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, W, &A)) return {};
    return {A.x, A.y, A.width, A.height};
  }

  // What window W shows, Width x Height from its corner.
  TBitmap Shot(Window W, int Width, int Height) {
    TBitmap Picture(Width, Height);
    XImage* Image = XGetImage(D, W, 0, 0, static_cast<unsigned>(Width),
                              static_cast<unsigned>(Height), AllPlanes, ZPixmap);
    if (Image == nullptr) return Picture;
    const Visual* V = DefaultVisual(D, DefaultScreen(D));
    for (int Y = 0; Y < Height; ++Y) {
      for (int X = 0; X < Width; ++X) {
        const unsigned long P = XGetPixel(Image, X, Y);
        Picture.Row(Y)[X] = Channel(P, V->red_mask) << 16 | Channel(P, V->green_mask) << 8 |
                            Channel(P, V->blue_mask);
      }
    }
    XDestroyImage(Image);
    return Picture;
  }

  // Waits until Window shows Room, apart from at most MaxBallShare of its
  // pixels (where the balls are); the last picture taken.
  TBitmap WaitForRoom(Window W, const TBitmap& Room, int Width, int Height,
                      double MaxBallShare = 0.4) {
    TBitmap Picture;
    const TClock::time_point End = TClock::now() + 20s;
    do {
      Picture = Shot(W, Width, Height);
      if (Differing(Picture, Room) <= MaxBallShare * Width * Height) return Picture;
      std::this_thread::sleep_for(100ms);
    } while (TClock::now() < End);
    ADD_FAILURE() << "the window never showed the room: " << Differing(Picture, Room) << " of "
                  << Width * Height << " pixels differ";
    return Picture;
  }

  // Starts the full-screen saver and waits until it shows the room; its
  // window.
  Window StartSaver(TProcess*& Saver, const std::vector<std::string>& Args = {"/s"}) {
    Saver = &Start(Args);
    const TClock::time_point End = TClock::now() + 20s;
    std::vector<Window> Found;
    while ((Found = WindowsNamed("Balls")).empty() && TClock::now() < End && Saver->Running()) {
      std::this_thread::sleep_for(50ms);
    }
    if (Found.size() != 1) {
      ADD_FAILURE() << Found.size() << " saver windows; " << ReadFile(StderrPath());
      return None;
    }
    if (ScreenRoom.Empty()) ScreenRoom = ExpectedRoom(Settings, ScreenWidth, ScreenHeight);
    WaitForRoom(Root, ScreenRoom, ScreenWidth, ScreenHeight);
    return Found[0];
  }

  // Whether Saver is still running after a while, or has ended with 0 within
  // a second.
  void ExpectRunning(TProcess& Saver, const std::string& After) {
    EXPECT_FALSE(Saver.Wait(700ms)) << "the saver ended after " << After;
  }
  // The window goes within a second; the process may take a little longer
  // to end (under AddressSanitizer the leak check runs at exit).
  void ExpectEnded(TProcess& Saver, const std::string& After) {
    const TClock::time_point End = TClock::now() + 1s;
    while (!WindowsNamed("Balls").empty() && Saver.Running() && TClock::now() < End) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(WindowsNamed("Balls").empty())
        << "the saver was still showing a second after " << After;
    EXPECT_EQ(Saver.Wait(3s), std::optional<int>(0))
        << "the saver did not end cleanly after " << After << "; " << ReadFile(StderrPath());
  }

  int Depth = 24;  // of the screen's default visual
  fs::path Dir;
  std::string DisplayName;
  Display* D = nullptr;
  Window Root = None;
  TSettings Settings{4, 50, 2, 85};
  TBitmap ScreenRoom;
  std::unique_ptr<TProcess> Server;
  std::vector<std::unique_ptr<TProcess>> Children;
};

// At depth 24 the display picture is the very memory the server reads; at
// depth 16 every frame is converted on its way.
class SaverScreen : public SaverE2e, public ::testing::WithParamInterface<int> {
 protected:
  SaverScreen() { Depth = GetParam(); }
};

TEST_P(SaverScreen, CoversTheScreenWithTheRoomAndMovingBalls) {
  TProcess* Saver = nullptr;
  const Window W = StartSaver(Saver);
  ASSERT_NE(W, None);
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(D, W, &A));
  EXPECT_EQ(A.x, 0);
  EXPECT_EQ(A.y, 0);
  EXPECT_EQ(A.width, ScreenWidth);
  EXPECT_EQ(A.height, ScreenHeight);

  // Room everywhere but where the balls are, and the balls elsewhere a
  // moment later. Now and then every ball is out of sight for a frame or
  // two, and a loaded machine skips frames: wait for a picture with balls,
  // then for a later one that differs from it.
  const auto ShowsBalls = [&](const TBitmap& Picture) {
    const int64_t Balls = Differing(Picture, ScreenRoom);
    return Balls > 200 && Balls < ScreenWidth * ScreenHeight / 3;
  };
  const auto WaitFor = [&](const std::function<bool(const TBitmap&)>& Wanted) {
    const TClock::time_point End = TClock::now() + 10s;
    TBitmap Picture;
    do {
      std::this_thread::sleep_for(100ms);
      Picture = Shot(Root, ScreenWidth, ScreenHeight);
    } while (!Wanted(Picture) && TClock::now() < End);
    return Picture;
  };
  const TBitmap First = WaitFor(ShowsBalls);
  EXPECT_TRUE(ShowsBalls(First)) << Differing(First, ScreenRoom) << " pixels off the room";
  const TBitmap Second = WaitFor([&](const TBitmap& Picture) {
    return ShowsBalls(Picture) && Differing(First, Picture) > 200;
  });
  EXPECT_TRUE(ShowsBalls(Second)) << Differing(Second, ScreenRoom) << " pixels off the room";
  EXPECT_GT(Differing(First, Second), 200) << "the balls did not move";
  ASSERT_TRUE(Saver->Running());
}

INSTANTIATE_TEST_SUITE_P(Depths, SaverScreen, ::testing::Values(24, 16),
                         [](const auto& Info) { return "Depth" + std::to_string(Info.param); });

class SaverFrameRate : public SaverE2e,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

// -fps alone is none of A, P and C: the saver too, with the caption.
TEST_P(SaverFrameRate, ShowsTheFrameRateWhenAsked) {
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver, GetParam()), None);
  // The caption sits in the top-left corner, over the room.
  const TBitmap Corner = Shot(Root, 120, 16);
  EXPECT_GT(Differing(Corner, ScreenRoom), 120 * 16 / 4);
}

INSTANTIATE_TEST_SUITE_P(Arguments, SaverFrameRate,
                         ::testing::Values(std::vector<std::string>{"/s", "-fps"},
                                           std::vector<std::string>{"-fps"}),
                         [](const auto& Info) {
                           return Info.param.size() == 1 ? "Alone" : "AfterS";
                         });

struct TKeyCase {
  const char* Key;
  bool Ends;
};

void PrintTo(const TKeyCase& C, std::ostream* Out) { *Out << C.Key; }

class SaverKeys : public SaverE2e, public ::testing::WithParamInterface<TKeyCase> {};

// Only keys that produce a character end the saver.
TEST_P(SaverKeys, OnlyCharacterKeysEndTheSaver) {
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), None);
  Key(GetParam().Key);
  if (GetParam().Ends) {
    ExpectEnded(*Saver, GetParam().Key);
  } else {
    ExpectRunning(*Saver, GetParam().Key);
    Key("a");  // and it still listens
    ExpectEnded(*Saver, "a");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SaverKeys,
                         ::testing::Values(TKeyCase{"a", true}, TKeyCase{"Return", true},
                                           TKeyCase{"shift+x", true}, TKeyCase{"Shift_L", false},
                                           TKeyCase{"Left", false}, TKeyCase{"F5", false}),
                         [](const auto& Info) {
                           std::string Name = Info.param.Key;
                           std::erase(Name, '+');
                           return Name;
                         });

struct TMouseCase {
  const char* Name;
  std::vector<std::pair<int, int>> Moves;
  bool LastEnds;  // the last move ends the saver; none before it does
};

void PrintTo(const TMouseCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverMouse : public SaverE2e, public ::testing::WithParamInterface<TMouseCase> {};

// The pointer must move 3 pixels on both axes from where it was when the
// saver started; small moves add up.
TEST_P(SaverMouse, EndsOnlyOnAMoveOfThreePixelsBothWays) {
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), None);
  const auto& Moves = GetParam().Moves;
  for (size_t I = 0; I < Moves.size(); ++I) {
    MoveBy(Moves[I].first, Moves[I].second);
    const std::string What = "move " + std::to_string(I + 1) + " (" +
                             std::to_string(Moves[I].first) + ", " +
                             std::to_string(Moves[I].second) + ")";
    if (I + 1 == Moves.size() && GetParam().LastEnds) {
      ExpectEnded(*Saver, What);
    } else {
      ExpectRunning(*Saver, What);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, SaverMouse,
    ::testing::Values(TMouseCase{"TenAcross", {{10, 0}}, false},
                      TMouseCase{"TenDown", {{0, 10}}, false},
                      TMouseCase{"TwoByFive", {{2, 5}}, false},
                      TMouseCase{"ThreeByThree", {{3, 3}}, true},
                      TMouseCase{"ThreeDiagonalSteps", {{1, 1}, {1, 1}, {1, 1}}, true},
                      TMouseCase{"ThreeUpLeft", {{-3, -3}}, true},
                      TMouseCase{"SmallMovesAddUp", {{-2, 2}, {5, 0}, {0, 1}}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TButtonCase {
  const char* Name;
  int Button;
};

void PrintTo(const TButtonCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverButtons : public SaverE2e, public ::testing::WithParamInterface<TButtonCase> {};

// Any mouse button ends the saver as a key does, and so does either wheel.
TEST_P(SaverButtons, AnyButtonOrWheelEndsTheSaver) {
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), None);
  ClickButton(GetParam().Button);
  ExpectEnded(*Saver, GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SaverButtons,
                         ::testing::Values(TButtonCase{"Left", 1}, TButtonCase{"Middle", 2},
                                           TButtonCase{"Right", 3}, TButtonCase{"WheelDown", 5},
                                           TButtonCase{"WheelLeft", 6}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SaverE2e, SecondSaverEndsAtOnceAndAKilledOneBlocksNothing) {
  TProcess* First = nullptr;
  ASSERT_NE(StartSaver(First), None);
  TProcess& Second = Start({"/s"});
  EXPECT_EQ(Second.Wait(2s), std::optional<int>(0)) << "a second saver must end silently";
  EXPECT_EQ(ReadFile(StderrPath()), "");
  EXPECT_EQ(WindowsNamed("Balls").size(), 1u);
  ASSERT_TRUE(First->Running());

  // Nothing a killed saver leaves behind keeps the next one out.
  First->Signal(SIGKILL);
  ASSERT_TRUE(First->Wait(2s));
  TProcess* Third = nullptr;
  ASSERT_NE(StartSaver(Third), None);
  Key("a");
  ExpectEnded(*Third, "a");
}

TEST_F(SaverE2e, RunningPreviewKeepsTheSaverOut) {
  const Window Host = XCreateSimpleWindow(D, Root, 10, 10, 200, 150, 0, 0, 0);
  XMapWindow(D, Host);
  XSync(D, False);
  TProcess& Preview = Start({"/p", std::to_string(Host)});
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(Preview.Running()) << ReadFile(StderrPath());
  TProcess& Saver = Start({"/s"});
  EXPECT_EQ(Saver.Wait(2s), std::optional<int>(0));
  EXPECT_TRUE(WindowsNamed("Balls").empty());
}

// A test's own window, as a desktop's host would make it.
class SaverHostWindow : public SaverE2e {
 protected:
  Window MakeWindow(int Width, int Height) {
    const Window W = XCreateSimpleWindow(D, Root, 20, 30, static_cast<unsigned>(Width),
                                         static_cast<unsigned>(Height), 0, 0, 0);
    XMapWindow(D, W);
    XSync(D, False);
    return W;
  }
};

enum class THostEnd { Destroyed, Unmapped };

void PrintTo(THostEnd End, std::ostream* Out) {
  *Out << (End == THostEnd::Destroyed ? "destroyed" : "unmapped");
}

class SaverPreview : public SaverHostWindow, public ::testing::WithParamInterface<THostEnd> {};

// The miniature: 3 Gouraud balls of radius 20 whatever the settings say,
// drawn from a bitmap one pixel larger each way; it ends with its window.
TEST_P(SaverPreview, ShowsMovingBallsUntilTheWindowGoes) {
  const Window Host = MakeWindow(200, 150);
  TProcess& Preview = Start({"/p", std::to_string(Host)});
  const TBitmap Room = ExpectedRoom(TSettings{3, 20, 1, 85}, 201, 151);
  const TBitmap First = WaitForRoom(Host, Room, 200, 150, 0.2);
  std::this_thread::sleep_for(300ms);
  const TBitmap Second = Shot(Host, 200, 150);
  EXPECT_GT(Differing(First, Room) + Differing(Second, Room), 20) << "no ball in sight";
  EXPECT_GT(Differing(First, Second), 10) << "the balls did not move";
  EXPECT_LT(Differing(Second, Room), 200 * 150 / 5);
  ASSERT_TRUE(Preview.Running());

  if (GetParam() == THostEnd::Destroyed) {
    XDestroyWindow(D, Host);
  } else {
    XUnmapWindow(D, Host);
  }
  XSync(D, False);
  EXPECT_EQ(Preview.Wait(2s), std::optional<int>(0)) << ReadFile(StderrPath());
}

INSTANTIATE_TEST_SUITE_P(HostWindow, SaverPreview,
                         ::testing::Values(THostEnd::Destroyed, THostEnd::Unmapped),
                         [](const auto& Info) {
                           return Info.param == THostEnd::Destroyed ? "Destroyed" : "Unmapped";
                         });

// A handle that is no number, or names no window, in the preview or the
// password change: one line on stderr and a message box, and code 2 once the
// box is closed.
TEST_F(SaverE2e, BadHandleTellsInABoxAndEndsWithCode2) {
  // The password change converts its handle only when it has a function to
  // give it to.
  InstallLibrary("mpr", "MPR.DLL");
  const std::vector<std::vector<std::string>> Cases = {
      {"/p"}, {"/p", "window"}, {"/p", "0x7ffffff0"}, {"-P", "123abc"}, {"/a", "parent"}};
  for (const auto& Args : Cases) {
    SCOPED_TRACE(Args.front() + " " + Args.back());
    fs::remove(StderrPath());
    TProcess& Program = Start(Args);
    ASSERT_TRUE(CloseMessageBox(Program)) << "no message box; " << ReadFile(StderrPath());
    EXPECT_EQ(Program.Wait(5s), std::optional<int>(2));
    const std::string Error = ReadFile(StderrPath());
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 1) << Error;
    EXPECT_TRUE(Error.starts_with("kestrino: ")) << Error;
  }
  EXPECT_EQ(ReadFile(Marker()), "");
}

struct THackCase {
  const char* Name;
  std::vector<std::string> Args;  // "ID" stands for the window's id
  bool IdInEnvironment;           // XSCREENSAVER_WINDOW=ID
  TSettings Shown;
};

void PrintTo(const THackCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverHack : public SaverHostWindow, public ::testing::WithParamInterface<THackCase> {};

// XScreenSaver's way: draw the saver's scene into a given window at its size,
// settings from the file overridden by options, a new scene when the window
// changes size.
TEST_P(SaverHack, DrawsTheSceneIntoTheWindowAndFollowsItsSize) {
  const Window Host = MakeWindow(320, 200);
  std::vector<std::string> Args = GetParam().Args;
  for (std::string& A : Args) {
    if (A == "ID") A = std::to_string(Host);
  }
  std::vector<std::string> Env;
  if (GetParam().IdInEnvironment) Env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(Host));
  TProcess& Hack = Start(Args, Env);
  const TSettings Shown = GetParam().Shown;
  const TBitmap Small = WaitForRoom(Host, ExpectedRoom(Shown, 320, 200), 320, 200, 0.3);
  std::this_thread::sleep_for(200ms);
  EXPECT_GT(Differing(Small, Shot(Host, 320, 200)), 20) << "the balls did not move";

  XResizeWindow(D, Host, 400, 300);
  XSync(D, False);
  WaitForRoom(Host, ExpectedRoom(Shown, 400, 300), 400, 300, 0.3);
  EXPECT_TRUE(WindowsNamed("Balls").empty()) << "the hack makes no window of its own";

  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadFile(StderrPath());
}

INSTANTIATE_TEST_SUITE_P(
    Options, SaverHack,
    ::testing::Values(THackCase{"WindowId", {"-window-id", "ID"}, false, {4, 50, 2, 85}},
                      THackCase{"DoubleDashOptions",
                                {"--window-id", "ID", "--mode", "flat", "--balls", "2"},
                                false,
                                {2, 50, 0, 85}},
                      THackCase{"RootMeansXScreenSaverWindow",
                                {"-root", "-mode", "wireframe", "-radius", "30", "-fps"},
                                true,
                                {4, 30, 3, 85}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A window too small for a scene (1 x 1) gets nothing, and no fault on
// stderr, which xscreensaver would show; the scene comes when it grows.
TEST_F(SaverHostWindow, HackWaitsQuietlyWhileItsWindowIsTooSmall) {
  const Window Host = MakeWindow(1, 1);
  TProcess& Hack = Start({"-window-id", std::to_string(Host)});
  // The hack watches the window's size once it has read it.
  ASSERT_TRUE(Eventually([&] {
    XWindowAttributes A;
    return XGetWindowAttributes(D, Host, &A) && (A.all_event_masks & StructureNotifyMask) != 0;
  })) << ReadFile(StderrPath());
  XResizeWindow(D, Host, 320, 200);
  XSync(D, False);
  WaitForRoom(Host, ExpectedRoom(Settings, 320, 200), 320, 200, 0.3);
  EXPECT_EQ(ReadFile(StderrPath()), "");
  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadFile(StderrPath());
}

// Options outside the settings dialog's ranges are bad usage: one line that
// names the range, and exit code 2.
TEST_F(SaverE2e, HackOptionsOutsideTheDialogRangesAreBadUsage) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Says;
  };
  const TCase Cases[] = {
      {{"-root", "-balls", "21"}, "kestrino: -balls needs a whole number from 1 to 20, not '21'\n"},
      {{"-root", "--radius", "$C8", "-restitution", "150"},
       "kestrino: -restitution needs a whole number from 10 to 100, not '150'\n"},
      {{"-window-id", "0x1", "-radius", "0x8"},
       "kestrino: -radius needs a whole number from 10 to 200, not '0x8'\n"},
  };
  for (const TCase& C : Cases) {
    fs::remove(StderrPath());
    TProcess& Hack = Start(C.Args);
    EXPECT_EQ(Hack.Wait(3s), std::optional<int>(2)) << C.Says;
    EXPECT_EQ(ReadFile(StderrPath()), C.Says);
  }
}

struct TPasswordCase {
  const char* Name;
  const char* Registry;  // registry.ini's content; null for no file
  const char* Library;   // the folder of the PASSWORD.CPL to install; null for none
  bool Checked;          // VerifyScreenSavePwd is called
  bool Ends;
};

void PrintTo(const TPasswordCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverPassword : public SaverE2e, public ::testing::WithParamInterface<TPasswordCase> {};

// The saver stays only when a password is asked for and the library says the
// one entered was wrong; every other way, a key ends it at once.
TEST_P(SaverPassword, KeyEndsTheSaverUnlessThePasswordIsWrong) {
  const TPasswordCase& C = GetParam();
  if (C.Registry != nullptr) WriteRegistry(C.Registry);
  if (C.Library != nullptr) InstallLibrary(C.Library, "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const Window W = StartSaver(Saver);
  ASSERT_NE(W, None);
  Key("a");
  if (C.Ends) {
    ExpectEnded(*Saver, "a key");
  } else {
    ExpectRunning(*Saver, "a wrong password");
  }
  const std::string Expected = C.Checked ? "VerifyScreenSavePwd " + std::to_string(W) + "\n" : "";
  EXPECT_EQ(ReadFile(Marker()), Expected);
}

constexpr const char* AskPassword =
    "[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n";

INSTANTIATE_TEST_SUITE_P(
    Registry, SaverPassword,
    ::testing::Values(
        TPasswordCase{"WrongPasswordKeepsRunning", AskPassword, "wrong", true, false},
        TPasswordCase{"RightPasswordEnds", AskPassword, "right", true, true},
        TPasswordCase{
            "AnyNonZeroValueAsks",
            "; exported\n[control panel\\desktop]\nScreenSaveUsePassword = dword:000000A0\n",
            "wrong", true, false},
        TPasswordCase{"ZeroValueAsksNothing",
                      "[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000000\n", "wrong",
                      false, true},
        TPasswordCase{"MissingValueAsksNothing", "[Control Panel\\Desktop]\nWallpaper=x\n", "wrong",
                      false, true},
        TPasswordCase{"UntypedValueAsksNothing",
                      "[Control Panel\\Desktop]\nScreenSaveUsePassword=1\n", "wrong", false, true},
        TPasswordCase{"MissingSectionAsksNothing", "[Control Panel\\Mouse]\n", "wrong", false,
                      true},
        TPasswordCase{"NoRegistryAsksNothing", nullptr, "wrong", false, true},
        TPasswordCase{"MissingLibraryLetsThrough", AskPassword, nullptr, false, true},
        TPasswordCase{"LibraryWithoutTheFunctionLetsThrough", AskPassword, "empty-cpl", false,
                      true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// After a wrong password the saver skips the next 5 mouse moves, then tests
// the sixth against the point where the check started.
TEST_F(SaverE2e, WrongPasswordSkipsFiveMouseMoves) {
  WriteRegistry(AskPassword);
  InstallLibrary("wrong", "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), None);
  MoveBy(3, 3);
  ExpectRunning(*Saver, "a wrong password");
  for (int I = 0; I < 5; ++I) MoveBy(5, 5);
  ExpectRunning(*Saver, "five skipped moves");
  const std::string Calls = ReadFile(Marker());
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), '\n'), 1) << "one check only: " << Calls;
  InstallLibrary("right", "PASSWORD.CPL");
  MoveBy(5, 5);
  ExpectEnded(*Saver, "the sixth move");
}

// A click runs the password check as a key does.
TEST_F(SaverE2e, AClickAsksForThePassword) {
  WriteRegistry(AskPassword);
  InstallLibrary("wrong", "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const Window W = StartSaver(Saver);
  ASSERT_NE(W, None);
  ClickButton(1);
  ExpectRunning(*Saver, "a wrong password");
  EXPECT_EQ(ReadFile(Marker()), "VerifyScreenSavePwd " + std::to_string(W) + "\n");
  InstallLibrary("right", "PASSWORD.CPL");
  ClickButton(1);
  ExpectEnded(*Saver, "the right password");
}

// The saver's window is active again when the focus comes back to it from a
// password dialog: it covers the screen once more (here after it was moved
// aside) and builds the scene afresh, and the next password dialog gets the
// keyboard as the first did.
TEST_F(SaverE2e, ActiveAgainWhenTheFocusComesBackFromAPasswordDialog) {
  WriteRegistry(AskPassword);
  InstallLibrary("dialog", "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const Window W = StartSaver(Saver);
  ASSERT_NE(W, None);
  XMoveResizeWindow(D, W, 40, 30, 200, 150);
  ASSERT_TRUE(Eventually([&] { return Geometry(W) == std::vector<int>{40, 30, 200, 150}; }));
  const std::string Check =
      "VerifyScreenSavePwd " + std::to_string(W) + "\ndialog has the keyboard\n";

  Key("a");
  EXPECT_TRUE(Eventually([&] { return ReadFile(Marker()) == Check; })) << ReadFile(Marker());
  EXPECT_TRUE(Eventually([&] {
    return Geometry(W) == std::vector<int>{0, 0, ScreenWidth, ScreenHeight};
  })) << "not activated again";
  Key("a");
  EXPECT_TRUE(Eventually([&] { return ReadFile(Marker()) == Check + Check; }))
      << ReadFile(Marker());
  ExpectRunning(*Saver, "two wrong passwords");
  EXPECT_EQ(ReadFile(StderrPath()), "");
}

// While another program holds the keyboard no key reaches the saver. It says
// so once, and takes the keyboard as soon as it is free, even when the other
// program keeps the focus.
TEST_F(SaverE2e, WaitsForTheKeyboardThatAnotherProgramHolds) {
  const Window Other = XCreateSimpleWindow(D, Root, 0, 0, 50, 50, 0, 0, 0);
  XMapRaised(D, Other);
  XSync(D, False);
  XSetInputFocus(D, Other, RevertToPointerRoot, CurrentTime);
  ASSERT_EQ(XGrabKeyboard(D, Other, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XSync(D, False);
  TProcess* Saver = nullptr;
  const Window W = StartSaver(Saver);
  ASSERT_NE(W, None);
  EXPECT_TRUE(Eventually([&] {
    return ReadFile(StderrPath()).find("waiting") != std::string::npos;
  })) << "the saver did not say that it waits";
  Key("a");
  ExpectRunning(*Saver, "a key that went to the other program");

  XSetInputFocus(D, Other, RevertToPointerRoot, CurrentTime);
  XUngrabKeyboard(D, CurrentTime);
  XSync(D, False);
  ASSERT_TRUE(Eventually([&] {
    Window Focus = None;
    int Revert = 0;
    XGetInputFocus(D, &Focus, &Revert);
    return Focus == W;
  })) << "the saver did not take the keyboard back";
  Key("a");
  ExpectEnded(*Saver, "a key once the keyboard was free");
  EXPECT_EQ(ReadFile(StderrPath()),
            "kestrino: another program holds the keyboard; waiting for it\n");
}

struct TChangeCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Library;  // the folder of the MPR.DLL to install; null for none
  int ExitCode;
  const char* Marker;
};

void PrintTo(const TChangeCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverChangePassword : public SaverE2e, public ::testing::WithParamInterface<TChangeCase> {};

// The desktop's password change goes to MPR.DLL with "SCRSAVE", the parent
// window and two zeros; without the library or its function it ends quietly.
TEST_P(SaverChangePassword, CallsMprOrEndsQuietly) {
  const TChangeCase& C = GetParam();
  if (C.Library != nullptr) InstallLibrary(C.Library, "MPR.DLL");
  TProcess& Change = Start(C.Args);
  EXPECT_EQ(Change.Wait(5s), std::optional<int>(C.ExitCode)) << ReadFile(StderrPath());
  EXPECT_EQ(ReadFile(Marker()), C.Marker);
  EXPECT_TRUE(WindowsNamed("Balls").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SaverChangePassword,
    ::testing::Values(
        TChangeCase{"Decimal", {"/a", "1234"}, "mpr", 0, "PwdChangePasswordA SCRSAVE 1234 0 0\n"},
        TChangeCase{"Hexadecimal", {"-A", "0x1f"}, "mpr", 0, "PwdChangePasswordA SCRSAVE 31 0 0\n"},
        TChangeCase{
            "AnyWordStartingWithA", {"again", "7"}, "mpr", 0, "PwdChangePasswordA SCRSAVE 7 0 0\n"},
        TChangeCase{"NoLibrary", {"/a", "1234"}, nullptr, 0, ""},
        TChangeCase{"LibraryWithoutTheFunction", {"/a", "1234"}, "empty-mpr", 0, ""},
        // A bad handle with the function: BadHandleTellsInABoxAndEndsWithCode2.
        TChangeCase{"BadHandleButNoLibrary", {"/a", "parent"}, nullptr, 0, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A screen whose visual is not TrueColor (8-bit PseudoColor here).
class SaverEightBitScreen : public SaverE2e {
 protected:
  SaverEightBitScreen() { Depth = 8; }
};

// The saver's pictures need a TrueColor visual: on any other, every mode
// that draws says so in one line and ends with code 1, instead of drawing
// black.
TEST_F(SaverEightBitScreen, EveryDrawingModeSaysItCannotAndEndsWithCode1) {
  const Window Host = XCreateSimpleWindow(D, Root, 20, 30, 200, 150, 0, 0, 0);
  XMapWindow(D, Host);
  XSync(D, False);
  const std::string Id = std::to_string(Host);
  const std::vector<std::vector<std::string>> Cases = {
      {"/s"}, {"/p", Id}, {"-window-id", Id}, {"-root"}};
  for (const auto& Args : Cases) {
    SCOPED_TRACE(Args.front());
    fs::remove(StderrPath());
    TProcess& Program = Start(Args);
    EXPECT_EQ(Program.Wait(10s), std::optional<int>(1));
    const std::string Error = ReadFile(StderrPath());
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 1) << Error;
    EXPECT_NE(Error.find("TrueColor"), std::string::npos) << Error;
    EXPECT_TRUE(WindowsNamed("Balls").empty());
  }
}

// ---- The settings dialog -------------------------------------------------

class DialogE2e : public SaverE2e {
 protected:
  // The dialog's picture box, in the window's own pixels.
  static constexpr int PictureX = 61, PictureY = 192, PictureSize = 113;

  fs::path SettingsPath() const { return Dir / "config/kestrino/KestrinoSS.INI"; }

  Window StartDialog(const std::vector<std::string>& Args = {}) {
    Dialog = &Start(Args);
    const TClock::time_point End = TClock::now() + 20s;
    std::vector<Window> Found;
    while ((Found = WindowsNamed("Settings")).empty() && TClock::now() < End && Dialog->Running()) {
      std::this_thread::sleep_for(50ms);
    }
    if (Found.size() != 1) {
      ADD_FAILURE() << Found.size() << " dialogs; " << ReadFile(StderrPath());
      return None;
    }
    std::this_thread::sleep_for(300ms);  // the first picture drawn
    return Found[0];
  }

  TBitmap Picture(Window W) {
    const TBitmap Whole = Shot(W, PictureX + PictureSize, PictureY + PictureSize);
    TBitmap Box(PictureSize, PictureSize);
    for (int Y = 0; Y < PictureSize; ++Y) {
      for (int X = 0; X < PictureSize; ++X) Box.Row(Y)[X] = Whole.Row(PictureY + Y)[PictureX + X];
    }
    return Box;
  }

  void Click(Window W, int X, int Y) {
    RunTool({"xdotool", "mousemove", "--window", std::to_string(W), std::to_string(X),
             std::to_string(Y), "click", "1"});
    std::this_thread::sleep_for(300ms);
  }

  TProcess* Dialog = nullptr;
};

TEST_F(DialogE2e, OpensWithTheBallAndEveryModeRedrawsIt) {
  fs::remove(SettingsPath());
  const Window W = StartDialog();
  ASSERT_NE(W, None);
  const TBitmap Phong = Picture(W);
  // The ball fills the middle of the box; the corner is the dialog's colour.
  EXPECT_NE(Phong.Row(56)[56] & ScreenBits, Phong.Row(2)[2] & ScreenBits);

  struct TButton {
    const char* Name;
    int X, Y;
  };
  const TButton Buttons[] = {
      {"Flat", 40, 176}, {"Wireframe", 136, 176}, {"Gouraud", 40, 320}, {"Phong", 136, 320}};
  TBitmap Before = Phong;
  for (const TButton& B : Buttons) {
    Click(W, B.X, B.Y);
    const TBitmap After = Picture(W);
    EXPECT_GT(Differing(After, Before), 100) << B.Name << " did not change the picture";
    if (std::string(B.Name) == "Wireframe") {
      // Red edges above, blue below.
      int Red = 0, Blue = 0;
      for (int Y = 0; Y < PictureSize; ++Y) {
        for (int X = 0; X < PictureSize; ++X) {
          const uint32_t P = After.Row(Y)[X];
          const int R = P >> 16 & 255, G = P >> 8 & 255, Bl = P & 255;
          Red += R > 150 && G < 110 && Bl < 110;
          Blue += Bl > 150 && R < 110 && G < 110;
        }
      }
      EXPECT_GT(Red, 50);
      EXPECT_GT(Blue, 50);
    }
    Before = After;
  }
  Key("Escape");
  EXPECT_EQ(Dialog->Wait(3s), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(SettingsPath())) << "Cancel wrote the settings";
}

TEST_F(DialogE2e, OkSavesPulledInValuesAndCancelWritesNothing) {
  const std::string Stored =
      "; my saver\r\n[Screen Saver.Kestrino Screen Saver]\r\nRadius = 500\r\nRenderMode=1\r\n";
  std::ofstream(SettingsPath(), std::ios::binary) << Stored;
  for (const char* Ending : {"Escape", "Return"}) {
    SCOPED_TRACE(Ending);
    const Window W = StartDialog({"/c:1234"});
    ASSERT_NE(W, None);
    Key(Ending);
    EXPECT_EQ(Dialog->Wait(3s), std::optional<int>(0));
    const std::string After = ReadFile(SettingsPath());
    if (std::string(Ending) == "Escape") {
      EXPECT_EQ(After, Stored);
    } else {
      // 500 showed as 200 and is saved so; the other keys are added; the
      // comment and the layout stay.
      EXPECT_EQ(After,
                "; my saver\r\n[Screen Saver.Kestrino Screen Saver]\r\nRadius = 200\r\n"
                "RenderMode=1\r\nNumBalls=5\r\nRestitution=85\r\n");
    }
  }
}

// Enter presses OK whatever has the focus: also right after a click on a
// spin button or a radio button, which takes the focus. The fields read the
// settings file's number forms.
TEST_F(DialogE2e, TheFirstEnterPressesOkAfterAnyClick) {
  struct TCase {
    const char* Name;
    int X, Y;           // where the click goes
    const char* Typed;  // then typed over the field's text; null for nothing
    const char* Saved;  // a line the settings file must then hold
  };
  const TCase Cases[] = {
      {"number of balls up", 185, 37, nullptr, "NumBalls=6"},
      {"flat", 40, 176, nullptr, "RenderMode=0"},
      {"number of balls typed in hexadecimal", 160, 43, "$7", "NumBalls=7"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove(SettingsPath());
    const Window W = StartDialog();
    ASSERT_NE(W, None);
    Click(W, C.X, C.Y);
    if (C.Typed != nullptr) {
      Key("ctrl+a");
      RunTool({"xdotool", "type", C.Typed});
    }
    Key("Return");
    EXPECT_EQ(Dialog->Wait(3s), std::optional<int>(0)) << "the first Enter did not press OK";
    Dialog->Signal(SIGKILL);  // should it still be open, so that the next case can start
    Dialog->Wait(3s);
    const std::string Saved = ReadFile(SettingsPath());
    EXPECT_NE(Saved.find(std::string(C.Saved) + "\n"), std::string::npos) << Saved;
  }
}

TEST_F(DialogE2e, AFailedSaveShowsTheMessageAndStaysOpen) {
  // The settings folder is a file: nothing can be written under it.
  fs::remove_all(Dir / "config/kestrino");
  std::ofstream(Dir / "config/kestrino") << "not a folder";
  const Window W = StartDialog({"-C"});
  ASSERT_NE(W, None);
  const size_t Before = WindowsNamed("Settings").size();
  Key("Return");
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(Dialog->Running()) << "the dialog closed although nothing was saved";
  EXPECT_EQ(WindowsNamed("Settings").size(), Before);
  // The message box is a window of its own, next to the dialog.
  EXPECT_GE(MappedWindows().size(), 2u) << "no message box next to the dialog";
}

}  // namespace
}  // namespace Kestrino
