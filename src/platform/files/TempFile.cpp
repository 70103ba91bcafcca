#include "platform/files/TempFile.h"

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

std::string ErrnoText(int Code) { return std::generic_category().message(Code); }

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
// The C runtime cannot open a directory; see the header.
bool SyncDirectory(const fs::path&, std::string&) { return true; }
#else
int ProcessId() { return static_cast<int>(getpid()); }
int CreateNew(const fs::path& Path) {
  return open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long WriteSome(int File, const uint8_t* Data, size_t Bytes) { return write(File, Data, Bytes); }
int SyncFile(int File) { return fsync(File); }
int CloseFile(int File) { return close(File); }
bool SyncDirectory(const fs::path& Directory, std::string& Reason) {
  const int Dir =
      open(Directory.empty() ? "." : Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int Code = Dir < 0 ? errno : 0;
  if (Dir >= 0) {
    if (fsync(Dir) != 0) Code = errno;
    close(Dir);
  }
  // A file system that cannot flush directories says EINVAL: nothing to do.
  if (Code == 0 || Code == EINVAL) return true;
  Reason = ErrnoText(Code);
  return false;
}
#endif

}  // namespace

TTempFile::~TTempFile() {
  if (File >= 0) CloseFile(File);
  std::error_code Ignored;
  if (!FilePath.empty()) fs::remove(FilePath, Ignored);
}

bool TTempFile::Create(const fs::path& TargetPath, std::string& Reason) {
  static std::atomic<unsigned> Serial{0};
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
      FilePath = std::move(Candidate);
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
bool TTempFile::RenameOver(const fs::path& Target, std::string& Reason) {
  const fs::path Directory = FilePath.parent_path();
  if (!SyncDirectory(Directory, Reason)) return false;
  std::error_code Code;
  fs::rename(FilePath, Target, Code);
  if (Code) {
    Reason = Code.message();
    return false;
  }
  FilePath.clear();
  // The target is replaced either way; a failure here only leaves the
  // rename to the file system's own schedule.
  std::string Ignored;
  SyncDirectory(Directory, Ignored);
  return true;
}

bool TSyncedFileWriter::ReplaceFile(const fs::path& Target, std::string_view Bytes,
                                    std::string& Reason) {
  TTempFile Temp;
  if (!Temp.Create(Target, Reason)) return false;
  // The replacement keeps the old file's permissions: a settings file that
  // the user made private stays private.
  std::error_code Code;
  const fs::file_status Status = fs::status(Target, Code);
  if (Status.type() == fs::file_type::regular) {
    fs::permissions(Temp.Path(), Status.permissions(), Code);
  }
  return Temp.Write(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Reason) &&
         Temp.Close(Reason) && Temp.RenameOver(Target, Reason);
}

}  // namespace Kestrino
