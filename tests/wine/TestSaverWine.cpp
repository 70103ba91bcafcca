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
//
// The behaviours that the X11 saver shares are in
// tests/behaviour/SaverBehaviour.cpp, driven through TWineDriver; this file
// holds the driver and what only the Windows saver does: the window's styles
// and the pointer, the dialog's Win32 controls, and where the settings file
// is read from and written to.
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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FakeDialog.h"
#include "FakePlatform.h"
#include "behaviour/SaverDriver.h"
#include "platform/win32/SettingsDialog.h"
#include "shell/DialogLayout.h"
#include "shell/Monitors.h"
#include "wine/ProcessMemory.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A process started by a test; ended (TerminateProcess) when the test lets go
// of it, so that no saver outlives its test.
class TProcess : public TProgram {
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
  ~TProcess() override {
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
  std::optional<int> Wait(TClock::duration Timeout) override {
    if (!Started()) return 255;
    if (!WaitPumping(Info.hProcess, Timeout)) return std::nullopt;
    DWORD Code = 0;
    GetExitCodeProcess(Info.hProcess, &Code);
    return static_cast<int>(Code);
  }
  void Kill() override {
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
        wchar_t Title[256] = L"";
        GetWindowTextW(W, Title, 256);
        if (IsWindowVisible(W) && (Q.ProcessId == 0 || Owner == Q.ProcessId) &&
            (Q.Class.empty() || ClassOf(W) == Q.Class) &&
            (Q.Caption.empty() || Q.Caption == Title)) {
          Q.Found.push_back(W);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Query));
  return Query.Found;
}

// The visible windows of the process, of any class.
std::vector<HWND> WindowsOfProcess(const TProcess& P) { return VisibleWindows(L"", L"", P.Id()); }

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
TBitmap ShotOf(const RECT& Area) {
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
void MovePointer(int Dx, int Dy) {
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
  // On a loaded machine the cursor can reach its new place a little after
  // SendInput returns; the next move must start from there.
  POINT After{};
  Eventually(
      [&] {
        GetCursorPos(&After);
        return After.x == P.x + Dx && After.y == P.y + Dy;
      },
      2s, [] { Nap(10ms); });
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

void WriteSettingsFile(const fs::path& Path, const TSettings& S) {
  std::ofstream Out(Path, std::ios::binary);
  Out << "[" << SettingsSection << "]\r\n";
  for (const auto& [Key, Value] : SettingsKeys(S)) Out << Key << "=" << Value << "\r\n";
}

constexpr const wchar_t* DesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* PasswordValueName = L"ScreenSaveUsePassword";
// The pixel density of Wine's screen, which Wine takes from here when a
// program starts (and from its machine-wide Fonts key, 96, without it).
constexpr const wchar_t* LogPixelsValueName = L"LogPixels";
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

std::wstring Widen(const std::string& Text) { return std::wstring(Text.begin(), Text.end()); }

HWND Handle(TWindowId W) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(W)); }
TWindowId IdOf(HWND W) { return reinterpret_cast<uintptr_t>(W); }

// Kestrino.scr under Wine, driven with Win32 input and messages.
class TWineDriver : public TSaverDriver {
 public:
  void Open() override {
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

  void Close() override {
    Processes.clear();
    for (HWND W : Hosts) DestroyWindow(W);
    Hosts.clear();
    PumpMessages();
    RemoveLeftovers();
    if (fs::exists(Dir / "mpr.dll")) {
      EXPECT_TRUE(CopyOver(Dir / "mpr.dll", SystemDir / "mpr.dll")) << "Wine's MPR.DLL is lost";
      fs::remove(Dir / "mpr.dll");
    }
  }

  TPatience Patience() const override { return {2s, 5s, 5s}; }
  void Pause(TClock::duration Duration) override { Nap(Duration); }

  // What one test may leave that would change the next.
  void RemoveLeftovers() {
    std::error_code Ignored;
    for (const fs::path& P :
         {Marker(), AppDataSettings(), WindowsSettings(), SystemDir / "PASSWORD.CPL"}) {
      // A test may leave a file read-only, which no one could remove.
      SetFileAttributesW(P.c_str(), FILE_ATTRIBUTE_NORMAL);
      fs::remove(P, Ignored);
    }
    SetDesktopValue(REG_NONE, 0);
    SetDesktopValue(REG_NONE, 0, LogPixelsValueName);
    RegDeleteTreeW(HKEY_CURRENT_USER, SaverLibraryChoice);
  }

  fs::path Marker() const { return Dir / "marker.txt"; }
  fs::path AppDataSettings() const { return AppDataDir / SettingsFileName; }
  fs::path WindowsSettings() const { return WindowsDir / SettingsFileName; }

  // A value of Control Panel\Desktop (ScreenSaveUsePassword unless Name
  // says otherwise) as a value of Type (REG_NONE: none at all).
  void SetDesktopValue(DWORD Type, DWORD Number, const wchar_t* Name = PasswordValueName) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, DesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &Key, nullptr),
              ERROR_SUCCESS);
    if (Type == REG_DWORD) {
      RegSetValueExW(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Number),
                     sizeof Number);
    } else if (Type == REG_SZ) {
      const std::wstring Text = std::to_wstring(Number);
      RegSetValueExW(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.c_str()),
                     static_cast<DWORD>((Text.size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteValueW(Key, Name);
    }
    RegCloseKey(Key);
  }
  void SetPasswordValue(const TPasswordValue& Value) override {
    const DWORD Types[] = {REG_NONE, REG_DWORD, REG_SZ};
    SetDesktopValue(Types[Value.Kind], Value.Number);
  }

  // Puts the stand-in Folder/Name into the system directory.
  void InstallLibrary(const std::string& Folder, const std::string& Name) override {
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
  std::string Calls() override { return ReadText(Marker()); }

  // Starts Kestrino.scr with Args.
  TProcess& StartProcess(const std::wstring& Args) {
    Processes.push_back(std::make_unique<TProcess>(L"\"" + SaverPath.wstring() + L"\" " + Args));
    EXPECT_TRUE(Processes.back()->Started()) << "cannot start " << SaverPath;
    return *Processes.back();
  }
  TProgram& Start(const std::vector<std::string>& Args) override {
    std::wstring Line;
    for (const std::string& A : Args) Line += (Line.empty() ? L"" : L" ") + Widen(A);
    return StartProcess(Line);
  }

  // A window of the test's own, as the desktop's preview host.
  TWindowId MakeHost(int X, int Y, int Width, int Height, bool Visible) override {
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
    return IdOf(W);
  }
  void ShowHost(TWindowId Host) override { ShowWindow(Handle(Host), SW_SHOWNA); }
  // Once its message loop waits with nothing to do, the preview has looked
  // at its host, found it hidden, and waits for it.
  bool Watching(TProgram& Program, TWindowId) override {
    const TProcess& P = static_cast<TProcess&>(Program);
    HANDLE Process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, P.Id());
    if (Process == nullptr) return false;
    const DWORD Result = WaitForInputIdle(Process, 10000);
    CloseHandle(Process);
    return Result == 0;
  }
  void HideHost(TWindowId Host) override { ShowWindow(Handle(Host), SW_HIDE); }
  void DestroyHost(TWindowId Host) override {
    DestroyWindow(Handle(Host));
    std::erase(Hosts, Handle(Host));
  }

  TBitmap Shot(TWindowId W, int Width, int Height) override {
    const RECT Corner = W != 0 ? WindowArea(Handle(W)) : RECT{};
    return ShotOf(RECT{Corner.left, Corner.top, Corner.left + Width, Corner.top + Height});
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
  HWND StartSaverShowing(TProcess*& Saver, const TSettings& Settings) {
    Saver = &StartProcess(L"/s");
    HWND W = WaitForWindow(*Saver, SaverClass, SaverCaption);
    if (W == nullptr) return nullptr;
    const RECT Screen = ScreenRect();
    if (!WaitForRoom(*this, 0, ScreenRoom(Settings), Width(Screen), Height(Screen), 0.4)) {
      return nullptr;
    }
    SetForegroundWindow(W);
    EXPECT_TRUE(Eventually([&] { return GetForegroundWindow() == W; }, 5s, [] { Nap(20ms); }))
        << "the saver is not in front: keys would miss it";
    LastSaver = W;
    return W;
  }
  TWindowId StartSaver(TProgram*& Saver) override {
    TProcess* Process = nullptr;
    const HWND W = StartSaverShowing(Process, TSettings{});
    Saver = Process;
    return IdOf(W);
  }

  HWND StartDialogProcess(TProcess*& Dialog) {
    Dialog = &StartProcess(L"/c");
    const HWND W = WaitForWindow(*Dialog, DialogClass, DialogCaption);
    if (W != nullptr) {
      SetForegroundWindow(W);
      const bool Drawn = Eventually(
          [&] {
            const TBitmap Box = ShotOf(WindowArea(Control(W, idImage)));
            const int Middle = Box.Width() / 2;
            return Box.Width() > 20 && Box.Row(Middle)[Middle] != Box.Row(2)[2];
          },
          10s, [] { Nap(50ms); });
      EXPECT_TRUE(Drawn) << "the dialog shows no ball";
      EXPECT_TRUE(Eventually([&] { return GetForegroundWindow() == W; }, 5s, [] { Nap(20ms); }))
          << "the dialog is not in front";
    }
    return W;
  }
  TWindowId StartDialog(TProgram*& Dialog) override {
    TProcess* Process = nullptr;
    const HWND W = StartDialogProcess(Process);
    Dialog = Process;
    return IdOf(W);
  }

  size_t SaverWindows() override { return VisibleWindows(SaverClass, SaverCaption).size(); }
  size_t Dialogs() override { return VisibleWindows(DialogClass, DialogCaption).size(); }
  size_t WindowsOf(TProgram& Program) override {
    return WindowsOfProcess(static_cast<TProcess&>(Program)).size();
  }

  bool CloseMessageBox(TProgram& Program) override {
    TProcess& P = static_cast<TProcess&>(Program);
    const TClock::time_point End = TClock::now() + 10s;
    std::vector<HWND> Boxes;
    while ((Boxes = VisibleWindows(L"#32770", L"", P.Id())).empty() && TClock::now() < End &&
           P.Running()) {
      Nap(50ms);
    }
    if (Boxes.size() != 1) return false;
    PostMessageW(Boxes[0], WM_COMMAND, IDOK, 0);
    return true;
  }

  // Wine keeps no program's stderr for the test.
  std::optional<std::string> Errors() override { return std::nullopt; }
  // The library runs in the saver's process: only an exception is survived.
  bool OutlivesCrashingLibraries() const override { return false; }
  std::string NoWindowNumber() const override { return "123456789"; }

  void Key(TKey K) override {
    static const std::map<TKey, std::vector<WORD>> Keys = {
        {TKey::A, {'A'}},          {TKey::Return, {VK_RETURN}},     {TKey::Escape, {VK_ESCAPE}},
        {TKey::Shift, {VK_SHIFT}}, {TKey::ShiftX, {VK_SHIFT, 'X'}}, {TKey::Left, {VK_LEFT}},
        {TKey::F5, {VK_F5}}};
    PressKeys(Keys.at(K));
  }
  void MovePointerBy(int Dx, int Dy) override {
    MovePointer(Dx, Dy);
    Posted.reset();
  }
  // Windows merges the moves that wait in a queue, and under Wine the X
  // server's echo of a move can come as a second one: a move posted to the
  // saver's window is one event, and the pointer stays where it is.
  void MovePointerOnce(int Dx, int Dy) override {
    POINT P{};
    if (Posted) {
      P = *Posted;
    } else {
      GetCursorPos(&P);
    }
    P.x += Dx;
    P.y += Dy;
    Posted = P;
    ScreenToClient(LastSaver, &P);
    EXPECT_TRUE(PostMessageW(LastSaver, WM_MOUSEMOVE, 0,
                             MAKELPARAM(static_cast<WORD>(P.x), static_cast<WORD>(P.y))));
  }

  bool InputHandled() override {
    static const bool Registered = [] {
      WNDCLASSW C{};
      C.lpfnWndProc = DefWindowProcW;
      C.hInstance = GetModuleHandleW(nullptr);
      C.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      C.lpszClassName = L"KestrinoTestCover";
      return RegisterClassW(&C) != 0;
    }();
    EXPECT_TRUE(Registered);
    const RECT Screen = ScreenRect();
    HWND Cover = nullptr;
    return CoverAndWaitForRepaint(
        *this, Width(Screen), Height(Screen), true,
        [&](const TStrip& S) {
          // Above the topmost saver, and never active: the saver stays the
          // foreground window.
          Cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                                  L"KestrinoTestCover", L"", WS_POPUP, 0, S.Top, Width(Screen),
                                  S.Rows, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
          EXPECT_NE(Cover, nullptr);
          ShowWindow(Cover, SW_SHOWNOACTIVATE);
          UpdateWindow(Cover);
        },
        [&] {
          DestroyWindow(Cover);
          PumpMessages();
        });
  }
  void Click(TButton B) override {
    struct TFlags {
      DWORD Down, Up, Data;
    };
    static const std::map<TButton, TFlags> Flags = {
        {TButton::Left, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0}},
        {TButton::Middle, {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 0}},
        {TButton::Right, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0}},
        {TButton::Back, {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1}},
        {TButton::WheelDown, {MOUSEEVENTF_WHEEL, 0, static_cast<DWORD>(-WHEEL_DELTA)}},
        {TButton::WheelLeft, {MOUSEEVENTF_HWHEEL, 0, static_cast<DWORD>(-WHEEL_DELTA)}},
        {TButton::WheelRight, {MOUSEEVENTF_HWHEEL, 0, WHEEL_DELTA}}};
    const TFlags& F = Flags.at(B);
    MouseButton(F.Down, F.Up, F.Data);
  }

  // A click in the control's upper quarter, in the middle across (on an
  // up-down control, its up arrow).
  void ClickControl(TWindowId Dialog, TControl C) override {
    static const std::map<TControl, int> Ids = {{TControl::NumBallsEdit, idNumBallsEdit},
                                                {TControl::NumBallsUp, idNumBallsUpDown},
                                                {TControl::Flat, idFlatRadio},
                                                {TControl::Gouraud, idGouraudRadio},
                                                {TControl::Phong, idPhongRadio},
                                                {TControl::Wireframe, idWireRadio},
                                                {TControl::Ok, IDOK},
                                                {TControl::Cancel, IDCANCEL}};
    const HWND W = Handle(Dialog), Target = Control(W, Ids.at(C));
    const RECT Area = WindowArea(Target);
    const HWND Edit = Control(W, idNumBallsEdit);
    const int32_t Balls = NumberIn(Edit);
    SetCursorPos((Area.left + Area.right) / 2, Area.top + Height(Area) / 4);
    MouseButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0);
    // The click is handled once it shows: what follows must come after it.
    // OK and Cancel close the dialog, which the caller waits for.
    const auto Handled = [&] {
      switch (C) {
        case TControl::NumBallsEdit: {
          GUITHREADINFO Info{};
          Info.cbSize = sizeof Info;
          return GetGUIThreadInfo(GetWindowThreadProcessId(W, nullptr), &Info) &&
                 Info.hwndFocus == Edit;
        }
        case TControl::NumBallsUp:
          return NumberIn(Edit) != Balls;
        case TControl::Ok:
        case TControl::Cancel:
          return true;
        default:
          return Ask(Target, BM_GETCHECK) == BST_CHECKED;
      }
    };
    EXPECT_TRUE(Eventually(Handled, 5s, [] { Nap(20ms); })) << "the click was not handled";
  }
  void TypeNumBalls(TWindowId Dialog, const std::string& Text) override {
    const std::wstring Wide = Widen(Text);
    Ask(Control(Handle(Dialog), idNumBallsEdit), WM_SETTEXT, 0,
        reinterpret_cast<LPARAM>(Wide.c_str()));
  }
  void CloseBox(TWindowId Dialog) override {
    PostMessageW(Handle(Dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  TBitmap DialogPicture(TWindowId Dialog) override {
    return ShotOf(WindowArea(Control(Handle(Dialog), idImage)));
  }

  // The settings as the dialog shows them.
  static TSettings ShownIn(HWND W) {
    TSettings S;
    S.Radius = NumberIn(Control(W, idSizeEdit));
    S.NumBalls = NumberIn(Control(W, idNumBallsEdit));
    S.Restitution = static_cast<uint8_t>(GetScrollPos(Control(W, idRestScrollBar), SB_CTL));
    S.Monitors = static_cast<uint8_t>(Ask(Control(W, idMonitorsCombo), CB_GETCURSEL));
    S.RenderMode = 255;
    for (int Id : {idFlatRadio, idGouraudRadio, idPhongRadio, idWireRadio}) {
      if (Ask(Control(W, Id), BM_GETCHECK) == BST_CHECKED) {
        S.RenderMode = static_cast<uint8_t>(Id - idFlatRadio);
      }
    }
    return S;
  }
  std::optional<TSettings> Shown(TWindowId Dialog) override { return ShownIn(Handle(Dialog)); }

  void RemoveSettings() override {
    std::error_code Ignored;
    fs::remove(AppDataSettings(), Ignored);
    fs::remove(WindowsSettings(), Ignored);
  }
  // The dialog saves in the application data only.
  std::optional<TIniKeys> SavedSettings() override {
    EXPECT_FALSE(fs::exists(WindowsSettings())) << "settings written to the Windows directory";
    if (!fs::exists(AppDataSettings())) return std::nullopt;
    return IniSection(AppDataSettings(), SettingsSection).value_or(TIniKeys());
  }

  fs::path SystemDir, WindowsDir, AppDataDir, Dir;
  HWND LastSaver = nullptr;     // the window of the saver started last
  std::optional<POINT> Posted;  // where the moves posted to it have taken the pointer
  std::vector<std::unique_ptr<TProcess>> Processes;
  std::vector<HWND> Hosts;
};

class SaverWine : public ::testing::Test, public TWineDriver {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }
};

}  // namespace

