#include "platform/headless/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// The file calls the C runtimes spell differently. Paths go through
// fs::path, as the rename does, so that all of them see the same name.
#ifdef _WIN32
int ProcessId() { return _getpid(); }
// Binary: in text mode every 0x0A byte would gain a 0x0D.
int CreateNew(const fs::path& Path) {
  return _wopen(Path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long WriteSome(int File, const uint8_t* Data, size_t Bytes) {
  return _write(File, Data, static_cast<unsigned>(std::min<size_t>(Bytes, size_t{1} << 30)));
}
int SyncFile(int File) { return _commit(File); }
int CloseFile(int File) { return _close(File); }
#else
int ProcessId() { return static_cast<int>(getpid()); }
int CreateNew(const fs::path& Path) {
  return open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long WriteSome(int File, const uint8_t* Data, size_t Bytes) { return write(File, Data, Bytes); }
int SyncFile(int File) { return fsync(File); }
int CloseFile(int File) { return close(File); }
#endif

}  // namespace

std::string ErrnoText(int Code) { return std::generic_category().message(Code); }

TTempFile::~TTempFile() {
  if (File >= 0) CloseFile(File);
  std::error_code Ignored;
  if (!Path.empty()) fs::remove(Path, Ignored);
}

bool TTempFile::Create(const std::string& Target, std::string& Reason) {
  static std::atomic<unsigned> Serial{0};
  const fs::path TargetPath(Target);
  for (int Attempt = 0;; ++Attempt) {
    // Built by appending: GCC 12 mistakes "." + string for an overlapping copy.
    std::string Name = ".";
    Name += TargetPath.filename().string();
    Name += '.';
    Name += std::to_string(ProcessId());
    Name += '-';
    Name += std::to_string(Serial++);
    Name += ".tmp";
    fs::path Candidate = TargetPath.parent_path() / Name;
    File = CreateNew(Candidate);
    if (File >= 0) {
      Path = std::move(Candidate);
      return true;
    }
    const int Code = errno;
    if (Code != EEXIST || Attempt == 100) {
      Reason = ErrnoText(Code);
      return false;
    }
  }
}

bool TTempFile::Write(const uint8_t* Data, size_t Bytes, std::string& Reason) {
  while (Bytes > 0) {
    const long Done = WriteSome(File, Data, Bytes);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) {
      // A write that takes nothing without an error means a full disk.
      Reason = ErrnoText(Done < 0 ? errno : ENOSPC);
      return false;
    }
    Data += Done;
    Bytes -= static_cast<size_t>(Done);
  }
  return true;
}

bool TTempFile::Close(std::string& Reason) {
  bool Ok = SyncFile(File) == 0;
  int Code = errno;
  if (CloseFile(File) != 0 && Ok) {
    Ok = false;
    Code = errno;
  }
  File = -1;
  if (!Ok) Reason = ErrnoText(Code);
  return Ok;
}

// std::filesystem::rename rather than std::rename: on Windows only the former
// replaces an existing file.
bool TTempFile::RenameOver(const std::string& Target, std::string& Reason) {
  std::error_code Code;
  fs::rename(Path, fs::path(Target), Code);
  if (Code) {
    Reason = Code.message();
    return false;
  }
  Path.clear();
  return true;
}

}  // namespace Kestrino
