// What the saver does alike on every platform, driven end to end through the
// platform's driver (SaverDriver.h): the run modes, dismissal by keys, mouse
// moves and buttons, one instance at a time, the preview in a host window,
// the password check with the stand-in password libraries, bad window
// handles, and the settings dialog's OK and Cancel.
#include <algorithm>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

#include "behaviour/SaverDriver.h"
#include "shell/Scene.h"

namespace Kestrino {

using namespace std::chrono_literals;

bool Eventually(const std::function<bool()>& Condition, TClock::duration Timeout,
                const std::function<void()>& Pause) {
  const TClock::time_point End = TClock::now() + Timeout;
  while (!Condition()) {
    if (TClock::now() >= End) return false;
    Pause();
  }
  return true;
}

int64_t Differing(const TBitmap& Picture, const TBitmap& Reference, uint32_t Mask) {
  int64_t Count = 0;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    for (int32_t X = 0; X < Picture.Width(); ++X) {
      Count += (Picture.Row(Y)[X] & Mask) != (Reference.Row(Y)[X] & Mask);
    }
  }
  return Count;
}

size_t Colours(const TBitmap& Picture) {
  std::set<uint32_t> Seen;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    Seen.insert(Picture.Row(Y), Picture.Row(Y) + Picture.Width());
  }
  return Seen.size();
}

TBitmap ExpectedRoom(const TSettings& Settings, int32_t Width, int32_t Height) {
  TSaverGlobals G;
  static_cast<TSettings&>(G) = Settings;
  G.DisplayBitmap.SetSize(Width, Height);
  Initialize(G);
  // The background may be a view of the scene's memory, which goes with G.
  TBitmap Room(Width, Height);
  Room.Draw(G.RenderBackground);
  return Room;
}

std::optional<TIniKeys> IniSection(const std::filesystem::path& Path, const std::string& Section) {
  std::ifstream In(Path);
  std::optional<TIniKeys> Keys;
  bool Inside = false;
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.starts_with("[")) {
      Inside = Line == "[" + Section + "]";
      if (Inside && !Keys) Keys.emplace();
    } else if (Inside && Line.find('=') != std::string::npos) {
      (*Keys)[Line.substr(0, Line.find('='))] = Line.substr(Line.find('=') + 1);
    }
  }
  return Keys;
}

TIniKeys SettingsKeys(const TSettings& S) {
  return {{"NumBalls", std::to_string(S.NumBalls)},
          {"Radius", std::to_string(S.Radius)},
          {"RenderMode", std::to_string(S.RenderMode)},
          {"Restitution", std::to_string(S.Restitution)},
          {"Monitors", std::to_string(S.Monitors)}};
}

std::string Describe(const TSettings& S) {
  return std::to_string(S.NumBalls) + " balls, radius " + std::to_string(S.Radius) + ", mode " +
         std::to_string(S.RenderMode) + ", restitution " + std::to_string(S.Restitution) +
         ", monitors " + std::to_string(S.Monitors);
}