std::unique_ptr<TSaverDriver> MakeSaverDriver() { return std::make_unique<TWineDriver>(); }

namespace {

// ---- The full-screen saver ------------------------------------------------

// Alt+F4, or a task list's End task, asks the saver's window to close: input
// like a key, which a password asked for must answer. A wrong one keeps the
// saver; the right one ends it.
TEST_F(SaverWine, AClosingRequestAsksForThePassword) {
  SetPasswordValue({TPasswordValue::Dword, 1});
  InstallLibrary("wrong", "PASSWORD.CPL");
  TProgram* Saver = nullptr;
  const TWindowId W = StartSaver(Saver);
  ASSERT_NE(W, 0u);
  const HWND Window = reinterpret_cast<HWND>(static_cast<uintptr_t>(W));
  const std::string Check = "VerifyScreenSavePwd " + std::to_string(W) + "\n";
  // Alt+F4's way: the system command, which the window's default handling
  // turns into WM_CLOSE.
  ASSERT_TRUE(PostMessageW(Window, WM_SYSCOMMAND, SC_CLOSE, 0));
  const auto Checked = [&](const std::string& Calls) {
    const TClock::time_point End = TClock::now() + 10s;
    while (this->Calls() != Calls && TClock::now() < End) Pause(50ms);
    return this->Calls() == Calls;
  };
  EXPECT_TRUE(Checked(Check)) << this->Calls();
  EXPECT_TRUE(InputHandled()) << "the saver did not paint again after a wrong password";
  EXPECT_TRUE(Saver->Running()) << "a wrong password ended the saver";
  InstallLibrary("right", "PASSWORD.CPL");
  ASSERT_TRUE(PostMessageW(Window, WM_CLOSE, 0, 0));
  EXPECT_TRUE(Checked(Check + Check)) << this->Calls();
  EXPECT_EQ(Saver->Wait(Patience().WindowGoes + Patience().ProcessEnds), std::optional<int>(0));
}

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
  const HWND W = StartSaverShowing(Saver, C.Shown);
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
  const int ScreenWidth = Width(Screen), ScreenHeight = Height(Screen);
  const std::optional<TBitmap> First =
      PictureWithBalls(*this, 0, ScreenWidth, ScreenHeight, Room, Balls);
  ASSERT_TRUE(First) << "no ball in sight";
  const std::optional<TBitmap> Second =
      PictureWithBalls(*this, 0, ScreenWidth, ScreenHeight, Room, Balls, &*First, 200);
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

// ---- The settings dialog --------------------------------------------------

class DialogWine : public SaverWine {
 protected:
  HWND StartDialog() { return StartDialogProcess(Dialog); }

