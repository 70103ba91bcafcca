#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "Pictures.h"
#include "shell/FrameClock.h"
#include "shell/RenderMode.h"
#include "shell/SaverMain.h"
#include "shell/Scene.h"
#include "shell/SceneSet.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

TEST(RunMode, FromTheFirstArgument) {
  struct TCase {
    const char* Arg;
    TRunMode Mode;
  };
  const TCase Cases[] = {
      {"", rmConfigure},
      {"/c", rmConfigure},
      {"-C", rmConfigure},
      {"c", rmConfigure},
      {"/c:1234", rmConfigure},
      {"Config", rmConfigure},
      {"a", rmChangePassword},
      {"-a", rmChangePassword},
      {"/A", rmChangePassword},
      {"Anything", rmChangePassword},
      {"/p", rmPreview},
      {"P", rmPreview},
      {"/s", rmRun},
      {"s", rmRun},
      {"/x", rmRun},
      {"Q", rmRun},
      {"/", rmRun},
      {"-", rmRun},
      {"//c", rmRun},
      {"xc", rmRun},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(RunModeOf(UpperCaseAscii(C.Arg)), C.Mode) << "'" << C.Arg << "'";
  }
  EXPECT_EQ(UpperCaseAscii("a/Ä-z"), "A/Ä-Z");
}

TEST(RunMode, WindowHandles) {
  struct TCase {
    const char* Text;
    std::optional<TWindowHandle> Handle;
  };
  // 32 bits, sign-extended: a 64-bit Windows hands out its handles so.
  const TWindowHandle Minus2 = static_cast<TWindowHandle>(intptr_t{-2});
  const TCase Cases[] = {{"1234", 1234},
                         {"0x1A00003", 0x1A00003},
                         {"0X1a", 0x1A},
                         {"$FF", 0xFF},
                         {"-2", Minus2},
                         {"0xFFFFFFFE", Minus2},
                         {"2147483647", 0x7FFFFFFF},
                         {"4294967294", std::nullopt},
                         {"0x1FFFFFFFE", std::nullopt},
                         {"", std::nullopt},
                         {"0x", std::nullopt},
                         {"12ab", std::nullopt},
                         {" 12", std::nullopt},
                         {"0x-5", std::nullopt}};
  for (const TCase& C : Cases) EXPECT_EQ(ParseWindowHandle(C.Text), C.Handle) << C.Text;
}

// The host's preview window: hidden at first (the preview waits), then
// shown for two frames, then hidden again.
class TFakePreview : public TFakeWindow {
 public:
  TFakePreview() {
    Screens = {{{100, 50, 100 + 152, 50 + 112}, true}};
    Cursor.reset();
    At(40, {TSaverEventKind::Activated});
    At(40 + 2 * 33 + 10, {TSaverEventKind::Close});
  }
};

class TFakeFrontEnd : public TFrontEnd {
 public:
  std::vector<std::string> Ran, Errors;
  std::unique_ptr<TFakePreview> Preview;  // the last one made

  void RunSettingsDialog() override { Ran.push_back("dialog"); }
  std::unique_ptr<TSaverPort> SaverPort() override {
    Ran.push_back("saver");
    return nullptr;
  }
  // Handle 404 names no window.
  std::unique_ptr<TSaverPort> PreviewPort(TWindowHandle Window) override {
    if (Window == 404) return nullptr;
    Preview = std::make_unique<TFakePreview>();
    return std::make_unique<TPortRef>(*Preview);
  }
  void ReportError(const std::string& Message) override { Errors.push_back(Message); }
};

TEST(SaverEntry, DispatchesAndKeepsOneInstance) {
  struct TCase {
    const char* First;
    const char* Second;
    bool LockFree;
    int Exit;
    std::vector<std::string> Ran;
    bool Locked;
  };
  const TCase Cases[] = {
      {"/s", "", true, 0, {"saver"}, true},     {"", "", true, 0, {"dialog"}, true},
      {"/c:99", "", true, 0, {"dialog"}, true}, {"/s", "", false, 0, {}, true},
      {"/c", "", false, 0, {}, true},           {"/p", "", true, 2, {}, true},
      {"/p", "window", true, 2, {}, true},      {"/p", "404", true, 2, {}, true},
      {"/a", "5", false, 0, {}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.First << " " << C.Second);
    TFakeOs Os;
    Os.LockFree = C.LockFree;
    TFakeFrontEnd FrontEnd;
    EXPECT_EQ(SaverEntry(C.First, C.Second, Os, FrontEnd), C.Exit);
    EXPECT_EQ(FrontEnd.Ran, C.Ran);
    ASSERT_FALSE(Os.Sleeps.empty());
    EXPECT_EQ(Os.Sleeps[0], 50);
    EXPECT_EQ(!Os.Locks.empty(), C.Locked);
    if (C.Locked) {
      EXPECT_EQ(Os.Locks[0], "DuvevIdoZudorerur");
    }
    EXPECT_EQ(FrontEnd.Errors.size(), C.Exit == 2 ? 1u : 0u);
  }
}

