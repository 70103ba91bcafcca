// The Win32 ports of the run loop (Win32SaverPort.h, Win32PreviewPort.h) on
// windows of the test's own process, under Wine on the Xvfb: which
// messages become which events (and what each message is answered), that
// what a message box's own loop dispatches waits for the next wait instead
// of reaching the events the loop is going through, that a wait returns
// once a message is there, and how the preview follows its host's window.
#include <gtest/gtest.h>
// clang-format off
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// clang-format on

#include <chrono>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "behaviour/SaverDriver.h"
#include "platform/win32/Win32PreviewPort.h"
#include "platform/win32/Win32SaverPort.h"
#include "wine/PowerMessage.h"

namespace Kestrino {
namespace {

using namespace std::chrono_literals;

// The events in a few words each, for comparing and for the failure's text.
std::string Describe(const std::vector<TSaverEvent>& Events) {
  static const char* const Names[] = {"Activated", "Key",      "Button",       "Motion",
                                      "Expose",    "Obscured", "DisplayPower", "MonitorsChanged",
                                      "Resize",    "Close"};
  std::ostringstream Text;
  for (const TSaverEvent& E : Events) {
    if (&E != Events.data()) Text << ' ';
    Text << Names[static_cast<size_t>(E.Kind)];
    switch (E.Kind) {
      case TSaverEventKind::Key:
      case TSaverEventKind::Obscured:
      case TSaverEventKind::DisplayPower:
        Text << (E.Flag ? '+' : '-');
        break;
      case TSaverEventKind::Motion:
        Text << '(' << E.At.X << ',' << E.At.Y << ')';
        break;
      default:
        break;
    }
  }
  return Text.str();
}

// What a wait whose deadline has passed hands out: what is there already.
std::string Pending(TSaverPort& Port) {
  std::vector<TSaverEvent> Events;
  Port.WaitEvents(TSteadyClock::now(), Events);
  return Describe(Events);
}

// What a wait hands out that must see Expected come within a generous
// bound: nothing returns it early but an event.
std::string Awaited(TSaverPort& Port) {
  std::vector<TSaverEvent> Events;
  Port.WaitEvents(TSteadyClock::now() + 10s, Events);
  return Describe(Events);
}

// Where the tests place the saver's window.
constexpr TRect Placed{100, 50, 740, 530};

// The saver's window, shown by the first wait and hidden again, so that no
// input or painting of the desktop's own reaches it: what it notes then is
// what the tests sent it. It covers Placed.
struct THiddenSaver {
  void Make() {
    Port = MakeSaverPort(GetModuleHandleW(nullptr), Os);
    ASSERT_NE(Port, nullptr);
    Window = reinterpret_cast<HWND>(Port->Handle());
    ASSERT_FALSE(IsWindowVisible(Window)) << "shown before its first wait";
    First = Pending(*Port);
    ASSERT_TRUE(IsWindowVisible(Window)) << "not shown by its first wait";
    // Wine waits a while for the X server to take a hidden window away.
    ShowWindow(Window, SW_HIDE);
    Port->CoverScreen(Placed);
    Pending(*Port);
  }