  static TSettings Shown(HWND W) { return ShownIn(W); }

  // The texts of the dialog's labels.
  static std::set<std::string> Labels(HWND W) {
    std::set<std::string> Texts;
    for (HWND Child : Children(W)) {
      if (_wcsicmp(ClassOf(Child).c_str(), L"Static") == 0) Texts.insert(Narrow(TextOf(Child)));
    }
    return Texts;
  }

  TProcess* Dialog = nullptr;
};

// The dialog's layout: its size, its controls, and the settings in them.
TEST_F(DialogWine, ShowsTheSettingsInItsControls) {
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  RECT Client{};
  GetClientRect(W, &Client);
  EXPECT_EQ(Width(Client), DialogClientWidth);
  EXPECT_EQ(Height(Client), DialogClientHeight);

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
  EXPECT_EQ(Groups, (std::set<std::string>{"Ball Size", "Num Balls", "Ball Restitution", "Shading",
                                           "Monitors"}));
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
      {idMonitorsCombo, L"ComboBox", CBS_DROPDOWNLIST, CBS_DROPDOWNLIST, nullptr},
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
  // The Monitors choice's items, in the order of the setting's values.
  const HWND Combo = Control(W, idMonitorsCombo);
  std::vector<std::string> Items;
  for (LRESULT I = 0; I < Ask(Combo, CB_GETCOUNT); ++I) {
    wchar_t Text[128] = L"";
    if (Ask(Combo, CB_GETLBTEXTLEN, I) < 128)
      Ask(Combo, CB_GETLBTEXT, I, reinterpret_cast<LPARAM>(Text));
    Items.push_back(Narrow(Text));
  }
  EXPECT_EQ(Items,
            (std::vector<std::string>{"A room on each monitor", "One room across all monitors",
                                      "The primary monitor only"}));
  EXPECT_EQ(Describe(Shown(W)), Describe(TSettings{})) << "the defaults, with no settings file";
  Ask(Control(W, IDCANCEL), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0));
}