TEST(SaverEntry, PasswordChange) {
  struct TCase {
    bool Library, Function;
    const char* Handle;
    int Exit;
    bool Called;
  };
  const TCase Cases[] = {{true, true, "1234", 0, true},
                         {false, true, "1234", 0, false},
                         {true, false, "1234", 0, false},
                         // The handle is converted only when there is something to call.
                         {true, false, "junk", 0, false},
                         {true, true, "junk", 2, false}};
  for (const TCase& C : Cases) {
    TFakeOs Os;
    Os.SystemDir = "C:\\WINDOWS\\SYSTEM\\";
    Os.Libraries.MprDll = C.Library;
    Os.Libraries.HasChange = C.Function;
    TFakeFrontEnd FrontEnd;
    EXPECT_EQ(SaverEntry("-A", C.Handle, Os, FrontEnd), C.Exit);
    EXPECT_EQ(Os.Libraries.Loaded, std::vector<std::string>{"C:\\WINDOWS\\SYSTEM\\MPR.DLL"});
    ASSERT_EQ(Os.Libraries.Changed.size(), C.Called ? 1u : 0u);
    if (C.Called) {
      EXPECT_EQ(Os.Libraries.Changed[0].first, "SCRSAVE");
      EXPECT_EQ(Os.Libraries.Changed[0].second, 1234u);
    }
  }
}

TEST(SaverEntry, PreviewDrawsTheMiniature) {
  TFakeOs Os;
  Os.Settings.Values = {{"NumBalls", "17"}, {"Radius", "150"}, {"RenderMode", "3"}};
  TFakeFrontEnd FrontEnd;
  TRunContext Context;
  Context.SeedSource = [] { return 5u; };
  EXPECT_EQ(SaverEntry("/p", "77", Os, FrontEnd, Context), 0);
  ASSERT_NE(FrontEnd.Preview, nullptr);
  const TFakePreview& P = *FrontEnd.Preview;
  // A bitmap one pixel larger each way than the 152 x 112 window, made
  // when it is shown; the window's own extent copied at the showing and at
  // each of the two frames, a frame interval apart.
  EXPECT_EQ(P.Created, (TPoint{153, 113}));
  ASSERT_EQ(P.Blits, 3);
  EXPECT_EQ(P.Blitted, (std::vector<TRect>{{0, 0, 152, 112}}));
  EXPECT_EQ(P.Presented[2] - P.Presented[1], FrameInterval);
  // The miniature's own settings, whatever the file says.
  TBitmap Expected(153, 113);
  TSceneSet Alone(Expected, {{0, 0, 153, 113}}, PreviewSettings, 5, 1);
  Alone.ProcessNextFrame();
  Alone.ProcessNextFrame();
  EXPECT_TRUE(SamePixels(P.Display, Expected));
  // It takes no cursor; the shell itself sleeps only the 50 ms at start.
  EXPECT_EQ(Os.CursorCalls, 0);
  EXPECT_EQ(Os.Sleeps, std::vector<int32_t>{50});
}

// A saver window driven through its handlers, as a front end drives it.
struct TSaverFixture {
  TFakeOs Os;
  TFakeWindow Window;
  TRunContext Context;
  TForm1 Form{Context, Os, Window};

  explicit TSaverFixture(std::optional<uint32_t> UsePassword = std::nullopt) {
    Os.UsePassword = UsePassword;
    Os.Settings.Values = {{"NumBalls", "2"}, {"Radius", "12"}};
    Context.SeedSource = [] { return 9u; };
    Form.FormCreate();
    Form.FormActivate();
  }
};

TEST(SaverWindow, CreationAndFrames) {
  TSaverFixture S;
  EXPECT_EQ(S.Form.Settings().NumBalls, 2);  // loaded from the settings file
  EXPECT_EQ(S.Form.LastMouseX, 10);
  EXPECT_EQ(S.Form.LastMouseY, 20);
  EXPECT_EQ(S.Window.Display.Width(), 64);
  EXPECT_EQ(S.Window.Covered, (TRect{0, 0, 64, 48}));
  EXPECT_EQ(S.Os.CursorCount, -1);  // hidden
  ASSERT_TRUE(S.Form.Scenes());
  S.Form.Timer1Timer();
  S.Form.FormPaint();
  EXPECT_EQ(S.Window.Blits, 2);
  EXPECT_FALSE(S.Form.Closed());
}