  TFakeOs Os;
  std::unique_ptr<TSaverPort> Port;
  HWND Window = nullptr;
  std::string First;  // what the first wait handed out
};

class Win32SaverPort : public ::testing::Test, protected THiddenSaver {
 protected:
  void SetUp() override { Make(); }
};

TEST_F(Win32SaverPort, ItsFirstWaitShowsAndActivatesIt) {
  EXPECT_NE(First.find("Activated"), std::string::npos) << First;
  EXPECT_NE(First.find("Expose"), std::string::npos) << First;
  RECT Area{};
  GetWindowRect(Window, &Area);
  EXPECT_EQ((TRect{Area.left, Area.top, Area.right, Area.bottom}), Placed);
  EXPECT_NE(GetWindowLongPtrW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

struct TMessageCase {
  const char* Name;
  UINT Message;
  WPARAM W;
  LPARAM L;
  LRESULT Answer;  // what the window procedure returns
  const char* Events;
};

void PrintTo(const TMessageCase& C, std::ostream* Out) { *Out << C.Name; }

const std::vector<unsigned char> DisplayOff = DisplayPowerMessage(dpOff);
const std::vector<unsigned char> DisplayDimmed = DisplayPowerMessage(dpDimmed);
const std::vector<unsigned char> DisplayOn = DisplayPowerMessage(dpOn);
// Another setting's change, with the display's "off" as its data.
const std::vector<unsigned char> OtherSetting =
    DisplayPowerMessage(dpOff, {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}});

LPARAM Address(const std::vector<unsigned char>& Bytes) {
  return reinterpret_cast<LPARAM>(Bytes.data());
}

// One window for all the messages: each leaves it as it was.
class Win32SaverPortMessages : public ::testing::TestWithParam<TMessageCase> {
 protected:
  static void SetUpTestSuite() {
    Saver = std::make_unique<THiddenSaver>();
    Saver->Make();
  }
  static void TearDownTestSuite() { Saver.reset(); }
  void SetUp() override { ASSERT_NE(Saver->Port, nullptr); }

  static std::unique_ptr<THiddenSaver> Saver;
};

std::unique_ptr<THiddenSaver> Win32SaverPortMessages::Saver;

// Each message, sent to the window, is answered as Windows wants it
// answered and comes out of the next wait as the loop's event, or as none.
TEST_P(Win32SaverPortMessages, BecomeTheirEvents) {
  const TMessageCase& C = GetParam();
  EXPECT_EQ(SendMessageW(Saver->Window, C.Message, C.W, C.L), C.Answer);
  EXPECT_EQ(Pending(*Saver->Port), C.Events);
  EXPECT_TRUE(IsWindow(Saver->Window)) << "only the port's end destroys its window";
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Win32SaverPortMessages,
    ::testing::Values(
        TMessageCase{"CharacterKey", WM_CHAR, 'a', 0, 0, "Key+"},
        TMessageCase{"KeyDownAlone", WM_KEYDOWN, VK_SHIFT, 0, 0, ""},
        TMessageCase{"LeftButton", WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, "Button"},
        TMessageCase{"RightButton", WM_RBUTTONDOWN, MK_RBUTTON, 0, 0, "Button"},
        TMessageCase{"MiddleButton", WM_MBUTTONDOWN, MK_MBUTTON, 0, 0, "Button"},
        TMessageCase{"ExtraButton", WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, TRUE, "Button"},
        TMessageCase{"Wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0, 0, "Button"},
        TMessageCase{"SidewaysWheel", WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, 0, "Button"},
        // Client coordinates, signed, made the virtual screen's from the
        // window's corner.
        TMessageCase{"Move", WM_MOUSEMOVE, 0, MAKELPARAM(20, 30), 0, "Motion(120,80)"},
        TMessageCase{"MoveLeftAndAboveTheCorner", WM_MOUSEMOVE, 0,
                     MAKELPARAM(static_cast<WORD>(-3), static_cast<WORD>(-70)), 0,
                     "Motion(97,-20)"},
        TMessageCase{"Deactivated", WM_ACTIVATE, WA_INACTIVE, 0, 0, ""},
        TMessageCase{"Paint", WM_PAINT, 0, 0, 0, "Expose"},
        TMessageCase{"Background", WM_ERASEBKGND, 0, 0, 1, ""},
        TMessageCase{"DisplayChange", WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768), 0, "Resize"},
        TMessageCase{"DisplayOff", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, Address(DisplayOff),
                     TRUE, "DisplayPower-"},
        TMessageCase{"DisplayDimmed", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                     Address(DisplayDimmed), TRUE, "DisplayPower+"},
        TMessageCase{"DisplayOn", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, Address(DisplayOn),
                     TRUE, "DisplayPower+"},
        TMessageCase{"AnotherPowerSetting", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                     Address(OtherSetting), TRUE, ""},
        TMessageCase{"ResumeFromSleep", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, TRUE, ""},
        // Alt+F4 and End task ask for the password as a key does.
        TMessageCase{"CloseRequest", WM_CLOSE, 0, 0, 0, "Key+"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A message box's loop (a fault's, the password dialog's) dispatches the
// window's messages while the run loop goes through the events of its last
// wait: they wait for the next one, and the loop's own events stay as they
// were.
TEST_F(Win32SaverPort, WhatAMessageBoxLoopDispatchesWaitsForTheNextWait) {
  PostMessageW(Window, WM_CHAR, 'a', 0);
  std::vector<TSaverEvent> Events;
  Port->WaitEvents(TSteadyClock::now(), Events);
  ASSERT_EQ(Describe(Events), "Key+");
  PostMessageW(Window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  PostMessageW(Window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Message);
  EXPECT_EQ(Describe(Events), "Key+");
  EXPECT_EQ(Pending(*Port), "Button Resize");
}

struct TPostedCase {
  const char* Name;
  void (*Post)(HWND Window);
  const char* Events;
};

void PrintTo(const TPostedCase& C, std::ostream* Out) { *Out << C.Name; }

class Win32SaverPortWaits : public Win32SaverPort,
                            public ::testing::WithParamInterface<TPostedCase> {};

// A wait without a deadline returns with what a message brings, whether
// the message waited before the wait began or ends it.
TEST_P(Win32SaverPortWaits, ReturnOnceAMessageComes) {
  GetParam().Post(Window);
  std::vector<TSaverEvent> Events;
  Port->WaitEvents(TTimePoint::max(), Events);
  EXPECT_EQ(Describe(Events), GetParam().Events);
}

INSTANTIATE_TEST_SUITE_P(
    Posted, Win32SaverPortWaits,
    ::testing::Values(TPostedCase{"Key", [](HWND W) { PostMessageW(W, WM_CHAR, 'a', 0); }, "Key+"},
                      // The thread's end of its message loop ends the run.
                      TPostedCase{"Quit", [](HWND) { PostQuitMessage(0); }, "Close"},
                      TPostedCase{"FromAnotherThread",
                                  [](HWND W) {
                                    const HANDLE Thread = CreateThread(
                                        nullptr, 0,
                                        [](void* To) -> DWORD {
                                          Sleep(100);
                                          PostMessageW(static_cast<HWND>(To), WM_LBUTTONDOWN,
                                                       MK_LBUTTON, 0);
                                          return 0;
                                        },
                                        W, 0, nullptr);
                                    CloseHandle(Thread);
                                  },
                                  "Button"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Without a picture the window covers the screen in black, from its own
// painting, and tells why only when asked to.
TEST_F(Win32SaverPort, CoveredPlainlyItPaintsBlackAndTellsWhyWhenAsked) {
  ShowWindow(Window, SW_SHOWNOACTIVATE);
  const TBitmapView Picture =
      Port->MakePicture(Placed.Right - Placed.Left, Placed.Bottom - Placed.Top);
  ASSERT_FALSE(Picture.Empty());
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    for (int32_t X = 0; X < Picture.Width(); ++X) Picture.Row(Y)[X] = 0xFFFFFF;
  }
  const TRect Whole{0, 0, Picture.Width(), Picture.Height()};
  Port->Present({Whole}, "");
  const auto Middle = [&] {
    const HDC Dc = GetDC(Window);
    const COLORREF Colour = GetPixel(Dc, Picture.Width() / 2, Picture.Height() / 2);
    ReleaseDC(Window, Dc);
    return Colour;
  };
  ASSERT_EQ(Middle(), RGB(255, 255, 255));

  // In place, so that nothing but the window's painting makes the white go.
  Port->CoverPlainly(Placed, "the layout is too large", true);
  EXPECT_TRUE(Eventually(
      [&] {
        Pending(*Port);
        return Middle() == RGB(0, 0, 0);
      },
      10s, [] { Sleep(20); }))
      << "not painted black";
  // Told once; covering the screen wherever it is asked to.
  const TRect Smaller{120, 60, 520, 360};
  Port->CoverPlainly(Smaller, "the layout is too large", false);
  RECT Area{};
  GetWindowRect(Window, &Area);
  EXPECT_EQ((TRect{Area.left, Area.top, Area.right, Area.bottom}), Smaller);
  EXPECT_EQ(Os.Warnings, std::vector<std::string>{"kestrino: the layout is too large"});
}

// ---- The preview --------------------------------------------------------------

// A window of the test's, as the desktop's preview host, hidden at first.
class Win32PreviewPort : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver->Open();
    HostId = Driver->MakeHost(30, 40, 152, 112, false);
    Host = reinterpret_cast<HWND>(static_cast<uintptr_t>(HostId));
    ASSERT_NE(Host, nullptr);
  }
  void TearDown() override { Driver->Close(); }

  std::unique_ptr<TSaverDriver> Driver = MakeSaverDriver();
  TWindowId HostId = 0;
  HWND Host = nullptr;
};

TEST_F(Win32PreviewPort, IsNoneForAHandleOfNoWindow) {
  Driver->DestroyHost(HostId);
  EXPECT_EQ(MakePreviewPort(Host), nullptr);
}

// Its one monitor is the host's window, as it lies on the screen.
TEST_F(Win32PreviewPort, ListsTheHostWindowAsItsMonitor) {
  const std::unique_ptr<TSaverPort> Port = MakePreviewPort(Host);
  ASSERT_NE(Port, nullptr);
  EXPECT_EQ(Port->Monitors(), (TMonitorList{{{30, 40, 182, 152}, true}}));
  EXPECT_EQ(Port->Pointer(), std::nullopt) << "the preview takes no input";
}

enum class THostStep { Nothing, Show, Hide, Destroy };

struct TPreviewCase {
  const char* Name;
  // What is done to the host before each wait, and what the wait hands out.
  std::vector<std::pair<THostStep, const char*>> Steps;
};

void PrintTo(const TPreviewCase& C, std::ostream* Out) { *Out << C.Name; }

class Win32PreviewPortHosts : public Win32PreviewPort,
                              public ::testing::WithParamInterface<TPreviewCase> {};

// The preview begins when the host shows its window and ends when the host
// hides or destroys it, or destroys it before it was ever shown.
TEST_P(Win32PreviewPortHosts, FollowTheHostWindow) {
  const std::unique_ptr<TSaverPort> Port = MakePreviewPort(Host);
  ASSERT_NE(Port, nullptr);
  for (const auto& [Step, Expected] : GetParam().Steps) {
    switch (Step) {
      case THostStep::Nothing:
        break;
      case THostStep::Show:
        Driver->ShowHost(HostId);
        break;
      case THostStep::Hide:
        Driver->HideHost(HostId);
        break;
      case THostStep::Destroy:
        Driver->DestroyHost(HostId);
        break;
    }
    EXPECT_EQ(*Expected ? Awaited(*Port) : Pending(*Port), Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Win32PreviewPortHosts,
    ::testing::Values(TPreviewCase{"ShownThenHidden",
                                   {{THostStep::Nothing, ""},
                                    {THostStep::Show, "Activated"},
                                    {THostStep::Nothing, ""},
                                    {THostStep::Hide, "Close"}}},
                      TPreviewCase{"ShownThenDestroyed",
                                   {{THostStep::Show, "Activated"}, {THostStep::Destroy, "Close"}}},
                      TPreviewCase{"DestroyedBeforeItShowed",
                                   {{THostStep::Nothing, ""}, {THostStep::Destroy, "Close"}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Kestrino
