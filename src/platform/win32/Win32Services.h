// The shell's operating-system services on Windows, on the Win32 API:
// - the named semaphore keeps a second saver out (error 183 when it exists);
// - libraries are loaded from the system directory by full path;
// - the registry is the current user's hive, values read as REG_DWORD only;
// - the cursor display count is the system's (ShowCursor);
// - the settings file is KestrinoSS.INI in the user's application-data
//   folder (TProfileSettingsFile).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cpus/UsableCpus.h"
#include "platform/files/TempFile.h"
#include "platform/windows/SettingsPath.h"
#include "shell/IniFile.h"
#include "shell/Platform.h"

namespace Kestrino {

// The private-profile file %APPDATA%\KestrinoSS.INI. A normal user cannot
// write to the Windows directory, where the file used to live; so writes go
// to the application-data folder, and while no file is there yet, values are
// read from the Windows directory's file, so that stored settings carry over.
//
// The file is read and written as the profile functions read it (TIniFile:
// UTF-16 with its byte-order mark, or 8-bit text, kept in its encoding; CR LF
// for new lines), but a save replaces the whole file at once, all its values
// together (TSyncedFileWriter: a temporary file beside it, flushed, then
// moved over it with write-through). WritePrivateProfileString rewrites the
// file in place, once for each value: a save killed half-way could leave
// some values written and others not, or the file cut short or empty.
class TProfileSettingsFile : public TSettingsFile {
 public:
  // FileName without a directory; UserDir is the folder writes go to (the
  // application-data folder), LegacyDir the one read while UserDir has no
  // file (the Windows directory).
  TProfileSettingsFile(const std::wstring& FileName, const std::wstring& UserDir,
                       const std::wstring& LegacyDir);

  std::optional<std::string> ReadString(const std::string& Section,
                                        const std::string& Key) const override;
  // The user's folder is not created: one that is missing is an error.
  void WriteStrings(const std::string& Section, const std::vector<TSettingsValue>& Values) override;

 private:
  std::wstring User, Legacy;
  TSyncedFileWriter Writer;
  TIniFile UserFile;
};

class TWin32Services : public TOsServices {
 public:
  TWin32Services();
  ~TWin32Services() override;

  void Sleep(int32_t Milliseconds) override;
  bool AcquireInstanceLock(const std::string& Name) override;
  std::string SystemDirectory() override;
  char PathSeparator() override { return '\\'; }
  std::unique_ptr<TSystemLibrary> LoadSystemLibrary(const std::string& Path) override;
  std::unique_ptr<TRegistryKey> OpenCurrentUserKey(const std::string& Path) override;
  void ShowCursor(bool Show) override;
  TSettingsFile& SettingsFile() override { return Settings; }
  int32_t UsableCpus() override { return UsableCpuCount(); }

 private:
  TProfileSettingsFile Settings;
  HANDLE Semaphore = nullptr;  // held until the process ends
};

// Text between the program's 8-bit strings and the system's UTF-16 ones.
std::wstring Widen(const std::string& Text);
std::string Narrow(const std::wstring& Text);

}  // namespace Kestrino