struct TArrowCase {
  const char* Name;
  const char* Typed;  // the number of balls' text
  WORD Key;           // then pressed
  const char* Saved;  // the number of balls saved
};

void PrintTo(const TArrowCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogArrowKeys : public DialogWine, public ::testing::WithParamInterface<TArrowCase> {};

// The number fields' arrow keys step from the value read, in any of the
// settings file's forms; the first Enter then presses OK.
TEST_P(DialogArrowKeys, StepFromTheValueRead) {
  const TArrowCase& C = GetParam();
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  ClickControl(IdOf(W), TControl::NumBallsEdit);
  TypeNumBalls(IdOf(W), C.Typed);
  const HWND Edit = Control(W, idNumBallsEdit);
  const std::wstring Typed = TextOf(Edit);
  PressKeys({C.Key});
  ASSERT_TRUE(Eventually([&] { return TextOf(Edit) != Typed; }, 5s, [] { Nap(20ms); }))
      << "the arrow key did not step the number";
  ASSERT_EQ(GetForegroundWindow(), W);
  PressKeys({VK_RETURN});
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0)) << "the first Enter did not press OK";
  const std::optional<TIniKeys> Saved = SavedSettings();
  ASSERT_TRUE(Saved.has_value()) << "nothing saved";
  EXPECT_EQ(Saved->at("NumBalls"), C.Saved);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogArrowKeys,
                         ::testing::Values(TArrowCase{"HexadecimalStepsUp", "$7", VK_UP, "8"},
                                           TArrowCase{"SignedStepsDown", "+7", VK_DOWN, "6"}),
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
  const std::string WindowsBefore = ReadText(WindowsSettings());
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(Describe(Shown(W)), Describe(C.Shown));
  std::string Label = "%";
  Label += std::to_string(C.Shown.Restitution);
  EXPECT_TRUE(Labels(W).contains(Label)) << Label;
  Ask(Control(W, IDOK), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0));
  EXPECT_EQ(IniSection(AppDataSettings(), SettingsSection), SettingsKeys(C.Shown));
  EXPECT_EQ(ReadText(WindowsSettings()), WindowsBefore) << "the Windows directory's file changed";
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

