#include "platform/win32/Win32Services.h"

#include <exception>
#include <string>
#include <vector>

#include "shell/IniFile.h"

namespace Kestrino {
namespace {

// The first buffer for a value: room for any number without leading zeros.
// A longer value gets a larger buffer (ReadString).
constexpr DWORD ValueChars = 256;

// Calls VerifyScreenSavePwd and PwdChangePasswordA of a loaded library.
class TWin32Library : public TSystemLibrary {
 public:
  explicit TWin32Library(HMODULE Module) : Module(Module) {}
  ~TWin32Library() override { FreeLibrary(Module); }

  TVerifyResult VerifyScreenSavePwd(TWindowHandle Window) override {
    using TVerify = BOOL(WINAPI*)(HWND);
    const auto Verify = reinterpret_cast<TVerify>(
        reinterpret_cast<void*>(GetProcAddress(Module, "VerifyScreenSavePwd")));
    if (Verify == nullptr) return {TVerifyOutcome::NoFunction, {}};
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
  explicit TWin32RegistryKey(HKEY Key) : Key(Key) {}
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
      Legacy(JoinPath(LegacyDir, FileName)) {}

std::optional<std::string> TProfileSettingsFile::ReadString(const std::string& Section,
                                                            const std::string& Key) const {
  const std::wstring& Path = SettingsFileToRead(User, Legacy);
  // A value that is missing and one that is empty both read as the default
  // in the end; neither is a number.
  // The profile functions cut a value to the buffer, and a cut value can
  // mean something else ("0000...0001" longer than the buffer would read as
  // 0), so the buffer grows until the whole value fits: until it comes back
  // shorter than the buffer's room. Past the size of the largest settings
  // file read at all (MaxIniFileSize), the value reads as missing.
  const std::wstring WideSection = Widen(Section), WideKey = Widen(Key);
  std::vector<wchar_t> Value(ValueChars);
  for (;;) {
    const DWORD Room = static_cast<DWORD>(Value.size());
    const DWORD Length = GetPrivateProfileStringW(WideSection.c_str(), WideKey.c_str(), L"",
                                                  Value.data(), Room, Path.c_str());
    if (Length == 0) return {};
    if (Length < Room - 1) return Narrow(std::wstring(Value.data(), Length));
    if (Value.size() > MaxIniFileSize) return {};
    Value.resize(Value.size() * 2);
  }
}

void TProfileSettingsFile::WriteString(const std::string& Section, const std::string& Key,
                                       const std::string& Value) {
  if (!WritePrivateProfileStringW(Widen(Section).c_str(), Widen(Key).c_str(), Widen(Value).c_str(),
                                  User.c_str())) {
    throw ESettingsWriteError("Unable to write to " + Narrow(User));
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
