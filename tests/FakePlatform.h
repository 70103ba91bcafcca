// Fakes of the platform the shell runs on: they record what the shell asked
// for and answer as each test sets them up.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/Platform.h"
#include "shell/SaverMain.h"

namespace Kestrino {

class TFakeSettingsFile : public TSettingsFile {
 public:
  std::map<std::string, std::string> Values;  // by key; one section only
  std::optional<std::string> ReadString(const std::string&, const std::string& Key) const override {
    const auto It = Values.find(Key);
    if (It == Values.end()) return {};
    return It->second;
  }
  void WriteStrings(const std::string&, const std::vector<TSettingsValue>& Written) override {
    for (const TSettingsValue& V : Written) Values[V.Key] = V.Value;
  }
};

// What the libraries in the fake system directory do.
struct TFakeLibraries {
  bool PasswordCpl = true;              // "PASSWORD.CPL" present
  bool HasVerify = true;                // ... and has VerifyScreenSavePwd
  bool VerifyAnswer = false;            // ... which answers this
  std::string VerifyFails;              // ... or, when not empty, gives no answer, for this reason
  bool MprDll = true;                   // "MPR.DLL" present
  bool HasChange = true;                // ... and has PwdChangePasswordA
  std::vector<std::string> Loaded;      // full paths asked for
  std::vector<TWindowHandle> Verified;  // windows VerifyScreenSavePwd was given
  std::vector<std::pair<std::string, TWindowHandle>> Changed;
  // What happens while VerifyScreenSavePwd's dialog is up, given what the
  // call runs meanwhile.
  std::function<void(const std::function<void()>&)> DialogUp;
};

class TFakeLibrary : public TSystemLibrary {
 public:
  TFakeLibrary(TFakeLibraries& ALibraries, bool APassword) : L(ALibraries), Password(APassword) {}
  TVerifyResult VerifyScreenSavePwd(TWindowHandle Window,
                                    const std::function<void()>& WhileWaiting) override {
    if (!Password || !L.HasVerify) return {TVerifyOutcome::NoFunction, {}};
    L.Verified.push_back(Window);
    if (L.DialogUp) L.DialogUp(WhileWaiting);
    if (!L.VerifyFails.empty()) return {TVerifyOutcome::Failed, L.VerifyFails};
    return {L.VerifyAnswer ? TVerifyOutcome::Verified : TVerifyOutcome::Refused, {}};
  }
  bool HasPwdChangePasswordA() override { return !Password && L.HasChange; }
  void PwdChangePasswordA(const char* Provider, TWindowHandle Parent) override {
    L.Changed.emplace_back(Provider, Parent);
  }

 private:
  TFakeLibraries& L;
  bool Password;
};

class TFakeKey : public TRegistryKey {
 public:
  explicit TFakeKey(std::optional<uint32_t> AValue) : Value(AValue) {}
  std::optional<uint32_t> ReadDword(const std::string& Name) override {
    return Name == "ScreenSaveUsePassword" ? Value : std::nullopt;
  }

 private:
  std::optional<uint32_t> Value;
};

class TFakeOs : public TOsServices {
 public:
  bool LockFree = true;
  bool KeyOpens = true;
  std::optional<uint32_t> UsePassword;  // the registry value, if present
  int CursorCount = 0;
  int CursorCalls = 0;
  std::vector<int32_t> Sleeps;
  std::vector<std::string> Locks;
  std::string SystemDir = "C:\\WINDOWS\\SYSTEM";
  int32_t Cpus = 4;
  TFakeLibraries Libraries;
  TFakeSettingsFile Settings;
  std::vector<std::string> Warnings;  // the lines WarnLine was given