// A save that fails says why in its message box, after the file's name; the
// file stays as it was and the dialog open.
TEST_F(DialogWine, AFailedSaveSaysWhyInItsMessageBox) {
  const std::string Old = "[Notes]\r\nMine=1\r\n";
  std::ofstream(AppDataSettings(), std::ios::binary) << Old;
  ASSERT_TRUE(SetFileAttributesW(AppDataSettings().c_str(), FILE_ATTRIBUTE_READONLY));
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  // Posted: a sent OK would return only once the box is closed.
  PostMessageW(W, WM_COMMAND, IDOK, 0);
  std::vector<HWND> Boxes;
  ASSERT_TRUE(
      Eventually([&] { return !(Boxes = VisibleWindows(L"#32770", L"", Dialog->Id())).empty(); },
                 10s, [] { Nap(50ms); }))
      << "no message box";
  ASSERT_EQ(Boxes.size(), 1u);
  std::string Message;
  for (HWND Child : Children(Boxes[0])) {
    const std::string Text = Narrow(TextOf(Child));
    if (Text.starts_with("Unable to write to ")) Message = Text;
  }
  const std::string Name = "KestrinoSS.INI: ";
  const size_t At = Message.find(Name);
  ASSERT_NE(At, std::string::npos) << "the box says \"" << Message << "\"";
  EXPECT_GT(Message.size(), At + Name.size()) << "no reason after the file's name: " << Message;
  PostMessageW(Boxes[0], WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(Eventually([&] { return VisibleWindows(L"#32770", L"", Dialog->Id()).empty(); }, 10s,
                         [] { Nap(50ms); }));
  EXPECT_TRUE(Dialog->Running()) << "the dialog closed although nothing was saved";
  SetFileAttributesW(AppDataSettings().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::ifstream In(AppDataSettings(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), Old);
  std::printf("The box said: %s\n", Message.c_str());
  Ask(Control(W, IDCANCEL), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0));
}

// The ID of the control that has the keyboard in W's thread; 0 for none.
int FocusedId(HWND W) {
  GUITHREADINFO Info{};
  Info.cbSize = sizeof Info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(W, nullptr), &Info)) return 0;
  return Info.hwndFocus != nullptr ? GetDlgCtrlID(Info.hwndFocus) : 0;
}

