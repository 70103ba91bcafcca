#include "platform/posix/PosixServices.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/IntegerText.h"
#include "platform/posix/PasswordCheck.h"
#include "platform/posix/UserPaths.h"
#include "shell/IniFile.h"

#ifndef KESTRINO_SYSTEM_DIR_DEFAULT
#define KESTRINO_SYSTEM_DIR_DEFAULT "/usr/local/lib/kestrino"
#endif

namespace Kestrino {
namespace {

// The function the password-change library exports, with C linkage.
using TPwdChangePasswordA = int (*)(const char* Provider, unsigned long Window, unsigned long,
                                    unsigned long);

// A shared object at a full path. VerifyScreenSavePwd runs in a child
// process (PasswordCheck.h), which opens the library itself: a library
// that crashes there cannot end the saver. PwdChangePasswordA runs here,
// in the password-change mode, which covers nothing; the library is opened
// when it is first asked for.
class TSharedObject : public TSystemLibrary {
 public:
  explicit TSharedObject(std::string APath) : Path(std::move(APath)) {}
  ~TSharedObject() override {
    if (Handle != nullptr) dlclose(Handle);
  }
  TSharedObject(const TSharedObject&) = delete;
  TSharedObject& operator=(const TSharedObject&) = delete;

  TVerifyResult VerifyScreenSavePwd(TWindowHandle Window,
                                    const std::function<void()>& WhileWaiting) override {
    return VerifyInChildProcess("/proc/self/exe", Path, Window, WhileWaiting);
  }

  bool HasPwdChangePasswordA() override { return ChangeFunction() != nullptr; }

  void PwdChangePasswordA(const char* Provider, TWindowHandle Parent) override {
    if (const TPwdChangePasswordA Change = ChangeFunction()) {
      Change(Provider, static_cast<unsigned long>(Parent), 0, 0);
    }
  }

 private:
  TPwdChangePasswordA ChangeFunction() {
    if (Handle == nullptr) Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) return nullptr;
    return reinterpret_cast<TPwdChangePasswordA>(dlsym(Handle, "PwdChangePasswordA"));
  }

  std::string Path;
  void* Handle = nullptr;
};

std::string_view Trim(std::string_view Text) {
  const size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t\r") - First + 1);
}

bool SameNameIgnoringCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
    if (Lower(A[I]) != Lower(B[I])) return false;
  }
  return true;
}

// Whether the INI file at Path has a section header named Section, read the
// way TIniFile reads headers. TIniFile answers only for single values, and a
// missing section must tell apart "the key cannot be opened" from "the value
// is missing".
bool HasSection(const std::filesystem::path& Path, std::string_view Section) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Path, Error)) return false;
  const std::uintmax_t Size = std::filesystem::file_size(Path, Error);
  if (Error || Size > MaxIniFileSize) return false;
  std::ifstream In(Path, std::ios::binary);
  std::string Line;
  bool First = true;
  while (std::getline(In, Line)) {
    std::string_view Text = Line;
    if (First && Text.starts_with("\xEF\xBB\xBF")) Text.remove_prefix(3);
    First = false;
    Text = Trim(Text);
    if (Text.empty() || Text[0] != '[') continue;
    const size_t Close = Text.find(']');
    if (Close != std::string_view::npos &&
        SameNameIgnoringCase(Trim(Text.substr(1, Close - 1)), Trim(Section))) {
      return true;
    }
  }
  return false;
}

class TIniRegistryKey : public TRegistryKey {
 public:
  TIniRegistryKey(std::filesystem::path APath, std::string ASection)
      : File(std::move(APath)), Section(std::move(ASection)) {}

  std::optional<uint32_t> ReadDword(const std::string& Name) override {
    const std::optional<std::string> Text = File.ReadString(Section, Name);
    if (!Text) return std::nullopt;
    return ParseRegDword(*Text);
  }

 private:
  TIniFile File;
  std::string Section;
};

// The directory that holds the lock files: $XDG_RUNTIME_DIR, which belongs to
// the user and is emptied at log-out, or else a private directory in /tmp.
// Empty when neither can be used.
std::string LockDirectory() {
  if (const char* Runtime = std::getenv("XDG_RUNTIME_DIR"); Runtime != nullptr && *Runtime) {
    return Runtime;
  }
  const std::string Dir = "/tmp/kestrino-" + std::to_string(getuid());
  if (mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else's directory, or a link planted in /tmp, must not be trusted.
  struct stat Info {};
  if (lstat(Dir.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != getuid() ||
      (Info.st_mode & 022) != 0) {
    return {};
  }
  return Dir;
}

}  // namespace

std::string DefaultSystemDirectory() { return KESTRINO_SYSTEM_DIR_DEFAULT; }

std::string UserRegistryPath() { return (UserConfigDir() / "registry.ini").string(); }

std::optional<uint32_t> ParseRegDword(const std::string& Text) {
  constexpr std::string_view Type = "dword:";
  if (Text.size() != Type.size() + 8 || !SameNameIgnoringCase(Text.substr(0, Type.size()), Type)) {
    return std::nullopt;
  }
  // The eight digits as every number is read, as hexadecimal. (Appended
  // rather than "$" + ..., which trips a false -Wrestrict in GCC 12.)
  std::string Hex = "$";
  Hex.append(Text, Type.size());
  const std::optional<int32_t> Value = ParseInteger(Hex);
  if (!Value) return std::nullopt;
  return static_cast<uint32_t>(*Value);
}

void TPosixServices::Sleep(int32_t Milliseconds) {
  if (Milliseconds <= 0) return;
  timespec Left{Milliseconds / 1000, static_cast<long>(Milliseconds % 1000) * 1000000L};
  while (nanosleep(&Left, &Left) != 0 && errno == EINTR) {
  }
}

bool TPosixServices::AcquireInstanceLock(const std::string& Name) {
  const std::string Dir = LockDirectory();
  if (Dir.empty()) return true;  // no lock can be made: run unprotected
  const std::string Path = Dir + "/" + Name + ".lock";
  const int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0) return true;
  if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    const bool Held = errno == EWOULDBLOCK;
    close(Fd);
    return !Held;
  }
  LockFd = Fd;
  return true;
}

std::string TPosixServices::SystemDirectory() {
  // Only an absolute directory: a relative one (".", "sys", "./") would load
  // PASSWORD.CPL from wherever the saver was started. Such a value is passed
  // over for the default.
  if (const char* Dir = std::getenv("KESTRINO_SYSTEM_DIR"); Dir != nullptr && Dir[0] == '/') {
    return Dir;
  }
  return DefaultSystemDirectory();
}

std::unique_ptr<TSystemLibrary> TPosixServices::LoadSystemLibrary(const std::string& Path) {
  // A relative name would make dlopen search the library path or the
  // working directory; only the file at this very path may be loaded. The
  // file is opened later, by whoever calls into it; one that is not there
  // is no library.
  if (!Path.starts_with('/') || access(Path.c_str(), F_OK) != 0) return nullptr;
  return std::make_unique<TSharedObject>(Path);
}

std::unique_ptr<TRegistryKey> TPosixServices::OpenCurrentUserKey(const std::string& Path) {
  const std::filesystem::path File = UserRegistryPath();
  if (!HasSection(File, Path)) return nullptr;
  return std::make_unique<TIniRegistryKey>(File, Path);
}

void TPosixServices::ShowCursor(bool Show) {
  Cursor += Show ? 1 : -1;
  if (CursorCountChanged) CursorCountChanged(Cursor);
}

}  // namespace Kestrino