TEST(SaverWindow, MouseMovesAddUpOnBothAxes) {
  struct TCase {
    const char* Name;
    std::vector<TPoint> Moves;  // relative to the reference point (10, 20)
    bool Closes;
  };
  const TCase Cases[] = {
      {"(10, 0)", {{10, 0}}, false},
      {"(0, 10)", {{0, 10}}, false},
      {"(2, 5)", {{2, 5}}, false},
      {"(3, 3)", {{3, 3}}, true},
      {"(-3, -4)", {{-3, -4}}, true},
      {"three diagonal steps", {{1, 1}, {2, 2}, {3, 3}}, true},
      {"two diagonal steps", {{1, 1}, {2, 2}}, false},
  };
  for (const TCase& C : Cases) {
    TSaverFixture S;
    for (const TPoint& P : C.Moves) S.Form.FormMouseMove(10 + P.X, 20 + P.Y);
    EXPECT_EQ(S.Form.Closed(), C.Closes) << C.Name;
  }
}

TEST(SaverWindow, PasswordCheck) {
  struct TCase {
    const char* Name;
    bool KeyOpens;
    std::optional<uint32_t> UsePassword;
    bool Library, Function, Answer;
    const char* Fails;  // the call gives no answer, for this reason; null: it answers
    bool Closes;
    int CursorCalls;  // shown and hidden again once per check that opened the key
  };
  const TCase Cases[] = {
      {"no key", false, 1, true, true, false, nullptr, true, 0},
      {"no value", true, std::nullopt, true, true, false, nullptr, true, 2},
      {"value 0", true, 0, true, true, false, nullptr, true, 2},
      {"wrong password", true, 1, true, true, false, nullptr, false, 2},
      {"right password", true, 1, true, true, true, nullptr, true, 2},
      {"no library", true, 1, false, true, false, nullptr, true, 2},
      {"no function", true, 7, true, false, false, nullptr, true, 2},
      // A library that crashed, threw or ended its process has let nobody in,
      // whatever it would have answered.
      {"no answer", true, 1, true, true, true, "killed by signal 11", false, 2},
      // A failure only counts where the function was there to be called.
      {"no function, no answer", true, 1, true, false, false, "killed by signal 6", true, 2},
      {"no password asked, no answer", true, 0, true, true, false, "killed", true, 2},
  };
  // A mouse button runs the same check as a key.
  const std::pair<const char*, void (TForm1::*)()> Inputs[] = {{"key", &TForm1::FormKeyPress},
                                                               {"button", &TForm1::FormMouseDown}};
  for (const auto& [InputName, Input] : Inputs) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + ", " + InputName);
      TSaverFixture S(C.UsePassword);
      S.Os.KeyOpens = C.KeyOpens;
      S.Os.Libraries.PasswordCpl = C.Library;
      S.Os.Libraries.HasVerify = C.Function;
      S.Os.Libraries.VerifyAnswer = C.Answer;
      if (C.Fails != nullptr) S.Os.Libraries.VerifyFails = C.Fails;
      const int Before = S.Os.CursorCalls;
      (S.Form.*Input)();
      EXPECT_EQ(S.Form.Closed(), C.Closes);
      EXPECT_EQ(S.Os.CursorCalls - Before, C.CursorCalls);
      EXPECT_EQ(S.Os.CursorCount, -1);
      EXPECT_EQ(S.Form.SkipMouseMoves, 5);
      const bool Called = C.Library && C.Function && C.UsePassword.value_or(0) != 0 && C.KeyOpens;
      if (Called) {
        EXPECT_EQ(S.Os.Libraries.Verified, std::vector<TWindowHandle>{0x4242});
        EXPECT_EQ(S.Os.Libraries.Loaded.back(), "C:\\WINDOWS\\SYSTEM\\PASSWORD.CPL");
      }
      // One line, naming the reason, for a call that gave no answer; none
      // for any other outcome.
      if (Called && C.Fails != nullptr) {
        ASSERT_EQ(S.Os.Warnings.size(), 1u);
        EXPECT_NE(S.Os.Warnings[0].find(C.Fails), std::string::npos) << S.Os.Warnings[0];
        EXPECT_EQ(S.Os.Warnings[0].find('\n'), std::string::npos) << S.Os.Warnings[0];
      } else {
        EXPECT_EQ(S.Os.Warnings, std::vector<std::string>{});
      }
    }
  }
}