std::string ReadText(const std::filesystem::path& Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

bool CoverAndWaitForRepaint(TSaverDriver& Driver, int Width, int Height, bool CoverShowsLate,
                            const std::function<void(const TStrip&)>& Cover,
                            const std::function<void()>& Uncover) {
  const TStrip Strip{Height / 2 - 2, 4};
  const uint32_t Mask = Driver.ScreenBits();
  const uint32_t White = 0xFFFFFFu & Mask;
  const TBitmap Before = Driver.Shot(0, Width, Strip.Top + Strip.Rows);
  // How many of the pixels that were not white (what the cover shows) show
  // what they showed before, and how many there are. A saver that covers the
  // screen plainly, all black, counts as much as one that draws its room.
  const auto Back = [&] {
    const TBitmap Now = Driver.Shot(0, Width, Strip.Top + Strip.Rows);
    int64_t Lit = 0, Same = 0;
    for (int Y = Strip.Top; Y < Strip.Top + Strip.Rows; ++Y) {
      for (int X = 0; X < Width; ++X) {
        const uint32_t Was = Before.Row(Y)[X] & Mask;
        if (Was == White) continue;
        ++Lit;
        Same += Was == (Now.Row(Y)[X] & Mask);
      }
    }
    return std::pair{Same, Lit};
  };
  if (Back().second == 0) {
    ADD_FAILURE() << "the middle of the screen shows nothing but white: no saver covers it";
    return false;
  }
  Cover(Strip);
  const auto Covered = [&] {
    const auto [Same, Lit] = Back();
    return Same * 10 < Lit;
  };
  if (CoverShowsLate && !Eventually(Covered, 10s, [&] { Driver.Pause(20ms); })) {
    Uncover();
    ADD_FAILURE() << "the test's window over the saver never showed";
    return false;
  }
  Uncover();
  // Balls that moved meanwhile change fewer than half of the pixels.
  return Eventually(
      [&] {
        const auto [Same, Lit] = Back();
        return Same * 2 > Lit;
      },
      10s, [&] { Driver.Pause(20ms); });
}

void ExpectRunning(TSaverDriver& Driver, TProgram& Saver, const std::string& After) {
  EXPECT_TRUE(Driver.InputHandled()) << "the saver did not paint again after " << After;
  EXPECT_TRUE(Saver.Running()) << "the saver ended after " << After;
  EXPECT_EQ(Driver.SaverWindows(), 1u) << "the saver's window went after " << After;
}

// The process may take a little longer than the window (under
// AddressSanitizer the leak check runs at exit).
void ExpectEnded(TSaverDriver& Driver, TProgram& Saver, const std::string& After) {
  const TPatience Patience = Driver.Patience();
  Eventually([&] { return Driver.SaverWindows() == 0 || !Saver.Running(); }, Patience.WindowGoes,
             [&] { Driver.Pause(20ms); });
  Eventually([&] { return Driver.SaverWindows() == 0; }, 100ms, [&] { Driver.Pause(20ms); });
  EXPECT_EQ(Driver.SaverWindows(), 0u) << "the saver was still showing after " << After;
  EXPECT_EQ(Saver.Wait(Patience.ProcessEnds), std::optional<int>(0))
      << "the saver did not end cleanly after " << After << "; " << Driver.Errors().value_or("");
}

std::optional<TBitmap> WaitForRoom(TSaverDriver& Driver, TWindowId W, const TBitmap& Room,
                                   int Width, int Height, double MaxBallShare) {
  std::optional<TBitmap> Shown;
  int64_t Off = 0;
  Eventually(
      [&] {
        TBitmap Picture = Driver.Shot(W, Width, Height);
        Off = Differing(Picture, Room, Driver.ScreenBits());
        if (Off <= MaxBallShare * Width * Height) Shown = std::move(Picture);
        return Shown.has_value();
      },
      20s, [&] { Driver.Pause(100ms); });
  if (!Shown) {
    ADD_FAILURE() << "the room never showed: " << Off << " of " << Width * Height
                  << " pixels differ";
  }
  return Shown;
}

std::optional<TBitmap> PictureWithBalls(TSaverDriver& Driver, TWindowId W, int Width, int Height,
                                        const TBitmap& Room, const TBallLimits& Limits,
                                        const TBitmap* Before, int64_t MinMoved) {
  std::optional<TBitmap> Found;
  Eventually(
      [&] {
        TBitmap Picture = Driver.Shot(W, Width, Height);
        const int64_t Balls = Differing(Picture, Room, Driver.ScreenBits());
        if (Balls > Limits.Min && Balls < Limits.Max &&
            (Before == nullptr || Differing(Picture, *Before, Driver.ScreenBits()) > MinMoved)) {
          Found = std::move(Picture);
        }
        return Found.has_value();
      },
      10s, [&] { Driver.Pause(50ms); });
  return Found;
}

namespace {

// The miniature's fixed settings: 3 Gouraud balls of radius 20.
constexpr TSettings PreviewSettings{3, 20, 1, 85};

class SaverBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver = MakeSaverDriver();
    Driver->Open();
  }
  void TearDown() override { Driver->Close(); }

  bool Eventually(const std::function<bool()>& Condition, TClock::duration Timeout = 10s) {
    return Kestrino::Eventually(Condition, Timeout, [this] { Driver->Pause(50ms); });
  }

  int64_t Differing(const TBitmap& Picture, const TBitmap& Reference) const {
    return Kestrino::Differing(Picture, Reference, Driver->ScreenBits());
  }

  std::string ErrorsSaid() {
    const std::optional<std::string> Errors = Driver->Errors();
    return Errors ? "; " + *Errors : "";
  }

  void ExpectRunning(TProgram& Saver, const std::string& After) {
    Kestrino::ExpectRunning(*Driver, Saver, After);
  }
  void ExpectEnded(TProgram& Saver, const std::string& After) {
    Kestrino::ExpectEnded(*Driver, Saver, After);
  }

  // Waits up to Timeout for Program to end, failing should it show any
  // window meanwhile; its exit code.
  std::optional<int> WaitWithoutWindows(TProgram& Program, TClock::duration Timeout) {
    const TClock::time_point End = TClock::now() + Timeout;
    std::optional<int> Code;
    while (!(Code = Program.Wait(10ms)) && TClock::now() < End) {
      if (Driver->WindowsOf(Program) != 0) {
        ADD_FAILURE() << "the program showed a window";
        break;
      }
    }
    return Code;
  }

  bool WaitForRoom(TWindowId W, const TBitmap& Room, int Width, int Height, double MaxBallShare) {
    return Kestrino::WaitForRoom(*Driver, W, Room, Width, Height, MaxBallShare).has_value();
  }

  std::unique_ptr<TSaverDriver> Driver;
};