// Tab takes the keyboard through the controls in the tab order, the
// Monitors choice after the shading buttons and the number of balls and
// before OK; there an arrow key chooses the next item, which Enter (OK)
// saves.
TEST_F(DialogWine, TabReachesTheMonitorsChoiceBeforeOkWhoseItemOkSaves) {
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  ASSERT_EQ(GetForegroundWindow(), W);
  // Into the shading group, Tab goes to its checked button (Phong, the
  // default).
  const std::vector<int> Order = {idSizeEdit,   idPhongRadio,   idNumBallsEdit,  idMonitorsCombo,
                                  IDOK,         IDCANCEL,       idRestScrollBar, idSizeEdit,
                                  idPhongRadio, idNumBallsEdit, idMonitorsCombo};
  std::vector<int> Reached = {FocusedId(W)};
  while (Reached.size() < Order.size()) {
    PressKeys({VK_TAB});
    const int Before = Reached.back();
    int Now = Before;
    Eventually([&] { return (Now = FocusedId(W)) != Before; }, 2s, [] { Nap(20ms); });
    Reached.push_back(Now);
  }
  ASSERT_EQ(Reached, Order);
  PressKeys({VK_DOWN});
  EXPECT_TRUE(Eventually([&] { return Ask(Control(W, idMonitorsCombo), CB_GETCURSEL) == mmSpan; },
                         2s, [] { Nap(20ms); }));
  PressKeys({VK_RETURN});
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0)) << "Enter did not press OK";
  const std::optional<TIniKeys> Saved = SavedSettings();
  ASSERT_TRUE(Saved.has_value()) << "nothing saved";
  EXPECT_EQ(Saved->at("Monitors"), "1");
}

