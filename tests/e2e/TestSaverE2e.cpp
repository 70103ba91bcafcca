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
// tests/behaviour/SaverBehaviour.cpp, driven through TX11Driver (X11Driver.h);
// this file holds what only the X11 saver does: the XScreenSaver hack,
// screens of other depths, grabs held by another client, the focus coming
// back, the registry file's syntax and the settings file's layout.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/X11Driver.h"
#include "platform/posix/PosixServices.h"

namespace Kestrino {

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
// a new scene when the window changes size. The settings are the saver's
// defaults and the options: the settings file, which says wireframe here (a
// room unlike the others on every pixel), is not read.
TEST_P(SaverHack, DrawsTheSceneIntoTheWindowAndFollowsItsSize) {
  WriteSettings({9, 30, 3, 85});
  const Window Host = MakeHost(20, 30, 480, 360, true);
  std::vector<std::string> Args = GetParam().Args;
  for (std::string& A : Args) {
    if (A == "ID") A = std::to_string(Host);
  }
  std::vector<std::string> Env;
  if (GetParam().IdInEnvironment) Env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(Host));
  TProcess& Hack = StartProcess(Args, Env);
  const TSettings Shown = GetParam().Shown;
  const TBitmap Small = WaitForRoom(Host, ExpectedRoom(Shown, 480, 360), 480, 360, 0.3);
  EXPECT_TRUE(Eventually([&] { return Differing(Small, Shot(Host, 480, 360), ServerBits) > 20; }))
      << "the balls did not move";

  XResizeWindow(D, Host, 600, 440);
  XSync(D, False);
  WaitForRoom(Host, ExpectedRoom(Shown, 600, 440), 600, 440, 0.3);
  EXPECT_TRUE(WindowsNamed("Balls").empty()) << "the hack makes no window of its own";

  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadText(StderrPath());
}

