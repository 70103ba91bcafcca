// The X11 driver of the end-to-end tests: kestrino on its own X server,
// driven with xdotool and read back through screenshots, and the fixture
// of the tests that use it directly. Shared by the X11-only cases
// (TestSaverE2e.cpp), the multi-monitor and display-power cases
// (TestMonitorsE2e.cpp) and, through MakeSaverDriver, the behaviours every
// platform shares.
#pragma once

// GoogleTest before Xlib, whose macros (None, Status) would rename its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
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
#include "e2e/TestProcess.h"
#include "e2e/TestUser.h"

namespace Kestrino {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int ServerWidth = 640, ServerHeight = 480;

// Channel Mask of a pixel, moved to an 8-bit channel's top bits.
inline uint32_t Channel(unsigned long Pixel, unsigned long Mask) {
  if (Mask == 0) return 0;
  const int Low = std::countr_zero(Mask), Bits = std::popcount(Mask);
  const uint32_t Value = static_cast<uint32_t>((Pixel & Mask) >> Low);
  return Bits >= 8 ? Value >> (Bits - 8) : Value << (8 - Bits);
}

// Whether process Pid has ended: gone, or a zombie whose parent (itself
// ended, say) leaves it to be reaped.
inline bool ProcessEnded(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line) || Line.rfind(')') == std::string::npos) return true;
  const char State = Line.at(Line.rfind(')') + 2);
  return State == 'Z' || State == 'X';
}