// A check that gave no answer is made again by the next key, and again by
// the next large move once the five skipped ones are over; each failure is
// told once, and the right password then ends the saver.
TEST(SaverWindow, AFailedCheckIsMadeAgainByTheNextInput) {
  TSaverFixture S(1);
  S.Os.Libraries.VerifyFails = "threw an exception";
  S.Form.FormKeyPress();
  S.Form.FormKeyPress();
  ASSERT_FALSE(S.Form.Closed());
  EXPECT_EQ(S.Os.Libraries.Verified.size(), 2u);
  EXPECT_EQ(S.Os.Warnings.size(), 2u);
  for (int K = 0; K < 5; ++K) S.Form.FormMouseMove(500, 500);
  EXPECT_EQ(S.Os.Libraries.Verified.size(), 2u);
  S.Os.Libraries.VerifyFails.clear();
  S.Os.Libraries.VerifyAnswer = true;
  S.Form.FormMouseMove(20, 30);
  EXPECT_EQ(S.Os.Libraries.Verified.size(), 3u);
  EXPECT_TRUE(S.Form.Closed());
  EXPECT_EQ(S.Os.Warnings.size(), 2u);
  EXPECT_EQ(S.Os.CursorCount, -1);
}

TEST(SaverWindow, FiveMovesAreIgnoredAfterAFailedCheck) {
  TSaverFixture S(1);
  S.Os.Libraries.VerifyAnswer = false;
  S.Form.FormMouseMove(20, 30);  // starts a check, which fails
  ASSERT_FALSE(S.Form.Closed());
  EXPECT_EQ(S.Form.SkipMouseMoves, 5);
  for (int K = 0; K < 5; ++K) S.Form.FormMouseMove(500, 500);
  EXPECT_EQ(S.Os.Libraries.Verified.size(), 1u);
  // The sixth is tested against the point that started the check.
  S.Os.Libraries.VerifyAnswer = true;
  S.Form.FormMouseMove(22, 32);
  EXPECT_FALSE(S.Form.Closed());
  S.Form.FormMouseMove(23, 33);
  EXPECT_TRUE(S.Form.Closed());
}

TEST(SaverWindow, OutsideRunModeAnyInputCloses) {
  TSaverFixture S(1);
  S.Context.Mode = rmPreview;
  S.Form.FormKeyPress();
  EXPECT_TRUE(S.Form.Closed());
  EXPECT_TRUE(S.Os.Libraries.Verified.empty());
}

// The next deadline: one interval after the last, or when a late frame
// finished; late frames never make the next ones come quicker.
TEST(FrameClock, NextDeadline) {
  using std::chrono::milliseconds;
  const TTimePoint T0{milliseconds(1000)};
  struct TCase {
    int Done;      // ms after T0 that the frame due at T0 finished
    int Deadline;  // ms after T0 that the next is due
  };
  const TCase Cases[] = {{0, 33}, {5, 33}, {32, 33}, {33, 33}, {34, 34}, {100, 100}};
  for (const TCase& C : Cases) {
    TFrameClock Clock(T0);
    EXPECT_TRUE(Clock.Due(T0));
    EXPECT_FALSE(Clock.Due(T0 - milliseconds(1)));
    Clock.FrameDone(T0 + milliseconds(C.Done));
    EXPECT_EQ(Clock.Deadline(), T0 + milliseconds(C.Deadline)) << C.Done;
    EXPECT_FALSE(Clock.Due(Clock.Deadline() - milliseconds(1)));
  }
  // A slow frame shifts the rhythm once; the frames after it keep 33 ms.
  TFrameClock Clock(T0);
  for (const int Done : {10, 150, 160, 200}) Clock.FrameDone(T0 + milliseconds(Done));
  EXPECT_EQ(Clock.Deadline(), T0 + milliseconds(150 + 33 + 33));
}

// The settings byte is read as the saver draws it: 0 to 3 as numbered, any
// other byte Gouraud; and each mode's switches.
TEST(RenderMode, FromTheSettingsByte) {
  struct TCase {
    uint8_t Byte;
    TRenderMode Mode;
    bool Wireframe, Phong, Smooth;
    uint8_t Level;  // of a picture supersampled 2 in the shaded modes
  };
  const TCase Cases[] = {
      {0, mdFlat, false, false, false, 2},     {1, mdGouraud, false, false, true, 2},
      {2, mdPhong, false, true, true, 2},      {3, mdWireframe, true, false, true, 0},
      {4, mdGouraud, false, false, true, 2},   {7, mdGouraud, false, false, true, 2},
      {255, mdGouraud, false, false, true, 2},
  };
  for (const TCase& C : Cases) {
    const TRenderMode Mode = RenderModeOf(C.Byte);
    EXPECT_EQ(Mode, C.Mode) << int{C.Byte};
    const TRenderSwitches S = RenderSwitches(Mode);
    EXPECT_EQ(S.Wireframe, C.Wireframe) << int{C.Byte};
    EXPECT_EQ(S.PhongShading, C.Phong) << int{C.Byte};
    EXPECT_EQ(S.Smooth, C.Smooth) << int{C.Byte};
    EXPECT_EQ(SuperSampleLevel(Mode, 2), C.Level) << int{C.Byte};
  }
  EXPECT_EQ(RenderModeNames[mdWireframe], "wireframe");
}

}  // namespace
}  // namespace Kestrino