// ---- Dismissal ---------------------------------------------------------------

struct TKeyCase {
  const char* Name;
  TKey Key;
  bool Ends;
};

void PrintTo(const TKeyCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverKeys : public SaverBehaviour, public ::testing::WithParamInterface<TKeyCase> {};

// Only keys that produce a character end the saver.
TEST_P(SaverKeys, OnlyCharacterKeysEndTheSaver) {
  const TKeyCase& C = GetParam();
  TProgram* Saver = nullptr;
  ASSERT_NE(Driver->StartSaver(Saver), 0u);
  Driver->Key(C.Key);
  if (C.Ends) {
    ExpectEnded(*Saver, C.Name);
  } else {
    ExpectRunning(*Saver, C.Name);
    Driver->Key(TKey::A);  // and it still listens
    ExpectEnded(*Saver, "A");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SaverKeys,
    ::testing::Values(TKeyCase{"A", TKey::A, true}, TKeyCase{"Return", TKey::Return, true},
                      TKeyCase{"ShiftX", TKey::ShiftX, true}, TKeyCase{"Shift", TKey::Shift, false},
                      TKeyCase{"Left", TKey::Left, false}, TKeyCase{"F5", TKey::F5, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TMouseCase {
  const char* Name;
  std::vector<std::pair<int, int>> Moves;
  bool LastEnds;  // the last move ends the saver; none before it does
};

void PrintTo(const TMouseCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverMouse : public SaverBehaviour, public ::testing::WithParamInterface<TMouseCase> {};

// The pointer must move 3 pixels on both axes from where it was when the
// saver started; small moves add up.
TEST_P(SaverMouse, EndsOnlyOnAMoveOfThreePixelsBothWays) {
  TProgram* Saver = nullptr;
  ASSERT_NE(Driver->StartSaver(Saver), 0u);
  const auto& Moves = GetParam().Moves;
  for (size_t I = 0; I < Moves.size(); ++I) {
    Driver->MovePointerBy(Moves[I].first, Moves[I].second);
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
  TButton Button;
};

void PrintTo(const TButtonCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverButtons : public SaverBehaviour, public ::testing::WithParamInterface<TButtonCase> {};

// Any mouse button ends the saver as a key does, and so does either wheel.
TEST_P(SaverButtons, AnyButtonOrWheelEndsTheSaver) {
  TProgram* Saver = nullptr;
  ASSERT_NE(Driver->StartSaver(Saver), 0u);
  Driver->Click(GetParam().Button);
  ExpectEnded(*Saver, GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SaverButtons,
                         ::testing::Values(TButtonCase{"Left", TButton::Left},
                                           TButtonCase{"Middle", TButton::Middle},
                                           TButtonCase{"Right", TButton::Right},
                                           TButtonCase{"Back", TButton::Back},
                                           TButtonCase{"WheelDown", TButton::WheelDown},
                                           TButtonCase{"WheelLeft", TButton::WheelLeft},
                                           TButtonCase{"WheelRight", TButton::WheelRight}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- One saver at a time -----------------------------------------------------

struct TInstanceCase {
  const char* Name;
  const char* First;   // the mode running
  const char* Second;  // the mode started meanwhile; "/p" gets a window
};

void PrintTo(const TInstanceCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverInstances : public SaverBehaviour, public ::testing::WithParamInterface<TInstanceCase> {
 protected:
  // Starts Mode and waits until it shows: the saver's window, the dialog,
  // the preview's room.
  TProgram& StartShown(const std::string& Mode) {
    TProgram* Program = nullptr;
    if (Mode == "/s") {
      EXPECT_NE(Driver->StartSaver(Program), 0u);
    } else if (Mode == "/c") {
      EXPECT_NE(Driver->StartDialog(Program), 0u);
    } else {
      const TWindowId Host = Driver->MakeHost(20, 30, 200, 150, true);
      Program = &Driver->Start({"/p", std::to_string(Host)});
      WaitForRoom(Host, ExpectedRoom(PreviewSettings, 201, 151), 200, 150, 0.2);
    }
    return *Program;
  }
};

// A second saver, preview or dialog started while one runs ends at once,
// silently, with code 0 and no window; the first one runs on.
TEST_P(SaverInstances, SecondEndsAtOnceWithoutAWindow) {
  const TInstanceCase& C = GetParam();
  TProgram& First = StartShown(C.First);
  ASSERT_TRUE(First.Running()) << ErrorsSaid();
  std::vector<std::string> Second{C.Second};
  if (Second[0] == "/p")
    Second.push_back(std::to_string(Driver->MakeHost(300, 30, 200, 150, true)));
  TProgram& Late = Driver->Start(Second);
  EXPECT_EQ(WaitWithoutWindows(Late, Driver->Patience().SecondEnds), std::optional<int>(0));
  const std::string Running = C.First;
  EXPECT_EQ(Driver->SaverWindows(), Running == "/s" ? 1u : 0u);
  EXPECT_EQ(Driver->Dialogs(), Running == "/c" ? 1u : 0u);
  EXPECT_TRUE(First.Running());
  EXPECT_EQ(Driver->Errors().value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, SaverInstances,
                         ::testing::Values(TInstanceCase{"SaverThenSaver", "/s", "/s"},
                                           TInstanceCase{"SaverThenDialog", "/s", "/c"},
                                           TInstanceCase{"SaverThenPreview", "/s", "/p"},
                                           TInstanceCase{"PreviewThenSaver", "/p", "/s"},
                                           TInstanceCase{"DialogThenSaver", "/c", "/s"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A saver ended from outside leaves nothing that keeps the next one out.
TEST_F(SaverBehaviour, AKilledSaverKeepsNoneOut) {
  TProgram* First = nullptr;
  ASSERT_NE(Driver->StartSaver(First), 0u);
  First->Kill();
  ASSERT_FALSE(First->Running());
  TProgram* Next = nullptr;
  ASSERT_NE(Driver->StartSaver(Next), 0u);
  Driver->Key(TKey::A);
  ExpectEnded(*Next, "A");
}

// ---- The preview -------------------------------------------------------------

enum class THostEnd { Hidden, Destroyed };

class SaverPreview : public SaverBehaviour, public ::testing::WithParamInterface<THostEnd> {};

// The miniature (3 Gouraud balls of radius 20 whatever the settings say,
// drawn from a picture one pixel larger each way) waits for its window to
// show, draws into all of it, makes no window of its own, and ends when its
// window goes.
TEST_P(SaverPreview, DrawsMovingBallsIntoTheWindowWhileItShows) {
  const TWindowId Host = Driver->MakeHost(40, 50, 200, 150, false);
  TProgram& Preview = Driver->Start({"/p", std::to_string(Host)});
  ASSERT_TRUE(Driver->Watching(Preview, Host)) << "the preview never looked at its window";
  ASSERT_TRUE(Preview.Running()) << "the preview did not wait for its window" << ErrorsSaid();
  EXPECT_EQ(Driver->WindowsOf(Preview), 0u) << "the preview makes no window of its own";

  Driver->ShowHost(Host);
  const TBitmap Room = ExpectedRoom(PreviewSettings, 201, 151);
  ASSERT_TRUE(WaitForRoom(Host, Room, 200, 150, 0.2));
  const int64_t MaxBalls = 200 * 150 / 5;
  const std::optional<TBitmap> First =
      PictureWithBalls(*Driver, Host, 200, 150, Room, {20, MaxBalls});
  ASSERT_TRUE(First) << "no ball in sight";
  ASSERT_TRUE(PictureWithBalls(*Driver, Host, 200, 150, Room, {20, MaxBalls}, &*First, 10))
      << "the balls did not move";
  ASSERT_TRUE(Preview.Running());
  EXPECT_EQ(Driver->WindowsOf(Preview), 0u);

  if (GetParam() == THostEnd::Destroyed) {
    Driver->DestroyHost(Host);
  } else {
    Driver->HideHost(Host);
  }
  EXPECT_EQ(Preview.Wait(5s), std::optional<int>(0))
      << "the preview outlived its window" << ErrorsSaid();
}

INSTANTIATE_TEST_SUITE_P(HostWindow, SaverPreview,
                         ::testing::Values(THostEnd::Hidden, THostEnd::Destroyed),
                         [](const auto& Info) {
                           return Info.param == THostEnd::Destroyed ? "Destroyed" : "Hidden";
                         });

// A handle that is no number, or names no window, in the preview or the
// password change: a message box (and one line on stderr), and code 2 once
// the box is closed.
TEST_F(SaverBehaviour, BadHandleTellsInABoxAndEndsWithCode2) {
  // The password change converts its handle only when it has a function to
  // give it to.
  Driver->InstallLibrary("mpr", "MPR.DLL");
  const std::vector<std::vector<std::string>> Cases = {{"/p"},
                                                       {"/p", "window"},
                                                       {"/p", Driver->NoWindowNumber()},
                                                       {"-P", "123abc"},
                                                       {"/a", "parent"}};
  for (const auto& Args : Cases) {
    SCOPED_TRACE(Args.front() + " " + Args.back());
    Driver->Errors();
    TProgram& Program = Driver->Start(Args);
    ASSERT_TRUE(Driver->CloseMessageBox(Program)) << "no message box" << ErrorsSaid();
    EXPECT_EQ(Program.Wait(5s), std::optional<int>(2));
    if (const std::optional<std::string> Error = Driver->Errors()) {
      EXPECT_EQ(std::count(Error->begin(), Error->end(), '\n'), 1) << *Error;
      EXPECT_TRUE(Error->starts_with("kestrino: ")) << *Error;
    }
  }
  EXPECT_EQ(Driver->Calls(), "");
}

// ---- Passwords ---------------------------------------------------------------

constexpr TPasswordValue AskPassword{TPasswordValue::Dword, 1};

struct TPasswordCase {
  const char* Name;
  TPasswordValue Value;
  const char* Library;  // the folder of the PASSWORD.CPL to install; null for none
  bool Checked;         // VerifyScreenSavePwd is called
  bool Ends;
};

void PrintTo(const TPasswordCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverPassword : public SaverBehaviour, public ::testing::WithParamInterface<TPasswordCase> {};

// The saver stays only when a password is asked for and the library says the
// one entered was wrong; every other way, a key ends it at once.
TEST_P(SaverPassword, KeyEndsTheSaverUnlessThePasswordIsWrong) {
  const TPasswordCase& C = GetParam();
  Driver->SetPasswordValue(C.Value);
  if (C.Library != nullptr) Driver->InstallLibrary(C.Library, "PASSWORD.CPL");
  TProgram* Saver = nullptr;
  const TWindowId W = Driver->StartSaver(Saver);
  ASSERT_NE(W, 0u);
  Driver->Key(TKey::A);
  if (C.Ends) {
    ExpectEnded(*Saver, "a key");
  } else {
    ExpectRunning(*Saver, "a wrong password");
  }
  EXPECT_EQ(Driver->Calls(), C.Checked ? "VerifyScreenSavePwd " + std::to_string(W) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Values, SaverPassword,
    ::testing::Values(
        TPasswordCase{"WrongPasswordKeepsRunning", AskPassword, "wrong", true, false},
        TPasswordCase{"RightPasswordEnds", AskPassword, "right", true, true},
        TPasswordCase{"AnyNonZeroValueAsks", {TPasswordValue::Dword, 0xA0}, "wrong", true, false},
        TPasswordCase{"ZeroValueAsksNothing", {TPasswordValue::Dword, 0}, "wrong", false, true},
        TPasswordCase{"MissingValueAsksNothing", {TPasswordValue::Absent, 0}, "wrong", false, true},
        TPasswordCase{"TextValueAsksNothing", {TPasswordValue::Text, 1}, "wrong", false, true},
        TPasswordCase{"MissingLibraryLetsThrough", AskPassword, nullptr, false, true},
        TPasswordCase{"LibraryWithoutTheFunctionLetsThrough", AskPassword, "empty-cpl", false,
                      true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// After a wrong password the saver skips the next 5 mouse moves, then tests
// the sixth against the point where the check started.
TEST_F(SaverBehaviour, WrongPasswordSkipsFiveMouseMoves) {
  Driver->SetPasswordValue(AskPassword);
  Driver->InstallLibrary("wrong", "PASSWORD.CPL");
  TProgram* Saver = nullptr;
  ASSERT_NE(Driver->StartSaver(Saver), 0u);
  const auto Checks = [&] {
    const std::string Calls = Driver->Calls();
    return std::count(Calls.begin(), Calls.end(), '\n');
  };
  Driver->MovePointerBy(3, 3);
  ASSERT_TRUE(Eventually([&] { return Checks() == 1; })) << "no check: " << Driver->Calls();
  ExpectRunning(*Saver, "a wrong password");
  // Each of the five reaches the saver as one event of its own, and far
  // enough from the check's point to start a check if it were not skipped.
  for (int I = 0; I < 5; ++I) Driver->MovePointerOnce(5, 5);
  ExpectRunning(*Saver, "five skipped moves");
  EXPECT_EQ(Checks(), 1) << "one check only: " << Driver->Calls();
  Driver->InstallLibrary("right", "PASSWORD.CPL");
  Driver->MovePointerOnce(5, 5);
  ExpectEnded(*Saver, "the sixth move");
  EXPECT_EQ(Checks(), 2) << Driver->Calls();
}

// A click runs the password check as a key does.
TEST_F(SaverBehaviour, AClickAsksForThePassword) {
  Driver->SetPasswordValue(AskPassword);
  Driver->InstallLibrary("wrong", "PASSWORD.CPL");
  TProgram* Saver = nullptr;
  const TWindowId W = Driver->StartSaver(Saver);
  ASSERT_NE(W, 0u);
  Driver->Click(TButton::Left);
  ExpectRunning(*Saver, "a wrong password");
  EXPECT_EQ(Driver->Calls(), "VerifyScreenSavePwd " + std::to_string(W) + "\n");
  Driver->InstallLibrary("right", "PASSWORD.CPL");
  Driver->Click(TButton::Left);
  ExpectEnded(*Saver, "the right password");
}

struct TBrokenCase {
  const char* Name;
  const char* Library;  // the folder of the PASSWORD.CPL to install
  bool Crashes;         // it ends the process it runs in
};

void PrintTo(const TBrokenCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverBrokenCheck : public SaverBehaviour, public ::testing::WithParamInterface<TBrokenCase> {
 protected:
  // Waits until Count checks are recorded and, where the platform keeps
  // stderr, Count lines say that the check failed; the stderr seen so far.
  void WaitForChecks(size_t Count, const std::string& Call, std::string& Said) {
    EXPECT_TRUE(Eventually([&] { return Driver->Calls() == Repeat(Call, Count); }, 20s))
        << "calls: " << Driver->Calls() << ErrorsSaid();
    const std::optional<std::string> Kept = Driver->Errors();
    if (!Kept) return;
    Said += *Kept;
    EXPECT_TRUE(Eventually(
        [&] {
          Said += Driver->Errors().value_or("");
          return FailureLines(Said) >= Count;
        },
        20s))
        << Said;
    EXPECT_EQ(FailureLines(Said), Count) << Said;
#if !defined(__SANITIZE_ADDRESS__)
    // Nothing else: the library in these cases prints nothing. (Under the
    // sanitizers their reports of the child's crash come too.)
    EXPECT_EQ(std::count(Said.begin(), Said.end(), '\n'), static_cast<std::ptrdiff_t>(Count))
        << Said;
#endif
  }

  static std::string Repeat(const std::string& Line, size_t Count) {
    std::string All;
    for (size_t K = 0; K < Count; ++K) All += Line;
    return All;
  }

  static size_t FailureLines(const std::string& Text) {
    size_t Count = 0;
    for (size_t At = 0;
         (At = Text.find("kestrino: the password check failed (", At)) != std::string::npos; ++At) {
      Count += At == 0 || Text[At - 1] == '\n';
    }
    return Count;
  }
};

// A password library that throws, crashes, aborts or ends the process has
// let nobody in: the saver goes on covering the screen, says so in one line,
// and the next key checks again. The right password then ends it.
TEST_P(SaverBrokenCheck, LetsNobodyThroughAndChecksAgain) {
  const TBrokenCase& C = GetParam();
  if (C.Crashes && !Driver->OutlivesCrashingLibraries()) {
    GTEST_SKIP() << "this saver calls the library in its own process";
  }
  Driver->SetPasswordValue(AskPassword);
  Driver->InstallLibrary(C.Library, "PASSWORD.CPL");
  TProgram* Saver = nullptr;
  const TWindowId W = Driver->StartSaver(Saver);
  ASSERT_NE(W, 0u);
  const std::string Call = "VerifyScreenSavePwd " + std::to_string(W) + "\n";
  std::string Said;
  Driver->Key(TKey::A);
  WaitForChecks(1, Call, Said);
  EXPECT_TRUE(Saver->Running()) << "the saver ended after a broken check" << ErrorsSaid();
  EXPECT_EQ(Driver->SaverWindows(), 1u) << "the saver's window went after a broken check";

  Driver->Key(TKey::A);
  WaitForChecks(2, Call, Said);
  EXPECT_TRUE(Saver->Running()) << "the saver ended after a second broken check";
  EXPECT_EQ(Driver->SaverWindows(), 1u);

  Driver->InstallLibrary("right", "PASSWORD.CPL");
  Driver->Key(TKey::A);
  ExpectEnded(*Saver, "the right password after two broken checks");
  EXPECT_EQ(Driver->Calls(), Repeat(Call, 3));
}

INSTANTIATE_TEST_SUITE_P(Libraries, SaverBrokenCheck,
                         ::testing::Values(TBrokenCase{"Throws", "throws", false},
                                           TBrokenCase{"Crashes", "crashes", true},
                                           TBrokenCase{"Aborts", "aborts", true},
                                           TBrokenCase{"Exits", "exits", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TChangeCase {
  const char* Name;
  const char* Library;  // the folder of the MPR.DLL to install
  bool Called;
};

void PrintTo(const TChangeCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverChangePassword : public SaverBehaviour,
                            public ::testing::WithParamInterface<TChangeCase> {};

// The desktop's password change goes to MPR.DLL with "SCRSAVE", the parent
// window and two zeros, and shows no window of its own; without the function
// it ends quietly.
TEST_P(SaverChangePassword, CallsMprOrEndsQuietly) {
  const TChangeCase& C = GetParam();
  Driver->InstallLibrary(C.Library, "MPR.DLL");
  const std::string Parent = std::to_string(Driver->MakeHost(20, 30, 100, 100, true));
  TProgram& Change = Driver->Start({"/a", Parent});
  EXPECT_EQ(WaitWithoutWindows(Change, 10s), std::optional<int>(0)) << ErrorsSaid();
  EXPECT_EQ(Driver->Calls(), C.Called ? "PwdChangePasswordA SCRSAVE " + Parent + " 0 0\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Libraries, SaverChangePassword,
                         ::testing::Values(TChangeCase{"WithTheFunction", "mpr", true},
                                           TChangeCase{"WithoutTheFunction", "empty-mpr", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The settings dialog -----------------------------------------------------

class DialogBehaviour : public SaverBehaviour {
 protected:
  // Starts the dialog with no settings file and waits until its picture
  // shows the ball; its window, or 0.
  TWindowId StartDialog() {
    Driver->RemoveSettings();
    const TWindowId W = Driver->StartDialog(Dialog);
    if (W != 0) SteadyPicture(W);
    return W;
  }

  // The picture box once it shows a ball (the middle unlike the corner) and
  // holds still; Before, when given, is a picture it must differ from in
  // more than 100 pixels.
  TBitmap SteadyPicture(TWindowId W, const TBitmap* Before = nullptr) {
    TBitmap Last;
    Eventually([&] {
      TBitmap Picture = Driver->DialogPicture(W);
      const int Middle = Picture.Width() / 2;
      const uint32_t Mask = Driver->ScreenBits();
      const bool Ball = Picture.Width() > 20 &&
                        (Picture.Row(Middle)[Middle] & Mask) != (Picture.Row(2)[2] & Mask);
      const bool Changed = Before == nullptr || Differing(Picture, *Before) > 100;
      const bool Still = Last.Width() == Picture.Width() && Differing(Picture, Last) == 0;
      Last = std::move(Picture);
      return Ball && Changed && Still;
    });
    return Last;
  }

  TProgram* Dialog = nullptr;
};

// The picture shows the ball, and each shading button draws it anew; the
// wireframe has red edges above and blue below. Escape writes nothing.
TEST_F(DialogBehaviour, EveryShadingRedrawsTheBall) {
  const TWindowId W = StartDialog();
  ASSERT_NE(W, 0u);
  TBitmap Before = SteadyPicture(W);
  ASSERT_GT(Before.Width(), 20);
  const int Middle = Before.Width() / 2;
  const uint32_t Mask = Driver->ScreenBits();
  // The ball fills the middle of the box; the corner is the dialog's colour.
  EXPECT_NE(Before.Row(Middle)[Middle] & Mask, Before.Row(2)[2] & Mask);
  EXPECT_GT(Colours(Before), 20u) << "a shaded ball has many colours";

  struct TButtonMode {
    TControl Button;
    uint8_t Mode;
  };
  for (const TButtonMode B : {TButtonMode{TControl::Flat, 0}, TButtonMode{TControl::Wireframe, 3},
                              TButtonMode{TControl::Gouraud, 1}, TButtonMode{TControl::Phong, 2}}) {
    SCOPED_TRACE("mode " + std::to_string(B.Mode));
    Driver->ClickControl(W, B.Button);
    const TBitmap After = SteadyPicture(W, &Before);
    EXPECT_GT(Differing(After, Before), 100) << "the picture did not change";
    if (const std::optional<TSettings> Shown = Driver->Shown(W)) {
      EXPECT_EQ(Shown->RenderMode, B.Mode);
    }
    if (B.Button == TControl::Wireframe) {
      int Red = 0, Blue = 0;
      for (int Y = 0; Y < After.Height(); ++Y) {
        for (int X = 0; X < After.Width(); ++X) {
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
  Driver->Key(TKey::Escape);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0));
  EXPECT_FALSE(Driver->SavedSettings()) << "Escape wrote the settings";
}

struct TEndingCase {
  const char* Name;
  bool Saves;
};

void PrintTo(const TEndingCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogEndings : public DialogBehaviour, public ::testing::WithParamInterface<TEndingCase> {};

// OK (its button, or Return) saves what the dialog shows and closes; Cancel,
// Escape and the close box close and write nothing.
TEST_P(DialogEndings, OkSavesWhatTheDialogShowsAndTheRestWriteNothing) {
  const TEndingCase& C = GetParam();
  const TWindowId W = StartDialog();
  ASSERT_NE(W, 0u);
  Driver->TypeNumBalls(W, "7");
  Driver->ClickControl(W, TControl::Wireframe);
  const TSettings Edited{7, 100, 3, 85};
  if (const std::optional<TSettings> Shown = Driver->Shown(W)) {
    EXPECT_EQ(Describe(*Shown), Describe(Edited));
  }

  const std::string Ending = C.Name;
  if (Ending == "OkButton") Driver->ClickControl(W, TControl::Ok);
  if (Ending == "CancelButton") Driver->ClickControl(W, TControl::Cancel);
  if (Ending == "CloseBox") Driver->CloseBox(W);
  if (Ending == "Return") Driver->Key(TKey::Return);
  if (Ending == "Escape") Driver->Key(TKey::Escape);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0)) << "the dialog did not close";
  if (C.Saves) {
    EXPECT_EQ(Driver->SavedSettings(), SettingsKeys(Edited));
  } else {
    EXPECT_FALSE(Driver->SavedSettings());
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, DialogEndings,
                         ::testing::Values(TEndingCase{"OkButton", true},
                                           TEndingCase{"Return", true},
                                           TEndingCase{"CancelButton", false},
                                           TEndingCase{"Escape", false},
                                           TEndingCase{"CloseBox", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TClickCase {
  const char* Name;
  TControl Clicked;
  const char* Typed;    // then the number of balls' new text; null for none
  const char* Setting;  // the settings key saved
  const char* Saved;    // and its value
};

void PrintTo(const TClickCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogClicks : public DialogBehaviour, public ::testing::WithParamInterface<TClickCase> {};

// Enter presses OK whatever has the focus, also right after a click on an
// up-down arrow or a radio button, which takes the focus. The number fields
// read the settings file's number forms.
TEST_P(DialogClicks, TheFirstEnterPressesOk) {
  const TClickCase& C = GetParam();
  const TWindowId W = StartDialog();
  ASSERT_NE(W, 0u);
  Driver->ClickControl(W, C.Clicked);
  if (C.Typed != nullptr) Driver->TypeNumBalls(W, C.Typed);
  Driver->Key(TKey::Return);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0)) << "the first Enter did not press OK";
  const auto Saved = Driver->SavedSettings();
  ASSERT_TRUE(Saved.has_value()) << "nothing saved";
  ASSERT_TRUE(Saved->contains(C.Setting)) << C.Setting << " not saved";
  EXPECT_EQ(Saved->at(C.Setting), C.Saved);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DialogClicks,
    ::testing::Values(TClickCase{"NumBallsUp", TControl::NumBallsUp, nullptr, "NumBalls", "6"},
                      TClickCase{"Flat", TControl::Flat, nullptr, "RenderMode", "0"},
                      TClickCase{"NumBallsTypedInHexadecimal", TControl::NumBallsEdit, "$7",
                                 "NumBalls", "7"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Kestrino
