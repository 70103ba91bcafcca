// The operating-system services of the shell on Linux, standing in for the
// Windows ones the saver was designed around:
// - the named semaphore is an flock on a file named after it, in
//   $XDG_RUNTIME_DIR (or /tmp/kestrino-<uid>), which the kernel drops however
//   the process ends, so a killed saver never keeps the next one out;
// - the system directory is the program's library directory, fixed at build
//   time and overridden by KESTRINO_SYSTEM_DIR when that is an absolute path
//   (a relative one is passed over);
// - system libraries are shared objects opened with dlopen by full path only;
//   VerifyScreenSavePwd runs in a child process of the saver's own
//   executable (PasswordCheck.h), which main() must hand to
//   RunPasswordCheck before anything else;
// - the current user's registry is the INI file registry.ini in the user's
//   configuration directory, one section per key, values written as in .reg
//   files ("dword:00000001");
// - the cursor display count is a counter of our own, which a window front
//   end watches to hide its pointer;
// - the settings file is KestrinoSS.INI in the user's configuration directory.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cpus/UsableCpus.h"
#include "platform/files/TempFile.h"
#include "platform/posix/UserPaths.h"
#include "shell/IniFile.h"
#include "shell/Platform.h"

namespace Kestrino {

// The library directory compiled in: <install prefix>/lib/kestrino.
std::string DefaultSystemDirectory();

// registry.ini in UserConfigDir().
std::string UserRegistryPath();

// "dword:" and exactly eight hexadecimal digits (either case), as .reg files
// write a 32-bit value; nothing for anything else.
std::optional<uint32_t> ParseRegDword(const std::string& Text);

class TPosixServices : public TOsServices {
 public:
  void Sleep(int32_t Milliseconds) override;
  bool AcquireInstanceLock(const std::string& Name) override;
  std::string SystemDirectory() override;
  char PathSeparator() override { return '/'; }
  std::unique_ptr<TSystemLibrary> LoadSystemLibrary(const std::string& Path) override;
  std::unique_ptr<TRegistryKey> OpenCurrentUserKey(const std::string& Path) override;
  void ShowCursor(bool Show) override;
  TSettingsFile& SettingsFile() override { return Settings; }
  int32_t UsableCpus() override { return UsableCpuCount(); }

  int CursorCount() const { return Cursor; }
  // Called with the new count after every change, so that a window can hide
  // or show its pointer.
  std::function<void(int Count)> CursorCountChanged;

 private:
  TSyncedFileWriter Writer;  // before Settings, which writes through it
  TIniFile Settings{UserSettingsPath(), &Writer};
  int Cursor = 0;
  int LockFd = -1;  // held open, never closed: the lock lasts as long as the process
};

}  // namespace Kestrino
