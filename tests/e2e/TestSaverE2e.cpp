// kestrino end to end: the real program on a real X server.
//
// Every test starts its own Xvfb (the server picks a free display number), its
// own runtime, configuration and library directories, and kills whatever it
// started when it ends. Input comes from xdotool, as from a user; pictures are
// read back from the server and compared with the room that the scene set-up
// renders for the same size and settings, so a test sees exactly what the
// user would.
//
// The behaviours that the Windows saver shares are in
// tests/behaviour/SaverBehaviour.cpp, driven through TX11Driver; this file
// holds the driver and what only the X11 saver does: the XScreenSaver hack,
// screens of other depths, grabs held by another client, the focus coming
// back, the registry file's syntax and the settings file's layout.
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
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "behaviour/SaverDriver.h"

extern char** environ;

namespace Kestrino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int ServerWidth = 640, ServerHeight = 480;

// A process started by a test; killed and reaped when the test lets go of it,
// and killed by the kernel should the test itself crash, so that no saver or
// server outlives its test.
class TProcess : public TProgram {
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
  ~TProcess() override {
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
  std::optional<int> Wait(TClock::duration Timeout) override {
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
  void Signal(int Number) {
    if (Pid > 0 && Running()) kill(Pid, Number);
  }
  void Kill() override {
    Signal(SIGKILL);
    Wait(5s);
  }

 private:
  pid_t Pid = -1;
  std::optional<int> ExitStatus;
};

// Channel Mask of a pixel, moved to an 8-bit channel's top bits.
uint32_t Channel(unsigned long Pixel, unsigned long Mask) {
  if (Mask == 0) return 0;
  const int Low = std::countr_zero(Mask), Bits = std::popcount(Mask);
  const uint32_t Value = static_cast<uint32_t>((Pixel & Mask) >> Low);
  return Bits >= 8 ? Value >> (Bits - 8) : Value << (8 - Bits);
}

// The bits of 0x00RRGGBB that the screen keeps (all of them at depth 24;
// the top 5, 6 and 5 at depth 16). Screenshots come with the rest zero.
uint32_t ServerBits = 0xFFFFFF;

// kestrino on its own Xvfb, driven with xdotool.
class TX11Driver : public TSaverDriver {
 public:
  void Open() override {
    Dir = fs::temp_directory_path() / ("kestrino-e2e-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    for (const char* Sub : {"runtime", "config/kestrino", "system"}) {
      fs::create_directories(Dir / Sub);
    }
    fs::permissions(Dir / "runtime", fs::perms::owner_all);
    StartServer();
    WriteSettings(Settings);
  }

  void Close() override {
    Children.clear();
    if (D != nullptr) XCloseDisplay(D);
    D = nullptr;
    Server.reset();
    if (!::testing::Test::HasFailure()) fs::remove_all(Dir);
  }

  TPatience Patience() const override { return {1s, 3s, 2s}; }
  void Pause(TClock::duration Duration) override { std::this_thread::sleep_for(Duration); }
  uint32_t ScreenBits() const override { return ServerBits; }

  // Xvfb on a display number it chooses itself (-displayfd), so parallel
  // tests never collide.
  void StartServer() {
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    fcntl(Pipe[1], F_SETFD, 0);
    Server = std::make_unique<TProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(Pipe[1]), "-screen", "0",
                                 std::to_string(ServerWidth) + "x" + std::to_string(ServerHeight) +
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
                                 << ReadText(Dir / "xvfb.log");
    DisplayName = ":" + Number;
    D = XOpenDisplay(DisplayName.c_str());
    ASSERT_NE(D, nullptr) << DisplayName;
    // Windows come and go while a test looks at them (a saver closing as
    // its name is read): such a request fails with BadWindow, which must not
    // end the test program as Xlib's default handler would.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Root = DefaultRootWindow(D);
    const Visual* V = DefaultVisual(D, DefaultScreen(D));
    ServerBits = Channel(V->red_mask, V->red_mask) << 16 |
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
  fs::path StderrPath() const { return Dir / "kestrino-stderr.txt"; }
  fs::path SettingsPath() const { return Dir / "config/kestrino/KestrinoSS.INI"; }

  TProcess& StartProcess(const std::vector<std::string>& Args,
                         const std::vector<std::string>& ExtraEnv = {}) {
    std::vector<std::string> Argv{KESTRINO_PATH};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    const std::vector<Window> Before = MappedWindows();
    Children.push_back(std::make_unique<TProcess>(Argv, Environment(ExtraEnv), StderrPath()));
    EXPECT_TRUE(Children.back()->Started());
    ShownBefore[Children.back().get()] = std::set<Window>(Before.begin(), Before.end());
    return *Children.back();
  }
  TProgram& Start(const std::vector<std::string>& Args) override { return StartProcess(Args); }

  std::optional<std::string> Errors() override {
    const std::string All = ReadText(StderrPath());
    if (All.size() < ErrorsRead) ErrorsRead = 0;  // a test removed the file
    const std::string New = All.substr(ErrorsRead);
    ErrorsRead = All.size();
    return New;
  }

  std::string NoWindowNumber() const override { return "0x7ffffff0"; }

  void RunTool(const std::vector<std::string>& Argv) {
    TProcess Tool(Argv, Environment(), Dir / "tools-stderr.txt");
    ASSERT_EQ(Tool.Wait(10s), std::optional<int>(0))
        << Argv[0] << ": " << ReadText(Dir / "tools-stderr.txt");
  }
  void Key(const std::string& Name) { RunTool({"xdotool", "key", Name}); }
  void Key(TKey K) override {
    static const std::map<TKey, const char*> Names = {
        {TKey::A, "a"},           {TKey::Return, "Return"},
        {TKey::Escape, "Escape"}, {TKey::ShiftX, "shift+x"},
        {TKey::Shift, "Shift_L"}, {TKey::Left, "Left"},
        {TKey::F5, "F5"}};
    Key(Names.at(K));
  }
  void MovePointerBy(int Dx, int Dy) override {
    RunTool({"xdotool", "mousemove_relative", "--", std::to_string(Dx), std::to_string(Dy)});
  }
  // A click of Button where the pointer is (4 to 7 are the wheels).
  void ClickButton(int Button) { RunTool({"xdotool", "click", std::to_string(Button)}); }
  void Click(TButton B) override {
    static const std::map<TButton, int> Numbers = {
        {TButton::Left, 1},      {TButton::Middle, 2},    {TButton::Right, 3},
        {TButton::WheelDown, 5}, {TButton::WheelLeft, 6}, {TButton::WheelRight, 7},
        {TButton::Back, 8}};
    ClickButton(Numbers.at(B));
  }

  void WriteSettings(const TSettings& S) {
    std::ofstream Out(SettingsPath());
    Out << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=" << S.NumBalls
        << "\nRadius=" << S.Radius << "\nRenderMode=" << int(S.RenderMode)
        << "\nRestitution=" << int(S.Restitution) << "\n";
  }
  void RemoveSettings() override { fs::remove(SettingsPath()); }
  std::optional<TIniKeys> SavedSettings() override {
    if (!fs::exists(SettingsPath())) return std::nullopt;
    return IniSection(SettingsPath(), SettingsSection).value_or(TIniKeys());
  }

  void WriteRegistry(const std::string& Content) {
    std::ofstream(Dir / "config/kestrino/registry.ini") << Content;
  }
  void SetPasswordValue(const TPasswordValue& Value) override {
    std::string Line = "Wallpaper=x";
    if (Value.Kind == TPasswordValue::Dword) {
      char Hex[9];
      std::snprintf(Hex, sizeof Hex, "%08X", Value.Number);
      Line = "ScreenSaveUsePassword=dword:" + std::string(Hex);
    } else if (Value.Kind == TPasswordValue::Text) {
      Line = "ScreenSaveUsePassword=" + std::to_string(Value.Number);
    }
    WriteRegistry("[Control Panel\\Desktop]\n" + Line + "\n");
  }

  void InstallLibrary(const std::string& Folder, const std::string& Name) override {
    // A new file rather than new bytes in the old one, which may still be
    // mapped by a running saver.
    fs::remove(Dir / "system" / Name);
    fs::copy_file(fs::path(KESTRINO_LIBRARIES_DIR) / Folder / Name, Dir / "system" / Name);
  }
  std::string Calls() override { return ReadText(Marker()); }

  // The top-level windows that are mapped, but for the test's own.
  std::vector<Window> MappedWindows() {
    std::vector<Window> Found;
    Window RootReturn, Parent, *Kids = nullptr;
    unsigned Count = 0;
    XSync(D, False);
    if (!XQueryTree(D, Root, &RootReturn, &Parent, &Kids, &Count)) return Found;
    for (unsigned I = 0; I < Count; ++I) {
      XWindowAttributes A;
      if (XGetWindowAttributes(D, Kids[I], &A) && A.map_state == IsViewable &&
          !Hosts.contains(Kids[I])) {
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
  size_t SaverWindows() override { return WindowsNamed("Balls").size(); }
  size_t Dialogs() override { return WindowsNamed("Settings").size(); }

  // X11 does not say which client made a window: the program's windows are
  // those mapped since it started.
  size_t WindowsOf(TProgram& Program) override {
    const std::set<Window>& Before = ShownBefore[&Program];
    size_t Count = 0;
    for (const Window W : MappedWindows()) Count += !Before.contains(W);
    return Count;
  }

  // Answers the box with Enter, the pointer over it. On a loaded machine the
  // box may not listen yet when it first shows: the key is given again
  // while the box stays, a few times.
  bool CloseMessageBox(TProgram& Program) override {
    const auto Pause = [] { std::this_thread::sleep_for(50ms); };
    std::vector<Window> Boxes;
    if (!Kestrino::Eventually(
            [&] { return !(Boxes = MappedWindows()).empty() || !Program.Running(); }, 10s, Pause)) {
      return false;
    }
    if (Boxes.size() != 1) return false;
    const Window Box = Boxes[0];
    for (int Try = 0; Try < 5; ++Try) {
      XWindowAttributes A;
      if (!XGetWindowAttributes(D, Box, &A) || A.map_state != IsViewable) return true;
      RunTool({"xdotool", "mousemove", std::to_string(A.x + A.width / 2),
               std::to_string(A.y + A.height / 2)});
      Key("Return");
      if (Kestrino::Eventually([&] { return MappedWindows().empty(); }, 2s, Pause)) return true;
    }
    return false;
  }

  // A test's own window, as a desktop's host would make it.
  TWindowId MakeHost(int X, int Y, int Width, int Height, bool Visible) override {
    const Window W = XCreateSimpleWindow(D, Root, X, Y, static_cast<unsigned>(Width),
                                         static_cast<unsigned>(Height), 0, 0, 0);
    Hosts.insert(W);
    if (Visible) XMapWindow(D, W);
    XSync(D, False);
    return W;
  }
  void ShowHost(TWindowId Host) override {
    XMapWindow(D, Host);
    XSync(D, False);
  }
  void HideHost(TWindowId Host) override {
    XUnmapWindow(D, Host);
    XSync(D, False);
  }
  void DestroyHost(TWindowId Host) override {
    XDestroyWindow(D, Host);
    XSync(D, False);
  }

  // The geometry of window W: x, y, width and height.
  std::vector<int> Geometry(Window W) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, W, &A)) return {};
    return {A.x, A.y, A.width, A.height};
  }

  // What window W (the root for 0) shows, Width x Height from its corner.
  TBitmap Shot(TWindowId W, int Width, int Height) override {
    TBitmap Picture(Width, Height);
    XImage* Image = XGetImage(D, W != 0 ? W : Root, 0, 0, static_cast<unsigned>(Width),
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
  // pixels (where the balls are); the picture.
  TBitmap WaitForRoom(Window W, const TBitmap& Room, int Width, int Height,
                      double MaxBallShare = 0.4) {
    return Kestrino::WaitForRoom(*this, W, Room, Width, Height, MaxBallShare).value_or(TBitmap());
  }

  // Waits until the program shows one window called Name; that window.
  Window WaitForWindow(TProgram& Program, const std::string& Name) {
    const TClock::time_point End = TClock::now() + 20s;
    std::vector<Window> Found;
    while ((Found = WindowsNamed(Name)).empty() && TClock::now() < End && Program.Running()) {
      std::this_thread::sleep_for(50ms);
    }
    if (Found.size() != 1) {
      ADD_FAILURE() << Found.size() << " windows called " << Name << "; " << ReadText(StderrPath());
      return None;
    }
    return Found[0];
  }

  // Starts the full-screen saver with Args and waits until it shows the
  // room; its window.
  Window StartSaverWith(TProcess*& Saver, const std::vector<std::string>& Args) {
    Saver = &StartProcess(Args);
    const Window W = WaitForWindow(*Saver, "Balls");
    if (W == None) return None;
    if (ScreenRoom.Empty()) {
      ScreenRoom = ExpectedRoom(Settings, ServerWidth, ServerHeight);
    }
    WaitForRoom(Root, ScreenRoom, ServerWidth, ServerHeight);
    return W;
  }
  TWindowId StartSaver(TProgram*& Saver) override {
    TProcess* Process = nullptr;
    const Window W = StartSaverWith(Process, {"/s"});
    Saver = Process;
    return W;
  }

  // Starts the settings dialog with Args and waits until its picture box
  // shows the ball; its window.
  Window StartDialogWith(TProcess*& Dialog, const std::vector<std::string>& Args) {
    Dialog = &StartProcess(Args);
    const Window W = WaitForWindow(*Dialog, "Settings");
    if (W == None) return None;
    const bool Drawn = Kestrino::Eventually(
        [&] {
          const TBitmap Box = DialogPicture(W);
          const int Middle = PictureSize / 2;
          return (Box.Row(Middle)[Middle] & ServerBits) != (Box.Row(2)[2] & ServerBits);
        },
        10s, [] { std::this_thread::sleep_for(50ms); });
    EXPECT_TRUE(Drawn) << "the dialog shows no ball";
    return W;
  }
  TWindowId StartDialog(TProgram*& Dialog) override {
    TProcess* Process = nullptr;
    const Window W = StartDialogWith(Process, {});
    Dialog = Process;
    return W;
  }

  // The dialog's controls, in the window's own pixels: where a click lands.
  void ClickControl(TWindowId Dialog, TControl C) override {
    static const std::map<TControl, std::pair<int, int>> Places = {
        {TControl::NumBallsEdit, {160, 43}}, {TControl::NumBallsUp, {185, 37}},
        {TControl::Flat, {40, 176}},         {TControl::Wireframe, {136, 176}},
        {TControl::Gouraud, {40, 320}},      {TControl::Phong, {136, 320}},
        {TControl::Ok, {69, 372}},           {TControl::Cancel, {165, 372}}};
    const auto [X, Y] = Places.at(C);
    RunTool({"xdotool", "mousemove", "--window", std::to_string(Dialog), std::to_string(X),
             std::to_string(Y), "click", "1"});
    std::this_thread::sleep_for(300ms);
  }
  void TypeNumBalls(TWindowId Dialog, const std::string& Text) override {
    ClickControl(Dialog, TControl::NumBallsEdit);
    Key("ctrl+a");
    RunTool({"xdotool", "type", Text});
  }
  void CloseBox(TWindowId Dialog) override {
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = Dialog;
    E.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = static_cast<long>(XInternAtom(D, "WM_DELETE_WINDOW", False));
    E.xclient.data.l[1] = CurrentTime;
    XSendEvent(D, Dialog, False, NoEventMask, &E);
    XSync(D, False);
  }

  // The dialog's picture box, in the window's own pixels.
  static constexpr int PictureX = 61, PictureY = 192, PictureSize = 113;
  TBitmap DialogPicture(TWindowId W) override {
    const TBitmap Whole = Shot(W, PictureX + PictureSize, PictureY + PictureSize);
    TBitmap Box(PictureSize, PictureSize);
    for (int Y = 0; Y < PictureSize; ++Y) {
      for (int X = 0; X < PictureSize; ++X) Box.Row(Y)[X] = Whole.Row(PictureY + Y)[PictureX + X];
    }
    return Box;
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
  std::map<TProgram*, std::set<Window>> ShownBefore;
  std::set<Window> Hosts;
  size_t ErrorsRead = 0;
};

class SaverE2e : public ::testing::Test, public TX11Driver {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }

  bool Eventually(const std::function<bool()>& Condition, TClock::duration Timeout = 10s) {
    return Kestrino::Eventually(Condition, Timeout, [] { std::this_thread::sleep_for(50ms); });
  }
  void ExpectRunning(TProgram& Saver, const std::string& After) {
    Kestrino::ExpectRunning(*this, Saver, After);
  }
  void ExpectEnded(TProgram& Saver, const std::string& After) {
    Kestrino::ExpectEnded(*this, Saver, After);
  }
};

}  // namespace

std::unique_ptr<TSaverDriver> MakeSaverDriver() { return std::make_unique<TX11Driver>(); }

namespace {

// At depth 24 the display picture is the very memory the server reads; at
// depth 16 every frame is converted on its way.
class SaverScreen : public SaverE2e, public ::testing::WithParamInterface<int> {
 protected:
  SaverScreen() { Depth = GetParam(); }
};

TEST_P(SaverScreen, CoversTheScreenWithTheRoomAndMovingBalls) {
  TProcess* Saver = nullptr;
  const Window W = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(W, None);
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(D, W, &A));
  EXPECT_EQ(A.x, 0);
  EXPECT_EQ(A.y, 0);
  EXPECT_EQ(A.width, ServerWidth);
  EXPECT_EQ(A.height, ServerHeight);

  // Room everywhere but where the balls are, and the balls elsewhere a
  // moment later. Now and then every ball is out of sight for a frame or
  // two, and a loaded machine skips frames: wait for a picture with balls,
  // then for a later one that differs from it.
  const auto ShowsBalls = [&](const TBitmap& Picture) {
    const int64_t Balls = Differing(Picture, ScreenRoom, ServerBits);
    return Balls > 200 && Balls < ServerWidth * ServerHeight / 3;
  };
  const auto WaitFor = [&](const std::function<bool(const TBitmap&)>& Wanted) {
    const TClock::time_point End = TClock::now() + 10s;
    TBitmap Picture;
    do {
      std::this_thread::sleep_for(100ms);
      Picture = Shot(Root, ServerWidth, ServerHeight);
    } while (!Wanted(Picture) && TClock::now() < End);
    return Picture;
  };
  const TBitmap First = WaitFor(ShowsBalls);
  EXPECT_TRUE(ShowsBalls(First)) << Differing(First, ScreenRoom, ServerBits)
                                 << " pixels off the room";
  const TBitmap Second = WaitFor([&](const TBitmap& Picture) {
    return ShowsBalls(Picture) && Differing(First, Picture, ServerBits) > 200;
  });
  EXPECT_TRUE(ShowsBalls(Second)) << Differing(Second, ScreenRoom, ServerBits)
                                  << " pixels off the room";
  EXPECT_GT(Differing(First, Second, ServerBits), 200) << "the balls did not move";
  ASSERT_TRUE(Saver->Running());
}

INSTANTIATE_TEST_SUITE_P(Depths, SaverScreen, ::testing::Values(24, 16),
                         [](const auto& Info) { return "Depth" + std::to_string(Info.param); });

class SaverFrameRate : public SaverE2e,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

// -fps alone is none of A, P and C: the saver too, with the caption.
TEST_P(SaverFrameRate, ShowsTheFrameRateWhenAsked) {
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaverWith(Saver, GetParam()), None);
  // The caption sits in the top-left corner, over the room, from one of the
  // first frames on (the room may show a frame before it on a loaded machine).
  int64_t Covered = 0;
  EXPECT_TRUE(Eventually([&] {
    Covered = Differing(Shot(Root, 120, 16), ScreenRoom, ServerBits);
    return Covered > 120 * 16 / 4;
  })) << Covered
      << " pixels of the corner off the room";
}

INSTANTIATE_TEST_SUITE_P(Arguments, SaverFrameRate,
                         ::testing::Values(std::vector<std::string>{"/s", "-fps"},
                                           std::vector<std::string>{"-fps"}),
                         [](const auto& Info) {
                           return Info.param.size() == 1 ? "Alone" : "AfterS";
                         });

struct THackCase {
  const char* Name;
  std::vector<std::string> Args;  // "ID" stands for the window's id
  bool IdInEnvironment;           // XSCREENSAVER_WINDOW=ID
  TSettings Shown;
};

void PrintTo(const THackCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverHack : public SaverE2e, public ::testing::WithParamInterface<THackCase> {};

// XScreenSaver's way: draw the saver's scene into a given window at its size,
// settings from the file overridden by options, a new scene when the window
// changes size.
TEST_P(SaverHack, DrawsTheSceneIntoTheWindowAndFollowsItsSize) {
  const Window Host = MakeHost(20, 30, 320, 200, true);
  std::vector<std::string> Args = GetParam().Args;
  for (std::string& A : Args) {
    if (A == "ID") A = std::to_string(Host);
  }
  std::vector<std::string> Env;
  if (GetParam().IdInEnvironment) Env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(Host));
  TProcess& Hack = StartProcess(Args, Env);
  const TSettings Shown = GetParam().Shown;
  const TBitmap Small = WaitForRoom(Host, ExpectedRoom(Shown, 320, 200), 320, 200, 0.3);
  std::this_thread::sleep_for(200ms);
  EXPECT_GT(Differing(Small, Shot(Host, 320, 200), ServerBits), 20) << "the balls did not move";

  XResizeWindow(D, Host, 400, 300);
  XSync(D, False);
  WaitForRoom(Host, ExpectedRoom(Shown, 400, 300), 400, 300, 0.3);
  EXPECT_TRUE(WindowsNamed("Balls").empty()) << "the hack makes no window of its own";

  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadText(StderrPath());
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
TEST_F(SaverE2e, HackWaitsQuietlyWhileItsWindowIsTooSmall) {
  const Window Host = MakeHost(20, 30, 1, 1, true);
  TProcess& Hack = StartProcess({"-window-id", std::to_string(Host)});
  // The hack watches the window's size once it has read it.
  ASSERT_TRUE(Eventually([&] {
    XWindowAttributes A;
    return XGetWindowAttributes(D, Host, &A) && (A.all_event_masks & StructureNotifyMask) != 0;
  })) << ReadText(StderrPath());
  XResizeWindow(D, Host, 320, 200);
  XSync(D, False);
  WaitForRoom(Host, ExpectedRoom(Settings, 320, 200), 320, 200, 0.3);
  EXPECT_EQ(ReadText(StderrPath()), "");
  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadText(StderrPath());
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
    TProcess& Hack = StartProcess(C.Args);
    EXPECT_EQ(Hack.Wait(3s), std::optional<int>(2)) << C.Says;
    EXPECT_EQ(ReadText(StderrPath()), C.Says);
  }
}

// The registry file as the desktop exports it: comments, any case, spaces
// around '='. Without the section, or the file, no password is asked.
struct TRegistryCase {
  const char* Name;
  const char* Registry;  // registry.ini's content; null for no file
  bool Checked;          // VerifyScreenSavePwd is called
  bool Ends;
};

void PrintTo(const TRegistryCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverRegistryFile : public SaverE2e, public ::testing::WithParamInterface<TRegistryCase> {};

TEST_P(SaverRegistryFile, KeyEndsTheSaverUnlessThePasswordIsWrong) {
  const TRegistryCase& C = GetParam();
  if (C.Registry != nullptr) WriteRegistry(C.Registry);
  InstallLibrary("wrong", "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const Window W = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(W, None);
  Key("a");
  if (C.Ends) {
    ExpectEnded(*Saver, "a key");
  } else {
    ExpectRunning(*Saver, "a wrong password");
  }
  EXPECT_EQ(Calls(), C.Checked ? "VerifyScreenSavePwd " + std::to_string(W) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Registry, SaverRegistryFile,
    ::testing::Values(
        TRegistryCase{
            "AnyNonZeroValueAsks",
            "; exported\n[control panel\\desktop]\nScreenSaveUsePassword = dword:000000A0\n", true,
            false},
        TRegistryCase{"MissingSectionAsksNothing", "[Control Panel\\Mouse]\n", false, true},
        TRegistryCase{"NoRegistryAsksNothing", nullptr, false, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

constexpr const char* AskPassword =
    "[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n";

// The saver's window is active again when the focus comes back to it from a
// password dialog: it covers the screen once more (here after it was moved
// aside) and builds the scene afresh, and the next password dialog gets the
// keyboard as the first did.
TEST_F(SaverE2e, ActiveAgainWhenTheFocusComesBackFromAPasswordDialog) {
  WriteRegistry(AskPassword);
  InstallLibrary("dialog", "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const Window W = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(W, None);
  XMoveResizeWindow(D, W, 40, 30, 200, 150);
  ASSERT_TRUE(Eventually([&] { return Geometry(W) == std::vector<int>{40, 30, 200, 150}; }));
  const std::string Check =
      "VerifyScreenSavePwd " + std::to_string(W) + "\ndialog has the keyboard\n";

  Key("a");
  EXPECT_TRUE(Eventually([&] { return ReadText(Marker()) == Check; })) << ReadText(Marker());
  EXPECT_TRUE(Eventually([&] {
    return Geometry(W) == std::vector<int>{0, 0, ServerWidth, ServerHeight};
  })) << "not activated again";
  Key("a");
  EXPECT_TRUE(Eventually([&] { return ReadText(Marker()) == Check + Check; }))
      << ReadText(Marker());
  ExpectRunning(*Saver, "two wrong passwords");
  EXPECT_EQ(ReadText(StderrPath()), "");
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
  const Window W = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(W, None);
  EXPECT_TRUE(Eventually([&] {
    return ReadText(StderrPath()).find("waiting") != std::string::npos;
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
  EXPECT_EQ(ReadText(StderrPath()),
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

class SaverChangePasswordArguments : public SaverE2e,
                                     public ::testing::WithParamInterface<TChangeCase> {};

// The password change's arguments as the desktop may write them (any word
// that starts with A; the handle in decimal or hexadecimal, named window or
// not); without the library it ends quietly, whatever the handle.
TEST_P(SaverChangePasswordArguments, CallsMprOrEndsQuietly) {
  const TChangeCase& C = GetParam();
  if (C.Library != nullptr) InstallLibrary(C.Library, "MPR.DLL");
  TProcess& Change = StartProcess(C.Args);
  EXPECT_EQ(Change.Wait(5s), std::optional<int>(C.ExitCode)) << ReadText(StderrPath());
  EXPECT_EQ(Calls(), C.Marker);
  EXPECT_TRUE(WindowsNamed("Balls").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SaverChangePasswordArguments,
    ::testing::Values(
        TChangeCase{"Decimal", {"/a", "1234"}, "mpr", 0, "PwdChangePasswordA SCRSAVE 1234 0 0\n"},
        TChangeCase{"Hexadecimal", {"-A", "0x1f"}, "mpr", 0, "PwdChangePasswordA SCRSAVE 31 0 0\n"},
        TChangeCase{
            "AnyWordStartingWithA", {"again", "7"}, "mpr", 0, "PwdChangePasswordA SCRSAVE 7 0 0\n"},
        TChangeCase{"NoLibrary", {"/a", "1234"}, nullptr, 0, ""},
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
    TProcess& Program = StartProcess(Args);
    EXPECT_EQ(Program.Wait(10s), std::optional<int>(1));
    const std::string Error = ReadText(StderrPath());
    EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 1) << Error;
    EXPECT_NE(Error.find("TrueColor"), std::string::npos) << Error;
    EXPECT_TRUE(WindowsNamed("Balls").empty());
  }
}

// ---- The settings dialog -------------------------------------------------

class DialogE2e : public SaverE2e {
 protected:
  Window StartDialog(const std::vector<std::string>& Args) { return StartDialogWith(Dialog, Args); }

  TProcess* Dialog = nullptr;
};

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
    const std::string After = ReadText(SettingsPath());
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