  void Sleep(int32_t Milliseconds) override { Sleeps.push_back(Milliseconds); }
  bool AcquireInstanceLock(const std::string& Name) override {
    Locks.push_back(Name);
    return LockFree;
  }
  std::string SystemDirectory() override { return SystemDir; }
  char PathSeparator() override { return '\\'; }
  std::unique_ptr<TSystemLibrary> LoadSystemLibrary(const std::string& Path) override {
    Libraries.Loaded.push_back(Path);
    const bool Password = Path.ends_with("PASSWORD.CPL");
    if (Password ? !Libraries.PasswordCpl : !Libraries.MprDll) return nullptr;
    return std::make_unique<TFakeLibrary>(Libraries, Password);
  }
  std::unique_ptr<TRegistryKey> OpenCurrentUserKey(const std::string& Path) override {
    if (!KeyOpens || Path != "Control Panel\\Desktop") return nullptr;
    return std::make_unique<TFakeKey>(UsePassword);
  }
  void ShowCursor(bool Show) override {
    CursorCount += Show ? 1 : -1;
    ++CursorCalls;
  }
  TSettingsFile& SettingsFile() override { return Settings; }
  int32_t UsableCpus() override { return Cpus; }
  void WarnLine(const std::string& Line) override { Warnings.push_back(Line); }
};

// A window for the run loop, on a clock of its own: its waits hand out the
// events of Script at their times, moving the clock on to them (or to the
// deadline); once the script is over, a wait without a deadline gives
// Close.
class TFakeWindow : public TSaverPort {
 public:
  TMonitorList Screens{{{0, 0, 64, 48}, true}};
  std::optional<TPoint> Cursor = TPoint{10, 20};
  int Blits = 0;
  std::vector<TRect> Blitted;         // the parts of the last present
  std::vector<std::string> Captions;  // of every present
  TBitmap Display;                    // the picture, as made
  TBitmap Screen;                     // what the presents have put on the screen so far
  TRect Covered{};
  TPoint Created{};  // the display picture's size
  int Pictures = 0;  // made so far
  bool PictureFails = false;
  std::vector<std::pair<std::string, bool>> Plain;  // what CoverPlainly was told

  TTimePoint Clock{};
  std::vector<std::pair<TTimePoint, TSaverEvent>> Script;  // in time order
  std::vector<TTimePoint> Deadlines;                       // of every wait
  std::vector<TTimePoint> WaitedAt;                        // when each wait began
  std::vector<TTimePoint> Presented;                       // when each present came

  TWindowHandle Handle() override { return 0x4242; }
  TMonitorList Monitors() override { return Screens; }
  std::optional<TPoint> Pointer() override { return Cursor; }
  TBitmapView MakePicture(int32_t Width, int32_t Height) override {
    ++Pictures;
    Display = TBitmap();
    if (PictureFails) return {};
    Display.SetSize(Width, Height);
    Created = {Width, Height};
    return Display;
  }
  void CoverScreen(const TRect& ScreenRect) override { Covered = ScreenRect; }
  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override {
    ++Blits;
    Blitted = Parts;
    Captions.push_back(Caption);
    Presented.push_back(Clock);
    if (Screen.Width() != Display.Width() || Screen.Height() != Display.Height()) {
      Screen.SetSize(Display.Width(), Display.Height());
    }
    for (const TRect& Part : Parts) Screen.CopyRect(Part, Display);
  }
  void CoverPlainly(const TRect& ScreenRect, const std::string& Why, bool Tell) override {
    Covered = ScreenRect;
    Display = TBitmap();
    Plain.emplace_back(Why, Tell);
  }
  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override {
    Deadlines.push_back(Deadline);
    WaitedAt.push_back(Clock);
    if (Next < Script.size() && Script[Next].first <= Deadline) {
      Clock = std::max(Clock, Script[Next].first);
      while (Next < Script.size() && Script[Next].first <= Clock) {
        Events.push_back(Script[Next++].second);
      }
    } else if (Deadline == TTimePoint::max()) {
      Events.push_back({TSaverEventKind::Close});
    } else {
      Clock = std::max(Clock, Deadline);
    }
  }
  TTimePoint Now() override { return Clock; }

  // Adds Event at Milliseconds on the clock.
  void At(int Milliseconds, TSaverEvent Event) {
    Script.emplace_back(TTimePoint{} + std::chrono::milliseconds(Milliseconds), Event);
  }

 private:
  size_t Next = 0;
};

}  // namespace Kestrino

namespace Kestrino {

// A port that hands every call on to one that outlives it: a fake front
// end keeps its window for the test to look at after the run.
class TPortRef : public TSaverPort {
 public:
  explicit TPortRef(TSaverPort& ATo) : To(ATo) {}
  TWindowHandle Handle() override { return To.Handle(); }
  TMonitorList Monitors() override { return To.Monitors(); }
  std::optional<TPoint> Pointer() override { return To.Pointer(); }
  TBitmapView MakePicture(int32_t Width, int32_t Height) override {
    return To.MakePicture(Width, Height);
  }
  void CoverScreen(const TRect& Screen) override { To.CoverScreen(Screen); }
  void Present(const std::vector<TRect>& Parts, const std::string& Caption) override {
    To.Present(Parts, Caption);
  }
  void CoverPlainly(const TRect& Screen, const std::string& Why, bool Tell) override {
    To.CoverPlainly(Screen, Why, Tell);
  }
  void WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) override {
    To.WaitEvents(Deadline, Events);
  }
  void AwaitPicture() override { To.AwaitPicture(); }
  TTimePoint Now() override { return To.Now(); }

 private:
  TSaverPort& To;
};

}  // namespace Kestrino
