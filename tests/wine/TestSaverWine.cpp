// Kestrino.scr end to end, under Wine: the real program on an X server
// without a screen (Xvfb, started by scripts/wine-e2e.sh).
//
// The tests start the saver with CreateProcess, as the desktop does, find its
// windows by class and caption, give it keys and pointer moves with SendInput
// (delivered to the foreground window, as a user's would be) and read the
// screen back through the screen's DC, which Wine fills from the X server:
// what the user would see. Pictures are compared with the room that the scene
// set-up renders for the same size and settings.
//
// All tests share one Wine prefix, one after another: each removes what it
// changed there (files, registry values, libraries) and ends every process it
// started, so that none leaks into the next.
#include <gtest/gtest.h>
// clang-format off
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/SettingsDialog.h"
#include "shell/SaverGlobals.h"
#include "shell/Unit1.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A path of the build: on Wine's Z: drive, which is the Unix root.
fs::path BuildPath(std::string Path) {
  if (!Path.starts_with("/")) return Path;
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return "Z:" + Path;
}

const fs::path SaverPath = BuildPath(KESTRINO_SCR_PATH);
const fs::path LibrariesDir = BuildPath(KESTRINO_LIBRARIES_DIR);

// The test's own windows (a preview host) answer while the test waits.
void PumpMessages() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

DWORD Milliseconds(TClock::duration D) {
  return static_cast<DWORD>(
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(D).count()));
}

// Waits for Handle (none: only the time) until Timeout, handling the
// thread's messages meanwhile; whether Handle was signalled.
bool WaitPumping(HANDLE Handle, TClock::duration Timeout) {
  const TClock::time_point End = TClock::now() + Timeout;
  for (;;) {
    PumpMessages();
    const DWORD Left = Milliseconds(End - TClock::now());
    const DWORD Count = Handle != nullptr ? 1 : 0;
    const DWORD Result =
        MsgWaitForMultipleObjects(Count, Count != 0 ? &Handle : nullptr, FALSE, Left, QS_ALLINPUT);
    if (Count != 0 && Result == WAIT_OBJECT_0) return true;
    if (Result == WAIT_TIMEOUT || TClock::now() >= End) return false;
  }
}

void Nap(TClock::duration Duration) { WaitPumping(nullptr, Duration); }