// ---- The dialog at a pixel density -----------------------------------------

// A rectangle's edges, as failures print them: left, top, right, bottom.
std::vector<int32_t> Edges(const TRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }
std::vector<int32_t> Edges(const RECT& R) { return {R.left, R.top, R.right, R.bottom}; }

// Where the dialog's controls are, in its client area's pixels: each child
// window the layout places, found by its ID or, for a group box, by its
// caption; a number field together with its arrows.
std::map<TDialogControl, TRect> PlacedControls(HWND W) {
  const auto Place = [&](HWND Child) {
    RECT R = WindowArea(Child);
    MapWindowPoints(nullptr, W, reinterpret_cast<POINT*>(&R), 2);
    return TRect{R.left, R.top, R.right, R.bottom};
  };
  const std::pair<TDialogControl, int> Ids[] = {{dcSizeField, idSizeEdit},
                                                {dcNumBallsField, idNumBallsEdit},
                                                {dcFlatRadio, idFlatRadio},
                                                {dcGouraudRadio, idGouraudRadio},
                                                {dcPhongRadio, idPhongRadio},
                                                {dcWireRadio, idWireRadio},
                                                {dcPicture, idImage},
                                                {dcMonitorsChoice, idMonitorsCombo},
                                                {dcOk, IDOK},
                                                {dcCancel, IDCANCEL},
                                                {dcRestitutionScroll, idRestScrollBar},
                                                {dcRestitutionLabel, idRestLabel}};
  std::map<TDialogControl, TRect> Placed;
  for (const auto& [C, Id] : Ids) {
    if (const HWND Child = Control(W, Id)) Placed[C] = Place(Child);
  }
  for (const auto& [C, Id] :
       {std::pair{dcSizeField, idSizeUpDown}, {dcNumBallsField, idNumBallsUpDown}}) {
    const HWND Arrows = Control(W, Id);
    if (Arrows == nullptr || !Placed.contains(C)) continue;
    const TRect A = Place(Arrows);
    TRect& Field = Placed[C];
    Field = {std::min(Field.Left, A.Left), std::min(Field.Top, A.Top),
             std::max(Field.Right, A.Right), std::max(Field.Bottom, A.Bottom)};
  }
  for (const HWND Child : Children(W)) {
    if (_wcsicmp(ClassOf(Child).c_str(), L"Button") != 0 ||
        (Style(Child) & BS_TYPEMASK) != BS_GROUPBOX) {
      continue;
    }
    const std::string Caption = Narrow(TextOf(Child));
    for (int C = 0; C < dcControlCount; ++C) {
      if (DialogLayout[C].Caption == Caption) Placed[TDialogControl(C)] = Place(Child);
    }
  }
  return Placed;
}

// The ball as the dialog's logic draws it in Mode on a picture box of Side
// pixels, on the dialog's colour.
TBitmap ExpectedPreview(int32_t Side, uint8_t Mode) {
  TFakeSettingsFile File;
  File.Values["RenderMode"] = std::to_string(Mode);
  TFakeControls Controls;
  Controls.Side = Side;
  Controls.Face = GetSysColor(COLOR_BTNFACE);
  TSettingsForm Form(File, Controls);
  Form.FormCreate();
  return Controls.Pictures.back();
}