// The bits of 0x00RRGGBB that the screen keeps (all of them at depth 24;
// the top 5, 6 and 5 at depth 16). Screenshots come with the rest zero.
inline uint32_t ServerBits = 0xFFFFFF;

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

  // The test's X server: Xvfb, ServerWidth x ServerHeight at Depth, at
  // 96 dpi, where the settings dialog has the layout's own pixels (without
  // -dpi, Xvfb says 100).
  virtual void StartServer() {
    DisplayName = LaunchServer(Server,
                               {"Xvfb", "-screen", "0",
                                std::to_string(ServerWidth) + "x" + std::to_string(ServerHeight) +
                                    "x" + std::to_string(Depth),
                                "-dpi", "96", "-nolisten", "tcp"},
                               Environment());
    if (!DisplayName.empty()) Connect();
  }

  // Starts the X server Argv in Process on a display number it chooses
  // itself (-displayfd), so parallel tests never collide, with its output in
  // Dir/NAME.log; the display's name, or "" (and a failure) when it gave
  // none.
  std::string LaunchServer(std::unique_ptr<TProcess>& Process, std::vector<std::string> Argv,
                           const std::vector<std::string>& Env) {
    const std::string Name = Argv.front();
    const fs::path Log = Dir / (Name + ".log");
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe for " << Name;
      return "";
    }
    fcntl(Pipe[1], F_SETFD, 0);
    Argv.insert(Argv.begin() + 1, {"-displayfd", std::to_string(Pipe[1])});
    Process = std::make_unique<TProcess>(Argv, Env, Log);
    close(Pipe[1]);
    std::string Number;
    pollfd Fd{Pipe[0], POLLIN, 0};
    const TClock::time_point End = TClock::now() + 15s;
    while (Process->Started() && TClock::now() < End && poll(&Fd, 1, 100) >= 0) {
      char C;
      if ((Fd.revents & POLLIN) == 0) continue;
      if (read(Pipe[0], &C, 1) != 1 || C == '\n') break;
      Number += C;
    }
    close(Pipe[0]);
    if (Number.empty()) {
      ADD_FAILURE() << Name << " gave no display (is its package installed?) " << ReadText(Log);
      return "";
    }
    return ":" + Number;
  }

  // Connects the test to DisplayName.
  void Connect() {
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
  // directories, and nothing of the caller's that would change them. Extra
  // variables replace the caller's, and the test's own, of the same name.
  std::vector<std::string> Environment(const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> Env = CallersEnvironment(Extra, [](const std::string& Name) {
      return Name == "DISPLAY" || Name == "LSAN_OPTIONS" || Name.starts_with("XDG_") ||
             Name.starts_with("KESTRINO_") || Name == "XSCREENSAVER_WINDOW";
    });
    if (!SetBy(Extra, "DISPLAY")) Env.push_back("DISPLAY=" + DisplayName);
    Env.push_back("XDG_RUNTIME_DIR=" + (Dir / "runtime").string());
    Env.push_back("XDG_CONFIG_HOME=" + (Dir / "config").string());
    if (!SetBy(Extra, "KESTRINO_SYSTEM_DIR")) {
      Env.push_back("KESTRINO_SYSTEM_DIR=" + (Dir / "system").string());
    }
    Env.push_back("KESTRINO_TEST_MARKER=" + Marker().string());
    // Under AddressSanitizer, fontconfig's caches (behind the dialog's and
    // the message boxes' fonts) would count as leaks at exit; that they were
    // passed over is not worth lines on the stderr that tests read.
    Env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" KESTRINO_LSAN_SUPPRESSIONS);
    for (const std::string& E : Extra) Env.push_back(E);
    return Env;
  }

  // The environment of a program run as another user, whose home is Home:
  // the test's, with Extra, but for the test's directories that only its own
  // user may use and the sanitizers' suppressions, which that user may not
  // be able to read.
  std::vector<std::string> UserEnvironment(const fs::path& Home,
                                           std::vector<std::string> Extra = {}) {
    Extra.push_back("HOME=" + Home.string());
    std::vector<std::string> Env;
    for (const std::string& V : Environment(Extra)) {
      const std::string Name = V.substr(0, V.find('='));
      if (Name != "XDG_RUNTIME_DIR" && Name != "XDG_CONFIG_HOME" && Name != "LSAN_OPTIONS") {
        Env.push_back(V);
      }
    }
    return Env;
  }

  // A copy of the build's kestrino, Dir/hack/kestrino, that any user can run
  // wherever the build tree lies (in a home of mode 700, say); its path.
  fs::path CopyHack() {
    // The test's folder too may be read and passed through by the user.
    fs::permissions(Dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    return CopyForUser(KESTRINO_PATH, Dir / "hack");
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
    if (S.Monitors != 0) Out << "Monitors=" << int(S.Monitors) << "\n";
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

  // The preview asks for the structure events of its host as it first looks
  // at it; the test itself asks for none there.
  bool Watching(TProgram&, TWindowId Host) override {
    return Kestrino::Eventually(
        [&] {
          XWindowAttributes A;
          return XGetWindowAttributes(D, Host, &A) && (A.all_event_masks & StructureNotifyMask);
        },
        10s, [] { std::this_thread::sleep_for(20ms); });
  }

  bool InputHandled() override {
    Window RootReturn;
    int X, Y;
    unsigned Width = 0, Height = 0, Border, Bits;
    XGetGeometry(D, Root, &RootReturn, &X, &Y, &Width, &Height, &Border, &Bits);
    Window Cover = None;
    // The cover is on the screen once the server has mapped it; should the
    // saver raise itself over it at once, that is a repaint too.
    return CoverAndWaitForRepaint(
        *this, static_cast<int>(Width), static_cast<int>(Height), false,
        [&](const TStrip& S) {
          Cover = XCreateSimpleWindow(D, Root, 0, S.Top, Width, static_cast<unsigned>(S.Rows), 0, 0,
                                      WhitePixel(D, DefaultScreen(D)));
          XMapWindow(D, Cover);
          XSync(D, False);
        },
        [&] { DestroyHost(Cover); });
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

  // Another program's window under the saver, as a desktop's would be: the
  // whole screen in Pixel (white: what no saver shows), mapped.
  Window MakeDesktop(unsigned long Pixel) {
    XWindowAttributes A;
    XGetWindowAttributes(D, Root, &A);
    const Window W = XCreateSimpleWindow(D, Root, 0, 0, static_cast<unsigned>(A.width),
                                         static_cast<unsigned>(A.height), 0, 0, Pixel);
    Hosts.insert(W);
    XMapWindow(D, W);
    XSync(D, False);
    return W;
  }

  // The topmost mapped child of the root, the test's own windows included.
  Window TopWindow() {
    XSync(D, False);
    return TopChild(Root);
  }
  // The topmost viewable child of Parent.
  Window TopChild(Window Parent) {
    Window RootReturn, Up, *Kids = nullptr, Top = None;
    unsigned Count = 0;
    if (!XQueryTree(D, Parent, &RootReturn, &Up, &Kids, &Count)) return None;
    for (unsigned I = Count; Top == None && I-- > 0;) {
      XWindowAttributes A;
      if (XGetWindowAttributes(D, Kids[I], &A) && A.map_state == IsViewable) Top = Kids[I];
    }
    if (Kids != nullptr) XFree(Kids);
    return Top;
  }

  // The server's time now: the time of a property change of a window of
  // the test's own.
  Time ServerTime() {
    if (Clock == None) {
      Clock = XCreateSimpleWindow(D, Root, 0, 0, 1, 1, 0, 0, 0);
      XSelectInput(D, Clock, PropertyChangeMask);
    }
    const Atom Name = XInternAtom(D, "KESTRINO_TEST_CLOCK", False);
    XChangeProperty(D, Clock, Name, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent E;
    XWindowEvent(D, Clock, PropertyChangeMask, &E);
    return E.xproperty.time;
  }

  // What of the keyboard and the pointer no other client holds: "" when
  // another client holds both. The test asks for grabs timed a minute
  // ahead of the server's clock, which the server refuses (GrabInvalidTime)
  // unless another client holds them (AlreadyGrabbed): it never takes
  // either, even for a moment the saver might want it in.
  std::string FreeInput() {
    const Time Ahead = ServerTime() + 60000;
    std::string Free;
    if (XGrabKeyboard(D, Root, False, GrabModeAsync, GrabModeAsync, Ahead) != AlreadyGrabbed) {
      Free += "the keyboard ";
    }
    if (XGrabPointer(D, Root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                     Ahead) != AlreadyGrabbed) {
      Free += "the pointer ";
    }
    // Should the server take one all the same, it goes back at once.
    XUngrabKeyboard(D, CurrentTime);
    XUngrabPointer(D, CurrentTime);
    XSync(D, False);
    return Free;
  }

  // What of the saver's hold on the screen another client left undone: ""
  // when its window W is a mapped child of the root, over the whole root,
  // above every other window, with the keyboard and the pointer grabbed.
  std::string HoldLost(Window W) {
    std::string Lost;
    XWindowAttributes A, R;
    if (!XGetWindowAttributes(D, W, &A) || !XGetWindowAttributes(D, Root, &R)) return "no window";
    if (A.map_state != IsViewable) Lost += "unmapped; ";
    if (A.x != 0 || A.y != 0 || A.width != R.width || A.height != R.height) {
      Lost += "at " + std::to_string(A.x) + "," + std::to_string(A.y) + " " +
              std::to_string(A.width) + "x" + std::to_string(A.height) + "; ";
    }
    Window RootReturn, Parent = None, *Kids = nullptr;
    unsigned Count = 0;
    if (XQueryTree(D, W, &RootReturn, &Parent, &Kids, &Count) && Kids != nullptr) XFree(Kids);
    if (Parent != Root) Lost += "not a child of the root; ";
    if (TopWindow() != W) Lost += "not on top; ";
    const std::string Free = FreeInput();
    if (!Free.empty()) Lost += "free: " + Free;
    return Lost;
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
        {TControl::Ok, {69, 436}},           {TControl::Cancel, {165, 436}}};
    const auto [X, Y] = Places.at(C);
    // What follows reaches the dialog after the click, in the order sent.
    RunTool({"xdotool", "mousemove", "--window", std::to_string(Dialog), std::to_string(X),
             std::to_string(Y), "click", "1"});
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
  Window Clock = None;  // ServerTime's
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

}  // namespace Kestrino