// A text file's content, with Windows' line ends read as '\n'.
std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// A process started by a test; ended (TerminateProcess) when the test lets go
// of it, so that no saver outlives its test.
class TProcess {
 public:
  explicit TProcess(const std::wstring& CommandLine) {
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    std::wstring Line = CommandLine;  // CreateProcessW may write into it
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &Startup, &Info)) {
      Info = {};
    }
  }
  ~TProcess() {
    if (Info.hProcess == nullptr) return;
    if (Running()) {
      TerminateProcess(Info.hProcess, 255);
      WaitForSingleObject(Info.hProcess, 10000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  bool Started() const { return Info.hProcess != nullptr; }
  DWORD Id() const { return Info.dwProcessId; }

  // The exit code once the process has ended within Timeout; nothing while
  // it still runs.
  std::optional<DWORD> Wait(TClock::duration Timeout) {
    if (!Started() || !WaitPumping(Info.hProcess, Timeout)) return std::nullopt;
    DWORD Code = 0;
    GetExitCodeProcess(Info.hProcess, &Code);
    return Code;
  }
  bool Running() { return Started() && !Wait(0ms); }
  void Kill() {
    if (Running()) TerminateProcess(Info.hProcess, 255);
    Wait(10s);
  }

 private:
  PROCESS_INFORMATION Info{};
};

std::wstring ClassOf(HWND W) {
  wchar_t Name[256] = L"";
  GetClassNameW(W, Name, 256);
  return Name;
}

// A window's text, asked of the window itself: a control in another
// process keeps its own.
std::wstring TextOf(HWND W) {
  wchar_t Text[256] = L"";
  DWORD_PTR Result = 0;
  SendMessageTimeoutW(W, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(Text), SMTO_ABORTIFHUNG, 5000,
                      &Result);
  return Text;
}

std::string Narrow(const std::wstring& Text) { return std::string(Text.begin(), Text.end()); }

// The number a control shows; 0 when its text is none.
int32_t NumberIn(HWND W) {
  return static_cast<int32_t>(std::wcstol(TextOf(W).c_str(), nullptr, 10));
}

// The visible top-level windows of class Class (any when empty) and caption
// Caption (any when empty), of process ProcessId (any when 0).
std::vector<HWND> VisibleWindows(const std::wstring& Class, const std::wstring& Caption,
                                 DWORD ProcessId = 0) {
  struct TQuery {
    const std::wstring &Class, &Caption;
    DWORD ProcessId;
    std::vector<HWND> Found;
  } Query{Class, Caption, ProcessId, {}};
  EnumWindows(
      [](HWND W, LPARAM Param) -> BOOL {
        TQuery& Q = *reinterpret_cast<TQuery*>(Param);
        DWORD Owner = 0;
        GetWindowThreadProcessId(W, &Owner);
        wchar_t Caption[256] = L"";
        GetWindowTextW(W, Caption, 256);
        if (IsWindowVisible(W) && (Q.ProcessId == 0 || Owner == Q.ProcessId) &&
            (Q.Class.empty() || ClassOf(W) == Q.Class) &&
            (Q.Caption.empty() || Q.Caption == Caption)) {
          Q.Found.push_back(W);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Query));
  return Query.Found;
}

// The visible windows of the process, of any class.
std::vector<HWND> WindowsOf(const TProcess& P) { return VisibleWindows(L"", L"", P.Id()); }

// The child control with ID Id at any depth under Parent; null when none.
HWND Control(HWND Parent, int Id) {
  struct TQuery {
    int Id;
    HWND Found;
  } Query{Id, nullptr};
  EnumChildWindows(
      Parent,
      [](HWND W, LPARAM Param) -> BOOL {
        TQuery& Q = *reinterpret_cast<TQuery*>(Param);
        if (GetDlgCtrlID(W) != Q.Id) return TRUE;
        Q.Found = W;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&Query));
  return Query.Found;
}

std::vector<HWND> Children(HWND Parent) {
  std::vector<HWND> Found;
  EnumChildWindows(
      Parent,
      [](HWND W, LPARAM Param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(Param)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

LRESULT Ask(HWND W, UINT Message, WPARAM WParam = 0, LPARAM LParam = 0) {
  DWORD_PTR Result = 0;
  SendMessageTimeoutW(W, Message, WParam, LParam, SMTO_ABORTIFHUNG, 5000, &Result);
  return static_cast<LRESULT>(Result);
}

LONG_PTR Style(HWND W) { return GetWindowLongPtrW(W, GWL_STYLE); }

RECT ScreenRect() {
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int Width(const RECT& R) { return R.right - R.left; }
int Height(const RECT& R) { return R.bottom - R.top; }

// What the screen shows in Area, as 0x00RRGGBB.
TBitmap Shot(const RECT& Area) {
  TBitmap Picture(Width(Area), Height(Area));
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = Width(Area);
  Info.bmiHeader.biHeight = -Height(Area);  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(Memory, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (Bitmap != nullptr) {
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    BitBlt(Memory, 0, 0, Width(Area), Height(Area), Screen, Area.left, Area.top, SRCCOPY);
    GdiFlush();
    const uint32_t* Pixels = static_cast<const uint32_t*>(Bits);
    for (int Y = 0; Y < Height(Area); ++Y) {
      for (int X = 0; X < Width(Area); ++X) {
        Picture.Row(Y)[X] = Pixels[static_cast<size_t>(Y) * Width(Area) + X] & 0xFFFFFF;
      }
    }
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
  }
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  return Picture;
}

RECT WindowArea(HWND W) {
  RECT R{};
  GetWindowRect(W, &R);
  return R;
}

// How many pixels of Picture differ from Reference (both the same size, or
// the top-left part of Reference).
int64_t Differing(const TBitmap& Picture, const TBitmap& Reference) {
  int64_t Count = 0;
  for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
    for (int32_t X = 0; X < Picture.Width(); ++X) {
      Count += (Picture.Row(Y)[X] & 0xFFFFFF) != (Reference.Row(Y)[X] & 0xFFFFFF);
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

// The room the scene set-up renders for a display of Width x Height with
// Settings: what the saver must show wherever no ball is.
TBitmap ExpectedRoom(const TSettings& Settings, int32_t Width, int32_t Height) {
  TSaverGlobals G;
  static_cast<TSettings&>(G) = Settings;
  G.DisplayBitmap.SetSize(Width, Height);
  Initialize(G);
  TBitmap Room(Width, Height);
  Room.Draw(G.DisplayBackground);
  return Room;
}

// Keys pressed in order and released in reverse, as from the keyboard.
void PressKeys(const std::vector<WORD>& Keys) {
  std::vector<INPUT> Inputs;
  for (WORD Key : Keys) {
    INPUT In{};
    In.type = INPUT_KEYBOARD;
    In.ki.wVk = Key;
    Inputs.push_back(In);
  }
  for (auto Key = std::rbegin(Keys); Key != std::rend(Keys); ++Key) {
    INPUT In{};
    In.type = INPUT_KEYBOARD;
    In.ki.wVk = *Key;
    In.ki.dwFlags = KEYEVENTF_KEYUP;
    Inputs.push_back(In);
  }
  SendInput(static_cast<UINT>(Inputs.size()), Inputs.data(), sizeof(INPUT));
}

// Moves the pointer by (Dx, Dy) pixels, as the mouse would. Relative moves
// go through the pointer's acceleration, so the move is made absolute, in
// the 0..65535 units that map onto the screen's pixels.
void MovePointerBy(int Dx, int Dy) {
  POINT P{};
  GetCursorPos(&P);
  const RECT Screen = ScreenRect();
  const auto Normal = [](int Pixel, int Size) {
    return static_cast<LONG>((static_cast<int64_t>(Pixel) * 65536 + Size - 1) / Size);
  };
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dx = Normal(P.x + Dx, Width(Screen));
  In.mi.dy = Normal(P.y + Dy, Height(Screen));
  In.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &In, sizeof In);
  POINT After{};
  GetCursorPos(&After);
  EXPECT_EQ(After.x, P.x + Dx);
  EXPECT_EQ(After.y, P.y + Dy);
}

// A mouse button pressed and let go (Up 0: a wheel turned, by Data), where
// the pointer is.
void MouseButton(DWORD Down, DWORD Up, DWORD Data) {
  INPUT Inputs[2]{};
  for (INPUT& In : Inputs) {
    In.type = INPUT_MOUSE;
    In.mi.mouseData = Data;
  }
  Inputs[0].mi.dwFlags = Down;
  Inputs[1].mi.dwFlags = Up;
  SendInput(Up != 0 ? 2 : 1, Inputs, sizeof(INPUT));
}

bool CursorShowing() {
  CURSORINFO Info{};
  Info.cbSize = sizeof Info;
  return GetCursorInfo(&Info) && (Info.flags & CURSOR_SHOWING) != 0;
}

std::wstring Decimal(HWND W) { return std::to_wstring(reinterpret_cast<uintptr_t>(W)); }

// The keys of Section in an INI file, as written; nothing when the section
// is missing.
std::optional<std::map<std::string, std::string>> IniSection(const fs::path& Path,
                                                             const std::string& Section) {
  std::ifstream In(Path);
  std::optional<std::map<std::string, std::string>> Keys;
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

std::map<std::string, std::string> SettingsKeys(const TSettings& S) {
  return {{"NumBalls", std::to_string(S.NumBalls)},
          {"Radius", std::to_string(S.Radius)},
          {"RenderMode", std::to_string(S.RenderMode)},
          {"Restitution", std::to_string(S.Restitution)}};
}

void WriteSettingsFile(const fs::path& Path, const TSettings& S) {
  std::ofstream Out(Path, std::ios::binary);
  Out << "[" << SettingsSection << "]\r\n";
  for (const auto& [Key, Value] : SettingsKeys(S)) Out << Key << "=" << Value << "\r\n";
}

std::string Describe(const TSettings& S) {
  return std::to_string(S.NumBalls) + " balls, radius " + std::to_string(S.Radius) + ", mode " +
         std::to_string(S.RenderMode) + ", restitution " + std::to_string(S.Restitution);
}

// What ScreenSaveUsePassword holds for a test.
struct TPasswordValue {
  DWORD Type;  // REG_NONE: no value at all
  DWORD Number;
};

constexpr const wchar_t* DesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* PasswordValueName = L"ScreenSaveUsePassword";
// Wine's choice between its own libraries and files, for Kestrino.scr only.
constexpr const wchar_t* SaverLibraryChoice =
    L"Software\\Wine\\AppDefaults\\Kestrino.scr\\DllOverrides";
constexpr const wchar_t* SaverClass = L"KestrinoSaver";
constexpr const wchar_t* SaverCaption = L"Balls";
constexpr const wchar_t* DialogClass = L"KestrinoSettings";
constexpr const wchar_t* DialogCaption = L"Settings";

// Copies From over To; whether it could. (MinGW's std::filesystem::copy_file
// does not replace a file.)
bool CopyOver(const fs::path& From, const fs::path& To) {
  return CopyFileW(From.c_str(), To.c_str(), FALSE) != 0;
}

fs::path KnownDirectory(UINT (*Get)(LPWSTR, UINT)) {
  wchar_t Path[MAX_PATH] = L"";
  Get(Path, MAX_PATH);
  return Path;
}

// How many pixels the balls may cover.
struct TBallLimits {
  int64_t Min, Max;
};

class SaverWine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SaverPath)) << SaverPath;
    SystemDir = KnownDirectory(GetSystemDirectoryW);
    WindowsDir = KnownDirectory(GetWindowsDirectoryW);
    wchar_t AppData[MAX_PATH] = L"";
    ASSERT_NE(GetEnvironmentVariableW(L"APPDATA", AppData, MAX_PATH), 0u);
    AppDataDir = AppData;
    Dir = fs::temp_directory_path() / "kestrino-wine-e2e";
    fs::create_directories(Dir);
    fs::create_directories(AppDataDir);
    // The stand-in libraries write their calls here.
    SetEnvironmentVariableW(L"KESTRINO_TEST_MARKER", Marker().c_str());
    RemoveLeftovers();
    // The pointer in the middle, where no move of a test takes it off the
    // screen.
    const RECT Screen = ScreenRect();
    SetCursorPos(Width(Screen) / 2, Height(Screen) / 2);
  }

  void TearDown() override {
    Processes.clear();
    for (HWND W : Hosts) DestroyWindow(W);
    PumpMessages();
    RemoveLeftovers();
    if (fs::exists(Dir / "mpr.dll")) {
      EXPECT_TRUE(CopyOver(Dir / "mpr.dll", SystemDir / "mpr.dll")) << "Wine's MPR.DLL is lost";
      fs::remove(Dir / "mpr.dll");
    }
  }

  // What one test may leave that would change the next.
  void RemoveLeftovers() {
    std::error_code Ignored;
    for (const fs::path& P :
         {Marker(), AppDataSettings(), WindowsSettings(), SystemDir / "PASSWORD.CPL"}) {
      fs::remove(P, Ignored);
    }
    SetPasswordValue({REG_NONE, 0});
    RegDeleteTreeW(HKEY_CURRENT_USER, SaverLibraryChoice);
  }

  fs::path Marker() const { return Dir / "marker.txt"; }
  fs::path AppDataSettings() const { return AppDataDir / SettingsFileName; }
  fs::path WindowsSettings() const { return WindowsDir / SettingsFileName; }

  void SetPasswordValue(const TPasswordValue& Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, DesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &Key, nullptr),
              ERROR_SUCCESS);
    if (Value.Type == REG_DWORD) {
      RegSetValueExW(Key, PasswordValueName, 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&Value.Number), sizeof Value.Number);
    } else if (Value.Type == REG_SZ) {
      const std::wstring Text = std::to_wstring(Value.Number);
      RegSetValueExW(Key, PasswordValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.c_str()),
                     static_cast<DWORD>((Text.size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteValueW(Key, PasswordValueName);
    }
    RegCloseKey(Key);
  }

  // Puts the stand-in Folder/Name into the system directory.
  void InstallLibrary(const std::string& Folder, const std::string& Name) {
    if (Name == "MPR.DLL" && !fs::exists(Dir / "mpr.dll")) {
      // Wine's own, put back after the test.
      ASSERT_TRUE(CopyOver(SystemDir / "mpr.dll", Dir / "mpr.dll"));
    }
    ASSERT_TRUE(CopyOver(LibrariesDir / Folder / Name, SystemDir / Name));
    if (Name == "MPR.DLL") {
      // Wine loads its built-in MPR.DLL whatever the file holds, unless told
      // to prefer the file; Windows ignores the key.
      HKEY Key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SaverLibraryChoice, 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &Key, nullptr),
                ERROR_SUCCESS);
      const wchar_t Native[] = L"native";
      RegSetValueExW(Key, L"mpr", 0, REG_SZ, reinterpret_cast<const BYTE*>(Native), sizeof Native);
      RegCloseKey(Key);
    }
  }

  // Starts Kestrino.scr with Args.
  TProcess& Start(const std::wstring& Args) {
    Processes.push_back(std::make_unique<TProcess>(L"\"" + SaverPath.wstring() + L"\" " + Args));
    EXPECT_TRUE(Processes.back()->Started()) << "cannot start " << SaverPath;
    return *Processes.back();
  }

  // A window of the test's own, as the desktop's preview host.
  HWND MakeHost(int X, int Y, int Width, int Height, bool Visible = true) {
    static const bool Registered = [] {
      WNDCLASSW C{};
      C.lpfnWndProc = DefWindowProcW;
      C.hInstance = GetModuleHandleW(nullptr);
      C.lpszClassName = L"KestrinoTestHost";
      // No background brush: the test's process paints nothing over what
      // the preview draws.
      return RegisterClassW(&C) != 0;
    }();
    EXPECT_TRUE(Registered);
    HWND W =
        CreateWindowExW(0, L"KestrinoTestHost", L"Host", WS_POPUP | (Visible ? WS_VISIBLE : 0), X,
                        Y, Width, Height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(W, nullptr);
    Hosts.push_back(W);
    Nap(100ms);
    return W;
  }

  // Waits until the process shows a window of Class and Caption; the window,
  // or null.
  HWND WaitForWindow(TProcess& P, const std::wstring& Class, const std::wstring& Caption) {
    const TClock::time_point End = TClock::now() + 10s;
    std::vector<HWND> Found;
    while ((Found = VisibleWindows(Class, Caption, P.Id())).empty() && TClock::now() < End &&
           P.Running()) {
      Nap(50ms);
    }
    if (Found.size() != 1) {
      ADD_FAILURE() << Found.size() << " windows \"" << Narrow(Caption) << "\"; the process "
                    << (P.Running() ? "runs" : "has ended");
      return nullptr;
    }
    return Found[0];
  }

  // Waits until Area shows Room, apart from at most MaxBallShare of its
  // pixels (where the balls are); the picture, or nothing when the room
  // never showed. (It shows within a second: a broken saver fails fast.)
  std::optional<TBitmap> WaitForRoom(const RECT& Area, const TBitmap& Room, double MaxBallShare) {
    TBitmap Picture;
    const double Pixels = double(Width(Area)) * Height(Area);
    const TClock::time_point End = TClock::now() + 10s;
    do {
      Picture = Shot(Area);
      if (Differing(Picture, Room) <= MaxBallShare * Pixels) return Picture;
      Nap(100ms);
    } while (TClock::now() < End);
    ADD_FAILURE() << "the room never showed: " << Differing(Picture, Room) << " of " << Pixels
                  << " pixels differ";
    return std::nullopt;
  }

  // A picture of Area with the balls over Room (between Limits.Min and
  // Limits.Max pixels off the room) and, after Before, more than MinMoved
  // pixels changed since; nothing when none comes within 10 s. The balls fly
  // in from outside, and now and then all of them are out of sight at once:
  // no single picture need show them.
  std::optional<TBitmap> PictureWithBalls(const RECT& Area, const TBitmap& Room,
                                          const TBallLimits& Limits,
                                          const TBitmap* Before = nullptr, int64_t MinMoved = 0) {
    const TClock::time_point End = TClock::now() + 10s;
    do {
      TBitmap Picture = Shot(Area);
      const int64_t Balls = Differing(Picture, Room);
      if (Balls > Limits.Min && Balls < Limits.Max &&
          (Before == nullptr || Differing(Picture, *Before) > MinMoved)) {
        return Picture;
      }
      Nap(50ms);
    } while (TClock::now() < End);
    return std::nullopt;
  }

  const TBitmap& ScreenRoom(const TSettings& Settings) {
    static std::vector<std::pair<TSettings, TBitmap>> Rooms;
    for (const auto& [S, Room] : Rooms) {
      if (S.RenderMode == Settings.RenderMode) return Room;  // the room's only setting
    }
    const RECT Screen = ScreenRect();
    Rooms.emplace_back(Settings, ExpectedRoom(Settings, Width(Screen), Height(Screen)));
    return Rooms.back().second;
  }

  // Starts the full-screen saver, waits until it shows the room of Settings
  // and makes it the foreground window; its window, or null.
  HWND StartSaver(TProcess*& Saver, const TSettings& Settings = {}) {
    Saver = &Start(L"/s");
    HWND W = WaitForWindow(*Saver, SaverClass, SaverCaption);
    if (W == nullptr) return nullptr;
    if (!WaitForRoom(ScreenRect(), ScreenRoom(Settings), 0.4)) return nullptr;
    SetForegroundWindow(W);
    Nap(100ms);
    EXPECT_EQ(GetForegroundWindow(), W) << "the saver is not in front: keys would miss it";
    return W;
  }

  // The saver still runs, and shows its window, a while after After.
  void ExpectRunning(TProcess& Saver, const std::string& After) {
    EXPECT_FALSE(Saver.Wait(700ms)) << "the saver ended after " << After;
    EXPECT_EQ(VisibleWindows(SaverClass, SaverCaption, Saver.Id()).size(), 1u)
        << "the saver's window went after " << After;
  }

  // The window goes at once (within 2 s, for a busy machine), and the
  // process ends with code 0.
  void ExpectEnded(TProcess& Saver, const std::string& After) {
    const TClock::time_point End = TClock::now() + 2s;
    while (!VisibleWindows(SaverClass, SaverCaption).empty() && TClock::now() < End) Nap(20ms);
    EXPECT_TRUE(VisibleWindows(SaverClass, SaverCaption).empty())
        << "the saver was still showing 2 s after " << After;
    EXPECT_EQ(Saver.Wait(5s), std::optional<DWORD>(0))
        << "the saver did not end cleanly after " << After;
  }

  // Waits up to Timeout for the process to end, failing should it show any
  // window meanwhile; its exit code.
  std::optional<DWORD> WaitWithoutWindows(TProcess& P, TClock::duration Timeout) {
    const TClock::time_point End = TClock::now() + Timeout;
    std::optional<DWORD> Code;
    while (!(Code = P.Wait(10ms)) && TClock::now() < End) {
      if (!WindowsOf(P).empty()) {
        ADD_FAILURE() << "the process showed a window";
        break;
      }
    }
    return Code;
  }

  fs::path SystemDir, WindowsDir, AppDataDir, Dir;
  std::vector<std::unique_ptr<TProcess>> Processes;
  std::vector<HWND> Hosts;
};

// ---- The full-screen saver ------------------------------------------------

struct TScreenCase {
  const char* Name;
  std::optional<TSettings> InWindows, InAppData;  // the settings files
  TSettings Shown;
};

void PrintTo(const TScreenCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverScreen : public SaverWine, public ::testing::WithParamInterface<TScreenCase> {};

// A topmost pop-up over the whole screen, without the pointer: the room of
// the settings in force (the one in the application data, else the Windows
// directory's, else the defaults), with the balls moving over it.
TEST_P(SaverScreen, CoversTheScreenWithTheRoomAndMovingBalls) {
  const TScreenCase& C = GetParam();
  if (C.InWindows) WriteSettingsFile(WindowsSettings(), *C.InWindows);
  if (C.InAppData) WriteSettingsFile(AppDataSettings(), *C.InAppData);
  TProcess* Saver = nullptr;
  const HWND W = StartSaver(Saver, C.Shown);
  ASSERT_NE(W, nullptr);
  const RECT Screen = ScreenRect();
  const RECT Area = WindowArea(W);
  EXPECT_EQ(Area.left, 0);
  EXPECT_EQ(Area.top, 0);
  EXPECT_EQ(Area.right, Screen.right);
  EXPECT_EQ(Area.bottom, Screen.bottom);
  EXPECT_EQ(Style(W) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
  EXPECT_NE(GetWindowLongPtrW(W, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  const TClock::time_point End = TClock::now() + 2s;
  while (CursorShowing() && TClock::now() < End) Nap(50ms);
  EXPECT_FALSE(CursorShowing()) << "the pointer shows over the saver";

  // The room everywhere but where the balls are, and the balls elsewhere a
  // moment later.
  const TBitmap& Room = ScreenRoom(C.Shown);
  const TBallLimits Balls{200, int64_t(Width(Screen)) * Height(Screen) / 3};
  const std::optional<TBitmap> First = PictureWithBalls(Screen, Room, Balls);
  ASSERT_TRUE(First) << "no ball in sight";
  Nap(300ms);
  const std::optional<TBitmap> Second = PictureWithBalls(Screen, Room, Balls, &*First, 200);
  ASSERT_TRUE(Second) << "the balls did not move";
  EXPECT_GT(Colours(*Second), 100u);
  ASSERT_TRUE(Saver->Running());
  // The saver does not write the settings it read.
  EXPECT_EQ(fs::exists(AppDataSettings()), C.InAppData.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SaverScreen,
    ::testing::Values(TScreenCase{"Defaults", std::nullopt, std::nullopt, TSettings{}},
                      TScreenCase{"FromTheWindowsDirectory", TSettings{3, 60, 0, 50}, std::nullopt,
                                  TSettings{3, 60, 0, 50}},
                      TScreenCase{"ApplicationDataFirst", TSettings{3, 60, 0, 50},
                                  TSettings{2, 80, 3, 85}, TSettings{2, 80, 3, 85}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TKeyCase {
  const char* Name;
  std::vector<WORD> Keys;  // pressed together
  bool Ends;
};

void PrintTo(const TKeyCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverKeys : public SaverWine, public ::testing::WithParamInterface<TKeyCase> {};

// Only keys that produce a character end the saver.
TEST_P(SaverKeys, OnlyCharacterKeysEndTheSaver) {
  const TKeyCase& C = GetParam();
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), nullptr);
  PressKeys(C.Keys);
  if (C.Ends) {
    ExpectEnded(*Saver, C.Name);
  } else {
    ExpectRunning(*Saver, C.Name);
    PressKeys({'A'});  // and it still listens
    ExpectEnded(*Saver, "A");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SaverKeys,
                         ::testing::Values(TKeyCase{"A", {'A'}, true},
                                           TKeyCase{"Return", {VK_RETURN}, true},
                                           TKeyCase{"ShiftX", {VK_SHIFT, 'X'}, true},
                                           TKeyCase{"Shift", {VK_SHIFT}, false},
                                           TKeyCase{"Left", {VK_LEFT}, false},
                                           TKeyCase{"F5", {VK_F5}, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TMouseCase {
  const char* Name;
  std::vector<std::pair<int, int>> Moves;
  bool LastEnds;  // the last move ends the saver; none before it does
};

void PrintTo(const TMouseCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverMouse : public SaverWine, public ::testing::WithParamInterface<TMouseCase> {};

// The pointer must move 3 pixels on both axes from where it was when the
// saver started; small moves add up.
TEST_P(SaverMouse, EndsOnlyOnAMoveOfThreePixelsBothWays) {
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), nullptr);
  const auto& Moves = GetParam().Moves;
  for (size_t I = 0; I < Moves.size(); ++I) {
    MovePointerBy(Moves[I].first, Moves[I].second);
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

INSTANTIATE_TEST_SUITE_P(Moves, SaverMouse,
                         ::testing::Values(TMouseCase{"TenAcross", {{10, 0}}, false},
                                           TMouseCase{"TenDown", {{0, 10}}, false},
                                           TMouseCase{"TwoByFive", {{2, 5}}, false},
                                           TMouseCase{"ThreeByThree", {{3, 3}}, true},
                                           TMouseCase{"ThreeUpLeft", {{-3, -3}}, true},
                                           TMouseCase{
                                               "SmallMovesAddUp", {{-2, 2}, {5, 0}, {0, 1}}, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TButtonCase {
  const char* Name;
  DWORD Down, Up, Data;
};

void PrintTo(const TButtonCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverButtons : public SaverWine, public ::testing::WithParamInterface<TButtonCase> {};

// Any mouse button ends the saver as a key does, and so does either wheel.
TEST_P(SaverButtons, AnyButtonOrWheelEndsTheSaver) {
  const TButtonCase& C = GetParam();
  TProcess* Saver = nullptr;
  ASSERT_NE(StartSaver(Saver), nullptr);
  MouseButton(C.Down, C.Up, C.Data);
  ExpectEnded(*Saver, C.Name);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SaverButtons,
    ::testing::Values(TButtonCase{"Left", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0},
                      TButtonCase{"Right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0},
                      TButtonCase{"Middle", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 0},
                      TButtonCase{"XButton", MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1},
                      TButtonCase{"Wheel", MOUSEEVENTF_WHEEL, 0, static_cast<DWORD>(-WHEEL_DELTA)},
                      TButtonCase{"HorizontalWheel", MOUSEEVENTF_HWHEEL, 0, WHEEL_DELTA}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- One saver at a time --------------------------------------------------

struct TInstanceCase {
  const char* Name;
  const wchar_t* First;   // the mode running
  const wchar_t* Second;  // the mode started meanwhile; "/p" gets a window
};

void PrintTo(const TInstanceCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverInstances : public SaverWine, public ::testing::WithParamInterface<TInstanceCase> {
 protected:
  // Starts Mode and waits until it shows: the saver's window, the dialog,
  // the preview's balls.
  TProcess& StartShown(const std::wstring& Mode) {
    if (Mode == L"/s") {
      TProcess* Saver = nullptr;
      EXPECT_NE(StartSaver(Saver), nullptr);
      return *Saver;
    }
    if (Mode == L"/c") {
      TProcess& Dialog = Start(L"/c");
      EXPECT_NE(WaitForWindow(Dialog, DialogClass, DialogCaption), nullptr);
      return Dialog;
    }
    const HWND Host = MakeHost(20, 30, 200, 150);
    TProcess& Preview = Start(L"/p " + Decimal(Host));
    WaitForRoom(WindowArea(Host), ExpectedRoom(TSettings{3, 20, 1, 85}, 201, 151), 0.2);
    return Preview;
  }
};

// A second saver, preview or dialog started while one runs ends at once,
// with code 0 and no window; the first one runs on.
TEST_P(SaverInstances, SecondEndsAtOnceWithoutAWindow) {
  const TInstanceCase& C = GetParam();
  TProcess& First = StartShown(C.First);
  ASSERT_TRUE(First.Running());
  std::wstring Second = C.Second;
  if (Second == L"/p") Second += L" " + Decimal(MakeHost(300, 30, 200, 150));
  TProcess& Late = Start(Second);
  EXPECT_EQ(WaitWithoutWindows(Late, 5s), std::optional<DWORD>(0));
  const std::wstring Running = C.First;
  EXPECT_EQ(VisibleWindows(SaverClass, SaverCaption).size(), Running == L"/s" ? 1u : 0u);
  EXPECT_EQ(VisibleWindows(DialogClass, DialogCaption).size(), Running == L"/c" ? 1u : 0u);
  EXPECT_TRUE(First.Running());
}

INSTANTIATE_TEST_SUITE_P(Modes, SaverInstances,
                         ::testing::Values(TInstanceCase{"SaverThenSaver", L"/s", L"/s"},
                                           TInstanceCase{"SaverThenDialog", L"/s", L"/c"},
                                           TInstanceCase{"SaverThenPreview", L"/s", L"/p"},
                                           TInstanceCase{"PreviewThenSaver", L"/p", L"/s"},
                                           TInstanceCase{"DialogThenSaver", L"/c", L"/s"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A saver ended from outside leaves nothing that keeps the next one out.
TEST_F(SaverWine, AKilledSaverKeepsNoneOut) {
  TProcess* First = nullptr;
  ASSERT_NE(StartSaver(First), nullptr);
  First->Kill();
  ASSERT_FALSE(First->Running());
  TProcess* Next = nullptr;
  ASSERT_NE(StartSaver(Next), nullptr);
  PressKeys({'A'});
  ExpectEnded(*Next, "A");
}

// ---- The preview ----------------------------------------------------------

enum class THostEnd { Hidden, Destroyed };

class SaverPreview : public SaverWine, public ::testing::WithParamInterface<THostEnd> {};

// The miniature (3 Gouraud balls of radius 20, from a picture one pixel
// larger each way) waits for its window to show, draws into all of it, and
// ends when the window goes.
TEST_P(SaverPreview, DrawsMovingBallsIntoTheWindowWhileItShows) {
  const HWND Host = MakeHost(40, 50, 200, 150, false);
  TProcess& Preview = Start(L"/p " + Decimal(Host));
  Nap(700ms);
  ASSERT_TRUE(Preview.Running()) << "the preview did not wait for its window";
  EXPECT_TRUE(WindowsOf(Preview).empty()) << "the preview makes no window of its own";

  ShowWindow(Host, SW_SHOWNA);
  const RECT Area = WindowArea(Host);
  const TBitmap Room = ExpectedRoom(TSettings{3, 20, 1, 85}, 201, 151);
  ASSERT_TRUE(WaitForRoom(Area, Room, 0.2));
  const TBallLimits Balls{20, 200 * 150 / 5};
  const std::optional<TBitmap> First = PictureWithBalls(Area, Room, Balls);
  ASSERT_TRUE(First) << "no ball in sight";
  Nap(300ms);
  ASSERT_TRUE(PictureWithBalls(Area, Room, Balls, &*First, 10)) << "the balls did not move";
  ASSERT_TRUE(Preview.Running());

  if (GetParam() == THostEnd::Destroyed) {
    DestroyWindow(Host);
    Hosts.clear();
  } else {
    ShowWindow(Host, SW_HIDE);
  }
  EXPECT_EQ(Preview.Wait(5s), std::optional<DWORD>(0)) << "the preview outlived its window";
}

INSTANTIATE_TEST_SUITE_P(HostWindow, SaverPreview,
                         ::testing::Values(THostEnd::Hidden, THostEnd::Destroyed),
                         [](const auto& Info) {
                           return Info.param == THostEnd::Destroyed ? "Destroyed" : "Hidden";
                         });

// A handle that names no window, in the preview or the password change: a
// message box, and code 2 once it is closed.
TEST_F(SaverWine, BadHandleTellsAndEndsWithCode2) {
  // The password change converts its handle only when it has a function to
  // give it to.
  InstallLibrary("mpr", "MPR.DLL");
  for (const wchar_t* Args : {L"/p", L"/p window", L"/p 123456789", L"/a window"}) {
    SCOPED_TRACE(Narrow(Args));
    TProcess& Program = Start(Args);
    const TClock::time_point End = TClock::now() + 10s;
    std::vector<HWND> Boxes;
    while ((Boxes = VisibleWindows(L"#32770", L"", Program.Id())).empty() && TClock::now() < End &&
           Program.Running()) {
      Nap(50ms);
    }
    ASSERT_EQ(Boxes.size(), 1u) << "no message box";
    PostMessageW(Boxes[0], WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Program.Wait(5s), std::optional<DWORD>(2));
  }
  EXPECT_EQ(ReadFile(Marker()), "");
}

// ---- Passwords -------------------------------------------------------------

struct TPasswordCase {
  const char* Name;
  TPasswordValue Value;
  const char* Library;  // the folder of the PASSWORD.CPL to install; null for none
  bool Checked;         // VerifyScreenSavePwd is called
  bool Ends;
};

void PrintTo(const TPasswordCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverPassword : public SaverWine, public ::testing::WithParamInterface<TPasswordCase> {};

// The saver stays only when a password is asked for and the library says the
// one entered was wrong; every other way, a key ends it at once.
TEST_P(SaverPassword, KeyEndsTheSaverUnlessThePasswordIsWrong) {
  const TPasswordCase& C = GetParam();
  SetPasswordValue(C.Value);
  if (C.Library != nullptr) InstallLibrary(C.Library, "PASSWORD.CPL");
  TProcess* Saver = nullptr;
  const HWND W = StartSaver(Saver);
  ASSERT_NE(W, nullptr);
  PressKeys({'A'});
  if (C.Ends) {
    ExpectEnded(*Saver, "a key");
  } else {
    ExpectRunning(*Saver, "a wrong password");
  }
  const std::string Expected = C.Checked ? "VerifyScreenSavePwd " + Narrow(Decimal(W)) + "\n" : "";
  EXPECT_EQ(ReadFile(Marker()), Expected);
}

constexpr TPasswordValue AskPassword{REG_DWORD, 1};

INSTANTIATE_TEST_SUITE_P(
    Registry, SaverPassword,
    ::testing::Values(TPasswordCase{"WrongPasswordKeepsRunning", AskPassword, "wrong", true, false},
                      TPasswordCase{"RightPasswordEnds", AskPassword, "right", true, true},
                      TPasswordCase{"AnyNonZeroValueAsks", {REG_DWORD, 0xA0}, "wrong", true, false},
                      TPasswordCase{"ZeroValueAsksNothing", {REG_DWORD, 0}, "wrong", false, true},
                      TPasswordCase{"MissingValueAsksNothing", {REG_NONE, 0}, "wrong", false, true},
                      TPasswordCase{"TextValueAsksNothing", {REG_SZ, 1}, "wrong", false, true},
                      TPasswordCase{"MissingLibraryLetsThrough", AskPassword, nullptr, false, true},
                      TPasswordCase{"LibraryWithoutTheFunctionLetsThrough", AskPassword,
                                    "empty-cpl", false, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TChangeCase {
  const char* Name;
  const char* Library;  // the folder of the MPR.DLL to install
  bool Called;
};

void PrintTo(const TChangeCase& C, std::ostream* Out) { *Out << C.Name; }

class SaverChangePassword : public SaverWine, public ::testing::WithParamInterface<TChangeCase> {};

// The desktop's password change goes to MPR.DLL with "SCRSAVE", the parent
// window and two zeros; without the function it ends quietly. (Wine's own
// MPR.DLL has the function, so a stand-in without it takes its place.)
TEST_P(SaverChangePassword, CallsMprOrEndsQuietly) {
  const TChangeCase& C = GetParam();
  InstallLibrary(C.Library, "MPR.DLL");
  const HWND Parent = MakeHost(20, 30, 100, 100);
  TProcess& Change = Start(L"/a " + Decimal(Parent));
  EXPECT_EQ(WaitWithoutWindows(Change, 10s), std::optional<DWORD>(0));
  EXPECT_EQ(ReadFile(Marker()),
            C.Called ? "PwdChangePasswordA SCRSAVE " + Narrow(Decimal(Parent)) + " 0 0\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Libraries, SaverChangePassword,
                         ::testing::Values(TChangeCase{"WithTheFunction", "mpr", true},
                                           TChangeCase{"WithoutTheFunction", "empty-mpr", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- The settings dialog --------------------------------------------------

class DialogWine : public SaverWine {
 protected:
  HWND StartDialog() {
    Dialog = &Start(L"/c");
    const HWND W = WaitForWindow(*Dialog, DialogClass, DialogCaption);
    if (W != nullptr) {
      SetForegroundWindow(W);
      Nap(300ms);  // the first picture drawn
    }
    return W;
  }

  // The settings as the dialog shows them.
  static TSettings Shown(HWND W) {
    TSettings S;
    S.Radius = NumberIn(Control(W, idSizeEdit));
    S.NumBalls = NumberIn(Control(W, idNumBallsEdit));
    S.Restitution = static_cast<uint8_t>(GetScrollPos(Control(W, idRestScrollBar), SB_CTL));
    S.RenderMode = 255;
    for (int Id : {idFlatRadio, idGouraudRadio, idPhongRadio, idWireRadio}) {
      if (Ask(Control(W, Id), BM_GETCHECK) == BST_CHECKED) {
        S.RenderMode = static_cast<uint8_t>(Id - idFlatRadio);
      }
    }
    return S;
  }

  // The texts of the dialog's labels.
  static std::set<std::string> Labels(HWND W) {
    std::set<std::string> Texts;
    for (HWND Child : Children(W)) {
      if (_wcsicmp(ClassOf(Child).c_str(), L"Static") == 0) Texts.insert(Narrow(TextOf(Child)));
    }
    return Texts;
  }

  static TBitmap Picture(HWND W) { return Shot(WindowArea(Control(W, idImage))); }

  TProcess* Dialog = nullptr;
};

// The dialog's layout: its size, its controls, and the settings in them.
TEST_F(DialogWine, ShowsTheSettingsInItsControls) {
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  RECT Client{};
  GetClientRect(W, &Client);
  EXPECT_EQ(Width(Client), 231);
  EXPECT_EQ(Height(Client), 394);

  std::set<std::string> Groups;
  std::set<int> Buddies;
  for (HWND Child : Children(W)) {
    const std::wstring Class = ClassOf(Child);
    if (_wcsicmp(Class.c_str(), L"Button") == 0 && (Style(Child) & BS_TYPEMASK) == BS_GROUPBOX) {
      Groups.insert(Narrow(TextOf(Child)));
    } else if (Class == UPDOWN_CLASSW) {
      Buddies.insert(GetDlgCtrlID(reinterpret_cast<HWND>(Ask(Child, UDM_GETBUDDY))));
    }
  }
  EXPECT_EQ(Groups,
            (std::set<std::string>{"Ball Size", "Num Balls", "Ball Restitution", "Shading"}));
  EXPECT_TRUE(Labels(W).contains("%85"));
  EXPECT_EQ(Buddies, (std::set<int>{idSizeEdit, idNumBallsEdit})) << "an up-down for each edit";

  struct TExpected {
    int Id;
    const wchar_t* Class;
    LONG_PTR TypeMask, Type;
    const char* Text;  // null: not checked
  };
  const TExpected Controls[] = {
      {idSizeEdit, L"Edit", 0, 0, "100"},
      {idNumBallsEdit, L"Edit", 0, 0, "5"},
      {idRestScrollBar, L"ScrollBar", SBS_VERT, SBS_HORZ, nullptr},
      {idImage, L"Static", SS_TYPEMASK, SS_OWNERDRAW, nullptr},
      {idFlatRadio, L"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, "Flat"},
      {idGouraudRadio, L"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, "Gouraud"},
      {idPhongRadio, L"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, "Phong"},
      {idWireRadio, L"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON, "Wireframe"},
      {IDOK, L"Button", BS_TYPEMASK, BS_DEFPUSHBUTTON, "OK"},
      {IDCANCEL, L"Button", BS_TYPEMASK, BS_PUSHBUTTON, "Cancel"},
  };
  for (const TExpected& E : Controls) {
    SCOPED_TRACE("control " + std::to_string(E.Id));
    const HWND C = Control(W, E.Id);
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(_wcsicmp(ClassOf(C).c_str(), E.Class), 0) << Narrow(ClassOf(C));
    EXPECT_EQ(Style(C) & E.TypeMask, E.Type);
    if (E.Text != nullptr) {
      EXPECT_EQ(Narrow(TextOf(C)), E.Text);
    }
  }
  int Min = 0, Max = 0;
  ASSERT_TRUE(GetScrollRange(Control(W, idRestScrollBar), SB_CTL, &Min, &Max));
  EXPECT_EQ(Min, 10);
  EXPECT_EQ(Max, 100);
  EXPECT_EQ(Describe(Shown(W)), Describe(TSettings{})) << "the defaults, with no settings file";
  Ask(Control(W, IDCANCEL), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<DWORD>(0));
}

// The picture shows the ball, and each shading button draws it anew.
TEST_F(DialogWine, EveryShadingRedrawsTheBall) {
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  TBitmap Before = Picture(W);
  ASSERT_GT(Before.Width(), 20);
  const int Middle = Before.Width() / 2;
  // The ball fills the middle of the box; the corner is the dialog's colour.
  EXPECT_NE(Before.Row(Middle)[Middle], Before.Row(2)[2]);
  EXPECT_GT(Colours(Before), 20u) << "a shaded ball has many colours";

  for (int Id : {idFlatRadio, idWireRadio, idGouraudRadio, idPhongRadio}) {
    SCOPED_TRACE("button " + std::to_string(Id));
    Ask(Control(W, Id), BM_CLICK);
    Nap(300ms);
    EXPECT_EQ(Shown(W).RenderMode, Id - idFlatRadio);
    const TBitmap After = Picture(W);
    EXPECT_GT(Differing(After, Before), 100) << "the picture did not change";
    Before = After;
  }
  Ask(Control(W, IDCANCEL), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<DWORD>(0));
}

struct TEndingCase {
  const char* Name;
  bool Saves;
};

void PrintTo(const TEndingCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogEndings : public DialogWine, public ::testing::WithParamInterface<TEndingCase> {};

// OK (its button, or Return) saves what the dialog shows, in the application
// data, and closes; Cancel, Escape and the close box close and write nothing.
TEST_P(DialogEndings, OkSavesWhatTheDialogShowsAndTheRestWriteNothing) {
  const TEndingCase& C = GetParam();
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  Ask(Control(W, idNumBallsEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
  Ask(Control(W, idWireRadio), BM_CLICK);
  Nap(200ms);
  const TSettings Before = Shown(W);
  EXPECT_EQ(Describe(Before), Describe(TSettings{7, 100, 3, 85}));

  const std::string Ending = C.Name;
  if (Ending == "OkButton") Ask(Control(W, IDOK), BM_CLICK);
  if (Ending == "CancelButton") Ask(Control(W, IDCANCEL), BM_CLICK);
  if (Ending == "CloseBox") PostMessageW(W, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (Ending == "Return" || Ending == "Escape") {
    SetForegroundWindow(W);
    Nap(100ms);
    ASSERT_EQ(GetForegroundWindow(), W);
    PressKeys({static_cast<WORD>(Ending == "Return" ? VK_RETURN : VK_ESCAPE)});
  }
  EXPECT_EQ(Dialog->Wait(5s), std::optional<DWORD>(0)) << "the dialog did not close";
  if (C.Saves) {
    EXPECT_EQ(IniSection(AppDataSettings(), SettingsSection), SettingsKeys(Before));
  } else {
    EXPECT_FALSE(fs::exists(AppDataSettings())) << ReadFile(AppDataSettings());
  }
  EXPECT_FALSE(fs::exists(WindowsSettings()));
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
  int Id;               // the control clicked: in its upper quarter, in the middle across
  const wchar_t* Text;  // then set as the number of balls' text; null for none
  WORD Key;             // then pressed; 0 for none
  const char* Setting;  // the settings key saved
  const char* Saved;    // and its value
};

void PrintTo(const TClickCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogClicks : public DialogWine, public ::testing::WithParamInterface<TClickCase> {};

// Enter presses OK whatever has the focus, also right after a click on an
// up-down arrow or a radio button. The number fields read the settings
// file's forms, and their arrows step from the value read.
TEST_P(DialogClicks, TheFirstEnterPressesOk) {
  const TClickCase& C = GetParam();
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  const RECT Area = WindowArea(Control(W, C.Id));
  SetCursorPos((Area.left + Area.right) / 2, Area.top + Height(Area) / 4);
  MouseButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0);
  Nap(300ms);
  if (C.Text != nullptr) {
    Ask(Control(W, idNumBallsEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(C.Text));
  }
  if (C.Key != 0) PressKeys({C.Key});
  Nap(200ms);
  ASSERT_EQ(GetForegroundWindow(), W);
  PressKeys({VK_RETURN});
  EXPECT_EQ(Dialog->Wait(5s), std::optional<DWORD>(0)) << "the first Enter did not press OK";
  const auto Saved = IniSection(AppDataSettings(), SettingsSection);
  ASSERT_TRUE(Saved.has_value()) << "nothing saved";
  EXPECT_EQ(Saved->at(C.Setting), C.Saved);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DialogClicks,
    ::testing::Values(
        TClickCase{"NumBallsUp", idNumBallsUpDown, nullptr, 0, "NumBalls", "6"},
        TClickCase{"Flat", idFlatRadio, nullptr, 0, "RenderMode", "0"},
        TClickCase{"HexadecimalStepsUp", idNumBallsEdit, L"$7", VK_UP, "NumBalls", "8"},
        TClickCase{"SignedStepsDown", idNumBallsEdit, L"+7", VK_DOWN, "NumBalls", "6"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TSourceCase {
  const char* Name;
  std::optional<TSettings> InWindows, InAppData;
  TSettings Shown;
};

void PrintTo(const TSourceCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogSources : public DialogWine, public ::testing::WithParamInterface<TSourceCase> {};

// The settings come from the application data's file, or while there is none
// from the Windows directory's (where older versions kept them); OK writes
// them to the application data only.
TEST_P(DialogSources, ShowsTheSettingsInForceAndSavesThemInTheApplicationData) {
  const TSourceCase& C = GetParam();
  if (C.InWindows) WriteSettingsFile(WindowsSettings(), *C.InWindows);
  if (C.InAppData) WriteSettingsFile(AppDataSettings(), *C.InAppData);
  const std::string WindowsBefore = ReadFile(WindowsSettings());
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(Describe(Shown(W)), Describe(C.Shown));
  std::string Label = "%";
  Label += std::to_string(C.Shown.Restitution);
  EXPECT_TRUE(Labels(W).contains(Label)) << Label;
  Ask(Control(W, IDOK), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<DWORD>(0));
  EXPECT_EQ(IniSection(AppDataSettings(), SettingsSection), SettingsKeys(C.Shown));
  EXPECT_EQ(ReadFile(WindowsSettings()), WindowsBefore) << "the Windows directory's file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DialogSources,
    ::testing::Values(TSourceCase{"NoFile", std::nullopt, std::nullopt, TSettings{}},
                      TSourceCase{"WindowsDirectory", TSettings{9, 60, 0, 50}, std::nullopt,
                                  TSettings{9, 60, 0, 50}},
                      TSourceCase{"ApplicationData", std::nullopt, TSettings{3, 150, 1, 40},
                                  TSettings{3, 150, 1, 40}},
                      TSourceCase{"ApplicationDataFirst", TSettings{9, 60, 0, 50},
                                  TSettings{3, 150, 1, 40}, TSettings{3, 150, 1, 40}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Kestrino