// The dialog as the layout has it at Dpi: its client area, every control's
// place, the font's height, and the ball drawn in Mode at the picture box's
// side.
void ExpectLaidOutAt(HWND W, int32_t Dpi, uint8_t Mode = TSettings{}.RenderMode) {
  RECT Client{};
  GetClientRect(W, &Client);
  EXPECT_EQ(Width(Client), ScaleToDpi(DialogClientWidth, Dpi));
  EXPECT_EQ(Height(Client), ScaleToDpi(DialogClientHeight, Dpi));
  const std::map<TDialogControl, TRect> Placed = PlacedControls(W);
  for (int C = 0; C < dcControlCount; ++C) {
    SCOPED_TRACE("control " + std::to_string(C) + " " + std::string(DialogLayout[C].Caption));
    const auto It = Placed.find(TDialogControl(C));
    ASSERT_NE(It, Placed.end());
    EXPECT_EQ(Edges(It->second), Edges(ControlRect(TDialogControl(C), Dpi)));
  }
  // The font is the dialog process's own, out of the test's reach; the
  // Monitors list's items are as high as it is.
  const HDC Screen = GetDC(nullptr);
  const std::wstring FontName = Widen(std::string(DialogFontName));
  const HFONT Font =
      CreateFontW(-ScaleToDpi(DialogFontHeight, Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, FontName.c_str());
  const HGDIOBJ Old = SelectObject(Screen, Font);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Screen, &Metrics);
  SelectObject(Screen, Old);
  DeleteObject(Font);
  ReleaseDC(nullptr, Screen);
  EXPECT_EQ(Ask(Control(W, idMonitorsCombo), CB_GETITEMHEIGHT, 0), Metrics.tmHeight)
      << "the font is not " << ScaleToDpi(DialogFontHeight, Dpi) << " pixels high";
  const TBitmap Expected = ExpectedPreview(ScaleToDpi(PreviewSide, Dpi), Mode);
  TBitmap Shown;
  const bool Same = Eventually(
      [&] {
        Shown = ShotOf(WindowArea(Control(W, idImage)));
        return Shown.Width() == Expected.Width() && Shown.Height() == Expected.Height() &&
               Differing(Shown, Expected) == 0;
      },
      5s, [] { Nap(100ms); });
  EXPECT_TRUE(Same) << "the picture box is " << Shown.Width() << " x " << Shown.Height() << ", "
                    << (Shown.Width() == Expected.Width() ? Differing(Shown, Expected) : -1)
                    << " pixels unlike the ball at its side";
}

struct TDensityCase {
  const char* Name;
  DWORD LogPixels;  // in Wine's registry; 0: no value, which Wine takes for 96
  int32_t Dpi;
};

void PrintTo(const TDensityCase& C, std::ostream* Out) { *Out << C.Name; }

class DialogDensity : public DialogWine, public ::testing::WithParamInterface<TDensityCase> {};

// The dialog lays itself out at the density Wine gives the screen.
TEST_P(DialogDensity, PlacesEveryControlAtTheScaledLayout) {
  const TDensityCase& C = GetParam();
  if (C.LogPixels != 0) SetDesktopValue(REG_DWORD, C.LogPixels, LogPixelsValueName);
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  ExpectLaidOutAt(W, C.Dpi);
  Ask(Control(W, IDCANCEL), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Densities, DialogDensity,
                         ::testing::Values(TDensityCase{"Default", 0, 96},
                                           TDensityCase{"OneAndAHalf", 144, 144},
                                           TDensityCase{"Double", 192, 192}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Moved to a screen of twice the density, the dialog lays itself out anew
// there, in the window rectangle Windows suggests, and keeps what it shows.
// Wine has one density for every screen and never says that it changed:
// the test sends the message Windows would.
TEST_F(DialogWine, LaysItselfOutAnewWhenTheDensityChanges) {
  TSettings Stored{9, 150, 3, 40};
  Stored.Monitors = mmSpan;
  WriteSettingsFile(AppDataSettings(), Stored);
  const HWND W = StartDialog();
  ASSERT_NE(W, nullptr);
  ASSERT_EQ(Describe(Shown(W)), Describe(Stored));
  constexpr int32_t Dpi = 192;
  RECT Frame{0, 0, ScaleToDpi(DialogClientWidth, Dpi), ScaleToDpi(DialogClientHeight, Dpi)};
  AdjustWindowRectEx(&Frame, static_cast<DWORD>(Style(W)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(W, GWL_EXSTYLE)));
  const RECT Suggested{30, 20, 30 + Width(Frame), 20 + Height(Frame)};
  void* Remote = CopyIntoProcessOf(W, &Suggested, sizeof Suggested);
  ASSERT_NE(Remote, nullptr);
  Ask(W, WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(Remote));
  EXPECT_EQ(Edges(WindowArea(W)), Edges(Suggested));
  ExpectLaidOutAt(W, Dpi, Stored.RenderMode);
  EXPECT_EQ(Describe(Shown(W)), Describe(Stored));
  Ask(Control(W, IDCANCEL), BM_CLICK);
  EXPECT_EQ(Dialog->Wait(5s), std::optional<int>(0));
}

}  // namespace
}  // namespace Kestrino
