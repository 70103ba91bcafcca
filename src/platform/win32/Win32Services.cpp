#include "platform/win32/Win32Services.h"

#include <cerrno>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "shell/FrameClock.h"

namespace Kestrino {
namespace {

// What runs while the password dialog of this thread is up, and the
// timer's tick that runs it: the dialog's own message loop dispatches the
// tick, as it would the ticks of a window's timer.
thread_local const std::function<void()>* WhileChecking = nullptr;

void CALLBACK CheckingTick(HWND, UINT, UINT_PTR, DWORD) {
  if (WhileChecking != nullptr && *WhileChecking) (*WhileChecking)();
}

// Calls VerifyScreenSavePwd and PwdChangePasswordA of a loaded library.
class TWin32Library : public TSystemLibrary {
 public:
  explicit TWin32Library(HMODULE AModule) : Module(AModule) {}
  ~TWin32Library() override { FreeLibrary(Module); }

  TVerifyResult VerifyScreenSavePwd(TWindowHandle Window,
                                    const std::function<void()>& WhileWaiting) override {
    using TVerify = BOOL(WINAPI*)(HWND);
    const auto Verify = reinterpret_cast<TVerify>(
        reinterpret_cast<void*>(GetProcAddress(Module, "VerifyScreenSavePwd")));
    if (Verify == nullptr) return {TVerifyOutcome::NoFunction, {}};
    // The saver's frames go on while the dialog is up, on a thread timer
    // that lives as long as the call.
    const std::function<void()>* Outer = WhileChecking;
    WhileChecking = &WhileWaiting;
    const UINT_PTR Timer =
        SetTimer(nullptr, 0, static_cast<UINT>(FrameInterval.count()), CheckingTick);
    struct TEnd {
      UINT_PTR Timer;
      const std::function<void()>* Outer;
      ~TEnd() {
        if (Timer != 0) KillTimer(nullptr, Timer);
        WhileChecking = Outer;
      }
    } End{Timer, Outer};
    // An exception out of the library is no answer, and lets nobody in. (A
    // structured exception, such as an access violation, ends the process
    // as it always did: it cannot be caught here cleanly.)
    try {
      return {Verify(reinterpret_cast<HWND>(Window)) != FALSE ? TVerifyOutcome::Verified
                                                              : TVerifyOutcome::Refused,
              {}};
    } catch (const std::exception& Error) {
      return {TVerifyOutcome::Failed,
              std::string("VerifyScreenSavePwd threw an exception: ") + Error.what()};
    } catch (...) {
      return {TVerifyOutcome::Failed, "VerifyScreenSavePwd threw an exception"};
    }
  }

  bool HasPwdChangePasswordA() override { return ChangeFunction() != nullptr; }

  void PwdChangePasswordA(const char* Provider, TWindowHandle Parent) override {
    if (const TChange Change = ChangeFunction()) {
      Change(Provider, reinterpret_cast<HWND>(Parent), 0, nullptr);
    }
  }

 private:
  using TChange = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, LPVOID);
  TChange ChangeFunction() {
    return reinterpret_cast<TChange>(
        reinterpret_cast<void*>(GetProcAddress(Module, "PwdChangePasswordA")));
  }

  HMODULE Module;
};

class TWin32RegistryKey : public TRegistryKey {
 public:
  explicit TWin32RegistryKey(HKEY AKey) : Key(AKey) {}
  ~TWin32RegistryKey() override { RegCloseKey(Key); }

  std::optional<uint32_t> ReadDword(const std::string& Name) override {
    DWORD Type = 0, Value = 0, Size = sizeof Value;
    if (RegQueryValueExA(Key, Name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(&Value),
                         &Size) != ERROR_SUCCESS ||
        Type != REG_DWORD || Size != sizeof Value) {
      return {};
    }
    return Value;
  }

 private:
  HKEY Key;
};

}  // namespace

std::wstring Widen(const std::string& Text) {
  if (Text.empty()) return {};
  const int Chars =
      MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Result(static_cast<size_t>(Chars), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Chars);
  return Result;
}

std::string Narrow(const std::wstring& Text) {
  if (Text.empty()) return {};
  const int Bytes = WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string Result(static_cast<size_t>(Bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Bytes,
                      nullptr, nullptr);
  return Result;
}

TProfileSettingsFile::TProfileSettingsFile(const std::wstring& FileName,
                                           const std::wstring& UserDir,
                                           const std::wstring& LegacyDir)
    // Without an application-data folder the file stays where it always was.
    : User(JoinPath(UserDir.empty() ? LegacyDir : UserDir, FileName)),
      Legacy(JoinPath(LegacyDir, FileName)),
      UserFile(User, &Writer, TNewLines::CrLf) {}

std::optional<std::string> TProfileSettingsFile::ReadString(const std::string& Section,
                                                            const std::string& Key) const {
  const std::wstring& Path = SettingsFileToRead(User, Legacy);
  return TIniFile(Path).ReadString(Section, Key);
}

void TProfileSettingsFile::WriteStrings(const std::string& Section,
                                        const std::vector<TSettingsValue>& Values) {
  // As the profile functions do, and not as TIniFile would: a folder that is
  // missing is not made.
  const std::filesystem::path Folder = std::filesystem::path(User).parent_path();
  std::error_code Code;
  if (!Folder.empty() && !std::filesystem::is_directory(Folder, Code)) {
    throw ESettingsWriteError(Narrow(User), ErrnoText(ENOENT));
  }
  try {
    UserFile.WriteStrings(Section, Values);
  } catch (const ESettingsWriteError& E) {
    // The name as the system's 8-bit functions (the message box) spell it.
    throw ESettingsWriteError(Narrow(User), E.Reason());
  }
}

TWin32Services::TWin32Services()
    : Settings(SettingsFileWideName, ApplicationDataDirectory(), WindowsDirectory()) {}

TWin32Services::~TWin32Services() {
  if (Semaphore != nullptr) CloseHandle(Semaphore);
}

void TWin32Services::Sleep(int32_t Milliseconds) {
  ::Sleep(static_cast<DWORD>(Milliseconds < 0 ? 0 : Milliseconds));
}

bool TWin32Services::AcquireInstanceLock(const std::string& Name) {
  HANDLE Handle = CreateSemaphoreA(nullptr, 0, 1, Name.c_str());
  if (Handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(Handle);
    return false;
  }
  // A semaphore that cannot be made protects nothing, and stops nothing.
  Semaphore = Handle;
  return true;
}

std::string TWin32Services::SystemDirectory() {
  char Path[260] = {};
  const UINT Length = GetSystemDirectoryA(Path, sizeof Path);
  return Length < sizeof Path ? std::string(Path, Length) : std::string();
}

std::unique_ptr<TSystemLibrary> TWin32Services::LoadSystemLibrary(const std::string& Path) {
  const HMODULE Module = LoadLibraryA(Path.c_str());
  if (Module == nullptr) return nullptr;
  return std::make_unique<TWin32Library>(Module);
}

std::unique_ptr<TRegistryKey> TWin32Services::OpenCurrentUserKey(const std::string& Path) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) {
    return nullptr;
  }
  return std::make_unique<TWin32RegistryKey>(Key);
}

void TWin32Services::ShowCursor(bool Show) { ::ShowCursor(Show ? TRUE : FALSE); }

}  // namespace Kestrino