INSTANTIATE_TEST_SUITE_P(
    Options, SaverHack,
    ::testing::Values(THackCase{"DefaultsWithoutOptions", {"-window-id", "ID"}, false, {}},
                      THackCase{"DoubleDashOptions",
                                {"--window-id", "ID", "--mode", "flat", "--balls", "2"},
                                false,
                                {2, 100, 0, 85}},
                      THackCase{"RootMeansXScreenSaverWindow",
                                {"-root", "-mode", "wireframe", "-radius", "30", "-fps"},
                                true,
                                {5, 30, 3, 85}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The window's owner destroys it while frames are on their way (xscreensaver
// does so on deactivation, before it ends the hack): the hack ends, and the
// frames that found the window gone are no errors on stderr, which
// xscreensaver would show. The hack is held still while its window goes,
// mostly in the middle of drawing a frame (many large balls), which it then
// sends to the window that is gone; several times, to meet such a frame.
TEST_F(SaverE2e, HackEndsQuietlyWhenItsWindowIsDestroyed) {
  const TSettings Heavy{20, 200, 2, 85};
  const TBitmap Room = ExpectedRoom(Heavy, 480, 360);
  for (int Run = 0; Run < 8; ++Run) {
    const Window Host = MakeHost(20, 30, 480, 360, true);
    TProcess& Hack = StartProcess(
        {"-window-id", std::to_string(Host), "-balls", "20", "-radius", "200", "-mode", "phong"});
    WaitForRoom(Host, Room, 480, 360, 0.9);
    Hack.Signal(SIGSTOP);
    XDestroyWindow(D, Host);
    XSync(D, False);
    Hosts.erase(Host);
    Hack.Signal(SIGCONT);
    EXPECT_EQ(Hack.Wait(5s), std::optional<int>(0)) << "run " << Run;
    EXPECT_EQ(ReadText(StderrPath()), "") << "run " << Run;
  }
}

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
  XResizeWindow(D, Host, 480, 360);
  XSync(D, False);
  WaitForRoom(Host, ExpectedRoom(TSettings{}, 480, 360), 480, 360, 0.3);
  EXPECT_EQ(ReadText(StderrPath()), "");
  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadText(StderrPath());
}

// The hack's window hidden and shown again by its owner: the server has
// not kept what it showed, and the hack, whose frames send only where the
// balls move, draws the whole window again when it is told to. One small
// ball would take far longer than the wait to sweep the room back in.
TEST_F(SaverE2e, HackDrawsItsWindowAgainWhenItShowsAgain) {
  const Window Host = MakeHost(20, 30, 480, 360, true);
  TProcess& Hack =
      StartProcess({"-window-id", std::to_string(Host), "-balls", "1", "-radius", "10"});
  const TBitmap Room = ExpectedRoom({1, 10, 2, 85}, 480, 360);
  WaitForRoom(Host, Room, 480, 360, 0.05);
  XUnmapWindow(D, Host);
  XMapWindow(D, Host);
  XSync(D, False);
  WaitForRoom(Host, Room, 480, 360, 0.05);
  EXPECT_EQ(ReadText(StderrPath()), "");
  Hack.Signal(SIGTERM);
  EXPECT_EQ(Hack.Wait(3s), std::optional<int>(0)) << ReadText(StderrPath());
}

// The host's window inside a window of its own (a page of a dialog, say):
// showing and hiding that outer window sends the host no event, yet the
// preview starts drawing when it shows and ends when it is hidden.
TEST_F(SaverE2e, PreviewFollowsTheWindowAroundItsHost) {
  const Window Outer = MakeHost(40, 50, 300, 250, false);
  const Window Host = XCreateSimpleWindow(D, Outer, 10, 20, 200, 150, 0, 0, 0);
  XMapWindow(D, Host);
  XSync(D, False);
  TProcess& Preview = StartProcess({"/p", std::to_string(Host)});
  ASSERT_TRUE(Watching(Preview, Host)) << "the preview never looked at its window";
  ASSERT_TRUE(Preview.Running()) << "the preview did not wait for its window"
                                 << ReadText(StderrPath());

  XMapWindow(D, Outer);
  XSync(D, False);
  ASSERT_TRUE(WaitForRoom(Host, ExpectedRoom({3, 20, 1, 85}, 201, 151), 200, 150, 0.2).Width() > 0);
  XUnmapWindow(D, Outer);
  XSync(D, False);
  EXPECT_EQ(Preview.Wait(5s), std::optional<int>(0))
      << "the preview outlived its window's showing" << ReadText(StderrPath());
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
// password dialog: it covers the screen once more, on top, with the
// keyboard and the pointer, and builds the scene afresh; and the next
// password dialog gets the keyboard as the first did.
TEST_F(SaverE2e, ActiveAgainWhenTheFocusComesBackFromAPasswordDialog) {
  WriteRegistry(AskPassword);
  InstallLibrary("dialog", "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const Window W = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(W, None);
  const std::string Check =
      "VerifyScreenSavePwd " + std::to_string(W) + "\ndialog has the keyboard\n";

  Key("a");
  EXPECT_TRUE(Eventually([&] { return ReadText(Marker()) == Check; })) << ReadText(Marker());
  std::string Lost;
  EXPECT_TRUE(Eventually([&] { return (Lost = HoldLost(W)).empty(); }))
      << "not activated again: " << Lost;
  WaitForRoom(Root, ScreenRoom, ServerWidth, ServerHeight);
  Key("a");
  EXPECT_TRUE(Eventually([&] { return ReadText(Marker()) == Check + Check; }))
      << ReadText(Marker());
  ExpectRunning(*Saver, "two wrong passwords");
  EXPECT_EQ(ReadText(StderrPath()), "");
}

// While the password dialog is up the saver goes on animating (the check
// runs in a child process that the saver waits for a frame at a time), and
// a wrong password leaves it running.
TEST_F(SaverE2e, AnimatesWhileThePasswordDialogIsUp) {
  WriteRegistry(AskPassword);
  InstallLibrary("wrong", "PASSWORD.CPL");
  const fs::path Release = Dir / "dialog-answered";
  TProcess* Saver = &StartProcess({"/s"}, {"KESTRINO_TEST_VERIFY_HOLD=" + Release.string()});
  const Window W = WaitForWindow(*Saver, "Balls");
  ASSERT_NE(W, None);
  ScreenRoom = ExpectedRoom(Settings, ServerWidth, ServerHeight);
  WaitForRoom(Root, ScreenRoom, ServerWidth, ServerHeight);
  Key("a");
  const std::string Check = "VerifyScreenSavePwd " + std::to_string(W) + "\n";
  ASSERT_TRUE(Eventually([&] { return ReadText(Marker()) == Check; })) << ReadText(Marker());
  // The dialog is up: the balls move on the screen.
  const TBitmap First = Shot(Root, ServerWidth, ServerHeight);
  EXPECT_TRUE(Eventually([&] {
    return Differing(First, Shot(Root, ServerWidth, ServerHeight), ServerBits) > 200;
  })) << "the balls stood still while the dialog was up";
  EXPECT_EQ(ReadText(Marker()), Check) << "the check is still under way";
  std::ofstream(Release).put('\n');
  ExpectRunning(*Saver, "a wrong password");
  EXPECT_EQ(ReadText(StderrPath()), "");
}

// KESTRINO_SYSTEM_DIR counts only as an absolute path. A relative one,
// even one that leads from the working directory to a PASSWORD.CPL, is
// passed over for the default directory, which holds none: no library, so
// a key ends the saver without a call.
TEST_F(SaverE2e, RelativeSystemDirectoryIsPassedOver) {
  WriteRegistry(AskPassword);
  InstallLibrary("wrong", "PASSWORD.CPL");
  ASSERT_FALSE(fs::exists(fs::path(DefaultSystemDirectory()) / "PASSWORD.CPL"));
  const std::string Relative = fs::relative(Dir / "system").string();
  ASSERT_FALSE(Relative.starts_with('/'));
  for (const std::string& Value : {Relative, "./" + Relative, Relative + "/"}) {
    SCOPED_TRACE(Value);
    TProcess& Saver = StartProcess({"/s"}, {"KESTRINO_SYSTEM_DIR=" + Value});
    ASSERT_NE(WaitForWindow(Saver, "Balls"), None);
    WaitForRoom(Root, ExpectedRoom(Settings, ServerWidth, ServerHeight), ServerWidth, ServerHeight);
    Key("a");
    ExpectEnded(Saver, "a key");
    EXPECT_EQ(Calls(), "");
  }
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

// ---- The window holds -------------------------------------------------------

// How another client takes the saver's window W away; Desktop is a window
// of yet another program, under the saver.
struct TTakeAwayCase {
  const char* Name;
  std::function<void(TX11Driver& Test, Window W, Window Desktop)> TakeAway;
};

void PrintTo(const TTakeAwayCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverHoldsItsWindow : public SaverE2e, public ::testing::WithParamInterface<TTakeAwayCase> {};

// While a password guards the screen, no other client can take the window
// away for good: it is put back at once, over the whole root and above the
// desktop, with the keyboard and the pointer, and shows the room again; a
// key still asks for the password, which is wrong, and the saver stays.
TEST_P(SaverHoldsItsWindow, PutsItBackAtOnceWithTheInput) {
  WriteRegistry(AskPassword);
  InstallLibrary("wrong", "PASSWORD.CPL");
  const Window Desktop = MakeDesktop(WhitePixel(D, DefaultScreen(D)));
  ASSERT_EQ(FreeInput(), "the keyboard the pointer ") << "no one holds them yet";
  TProcess* Saver = nullptr;
  const Window W = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(W, None);
  std::string Lost;
  ASSERT_TRUE(Eventually([&] { return (Lost = HoldLost(W)).empty(); })) << "at the start: " << Lost;

  GetParam().TakeAway(*this, W, Desktop);
  EXPECT_TRUE(Eventually([&] { return (Lost = HoldLost(W)).empty(); })) << Lost;
  WaitForRoom(Root, ScreenRoom, ServerWidth, ServerHeight);
  Key("a");
  EXPECT_TRUE(Eventually([&] {
    return Calls() == "VerifyScreenSavePwd " + std::to_string(W) + "\n";
  })) << "the key did not reach the saver: "
      << Calls();
  ExpectRunning(*Saver, "a wrong password");
  EXPECT_EQ(ReadText(StderrPath()), "");
}

// xdotool acts as the other program does, but for the lowering and the
// circulation, which it does not offer: those are the test's own requests.
void Xdotool(TX11Driver& Test, const std::string& Command, Window W,
             const std::vector<std::string>& Args = {}) {
  std::vector<std::string> Argv{"xdotool", Command, std::to_string(W)};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  Test.RunTool(Argv);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SaverHoldsItsWindow,
    ::testing::Values(TTakeAwayCase{"Unmapped", [](TX11Driver& T, Window W,
                                                   Window) { Xdotool(T, "windowunmap", W); }},
                      TTakeAwayCase{"Moved",
                                    [](TX11Driver& T, Window W, Window) {
                                      Xdotool(T, "windowmove", W, {"200", "150"});
                                    }},
                      TTakeAwayCase{"Resized",
                                    [](TX11Driver& T, Window W, Window) {
                                      Xdotool(T, "windowsize", W, {"100", "80"});
                                    }},
                      TTakeAwayCase{"Lowered",
                                    [](TX11Driver& T, Window W, Window) {
                                      XLowerWindow(T.D, W);
                                      XSync(T.D, False);
                                    }},
                      TTakeAwayCase{"DesktopCirculatedOnTop",
                                    [](TX11Driver& T, Window, Window) {
                                      XCirculateSubwindowsUp(T.D, T.Root);
                                      XSync(T.D, False);
                                    }},
                      TTakeAwayCase{"Reparented",
                                    [](TX11Driver& T, Window W, Window Desktop) {
                                      Xdotool(T, "windowreparent", W, {std::to_string(Desktop)});
                                    }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Any client may destroy another's window: the saver makes a new one in its
// place at once, held as ever, and goes on with the password check there.
TEST_F(SaverE2e, AWindowDestroyedByAnotherClientComesBackAnew) {
  WriteRegistry(AskPassword);
  InstallLibrary("wrong", "PASSWORD.CPL");
  MakeDesktop(WhitePixel(D, DefaultScreen(D)));
  TProcess* Saver = nullptr;
  const Window Old = StartSaverWith(Saver, {"/s"});
  ASSERT_NE(Old, None);
  XDestroyWindow(D, Old);
  XSync(D, False);
  Window New = None;
  std::string Lost = "no window";
  EXPECT_TRUE(Eventually([&] {
    const std::vector<Window> Found = WindowsNamed("Balls");
    New = Found.size() == 1 ? Found[0] : None;
    return New != None && (Lost = HoldLost(New)).empty();
  })) << Lost;
  ASSERT_NE(New, None);
  EXPECT_NE(New, Old);
  WaitForRoom(Root, ScreenRoom, ServerWidth, ServerHeight);
  Key("a");
  EXPECT_TRUE(Eventually([&] {
    return Calls() == "VerifyScreenSavePwd " + std::to_string(New) + "\n";
  })) << Calls();
  ExpectRunning(*Saver, "a wrong password");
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

// Without a display to connect to, every mode that shows something says so
// in one line of its own and ends with code 1: the settings dialog as the
// saver, not with the toolkit's bare complaint.
TEST_F(SaverE2e, WithoutADisplayEveryShowingModeSaysSoAndEndsWithCode1) {
  // A display number that no server here listens on.
  int Free = 4000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(Free))) ++Free;
  const std::string Nowhere = ":" + std::to_string(Free);
  const std::vector<std::vector<std::string>> Modes = {{},     {"/c"},        {"-C:123"},
                                                       {"/s"}, {"/p", "123"}, {"-root"}};
  for (const std::string& Name : {std::string(), Nowhere}) {
    for (const auto& Args : Modes) {
      SCOPED_TRACE("DISPLAY='" + Name + "' " + (Args.empty() ? "" : Args.front()));
      fs::remove(StderrPath());
      TProcess& Program = StartProcess(Args, {"DISPLAY=" + Name, "WAYLAND_DISPLAY="});
      EXPECT_EQ(Program.Wait(10s), std::optional<int>(1));
      EXPECT_EQ(ReadText(StderrPath()), "kestrino: cannot open the display '" + Name + "'\n");
    }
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
                "RenderMode=1\r\nNumBalls=5\r\nRestitution=85\r\nMonitors=0\r\n");
    }
  }
}

TEST_F(DialogE2e, AFailedSaveShowsTheMessageAndStaysOpen) {
  const std::string Stored = "[Screen Saver.Kestrino Screen Saver]\nNumBalls=3\n";
  const struct {
    const char* Name;
    void (*Setup)(const fs::path& File, const std::string& Text);
  } Cases[] = {
      // The settings folder is a file: nothing can be written under it.
      {"folder is a file",
       [](const fs::path& File, const std::string&) {
         fs::remove_all(File.parent_path());
         std::ofstream(File.parent_path()) << "not a folder";
       }},
      // The user made the file read-only: it stays as it is, though root
      // runs the test and the folder would let a new file replace it.
      {"read-only file",
       [](const fs::path& File, const std::string& Text) {
         fs::create_directories(File.parent_path());
         std::ofstream(File) << Text;
         fs::permissions(File, fs::perms::owner_read);
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Setup(SettingsPath(), Stored);
    const fs::path Kept =
        fs::is_regular_file(SettingsPath()) ? SettingsPath() : SettingsPath().parent_path();
    const std::string Before = ReadText(Kept);
    const Window W = StartDialog({"-C"});
    ASSERT_NE(W, None);
    const size_t Windows = WindowsNamed("Settings").size();
    Key("Return");
    // The message box is a window of its own, next to the dialog.
    EXPECT_TRUE(Eventually([&] { return MappedWindows().size() >= 2 || !Dialog->Running(); }))
        << "no message box next to the dialog";
    EXPECT_TRUE(Dialog->Running()) << "the dialog closed although nothing was saved";
    EXPECT_EQ(WindowsNamed("Settings").size(), Windows);
    EXPECT_GE(MappedWindows().size(), 2u) << "no message box next to the dialog";
    EXPECT_EQ(ReadText(Kept), Before);
    Dialog->Kill();
    EXPECT_TRUE(Eventually([&] { return MappedWindows().empty(); }));
    fs::remove_all(Dir / "config/kestrino");
  }
}

}  // namespace
}  // namespace Kestrino
