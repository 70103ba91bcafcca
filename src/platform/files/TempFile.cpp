#include "platform/files/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
// Not the Win32 call of that name: TFileWriter's method (shell/FileWriter.h).
#undef ReplaceFile
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>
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
// A process that exists and has not ended; one we may not look at counts as
// running.
bool ProcessRuns(int Id) {
  const HANDLE Process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(Id));
  if (Process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD Code = 0;
  const bool Ended = GetExitCodeProcess(Process, &Code) && Code != STILL_ACTIVE;
  CloseHandle(Process);
  return !Ended;
}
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
// Write-through: the move is on the disk when the call returns. Not
// MOVEFILE_COPY_ALLOWED (which std::filesystem::rename adds): a copy would
// not be atomic, and the temporary file is beside its target anyway.
// The system's text of a Win32 error, without the full stop and line break
// it ends in.
std::string SystemText(DWORD Code) {
  std::string Text = std::system_category().message(static_cast<int>(Code));
  while (!Text.empty() &&
         (Text.back() == '\n' || Text.back() == '\r' || Text.back() == '.' || Text.back() == ' ')) {
    Text.pop_back();
  }
  return Text;
}
bool MoveOver(const fs::path& From, const fs::path& To, std::string& Reason) {
  if (MoveFileExW(From.c_str(), To.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  Reason = SystemText(GetLastError());
  return false;
}
#else
// The process's own user, group and other groups.
TFileUser ThisUser() {
  TFileUser User{static_cast<uint32_t>(geteuid()), static_cast<uint32_t>(getegid()), {}};
  const int Count = getgroups(0, nullptr);
  if (Count > 0) {
    std::vector<gid_t> Groups(static_cast<size_t>(Count));
    const int Got = getgroups(Count, Groups.data());
    for (int K = 0; K < Got; ++K) User.Groups.push_back(static_cast<uint32_t>(Groups[K]));
  }
  return User;
}
int ProcessId() { return static_cast<int>(getpid()); }
// A process that exists (a zombie too: it may not have been reaped yet, and
// its file is removed once it is gone). One of another user counts.
bool ProcessRuns(int Id) { return kill(static_cast<pid_t>(Id), 0) == 0 || errno == EPERM; }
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
bool MoveOver(const fs::path& From, const fs::path& To, std::string& Reason) {
  std::error_code Code;
  fs::rename(From, To, Code);
  if (!Code) return true;
  Reason = Code.message();
  return false;
}
#endif

constexpr std::string_view TempSuffix = ".tmp";

// ".<target>.<process id>-<serial>.tmp"
std::string TempFileName(const std::string& Target, int Process, unsigned Serial) {
  // Built by appending: GCC 12 mistakes "." + string for an overlapping copy.
  std::string Name = ".";
  Name += Target;
  Name += '.';
  Name += std::to_string(Process);
  Name += '-';
  Name += std::to_string(Serial);
  Name += TempSuffix;
  return Name;
}

// The process id in Name when it is TempFileName(Target, ...), digits only.
std::optional<int> TempFileProcess(std::string_view Name, const std::string& Target) {
  if (Name.size() < Target.size() + 2 || Name[0] != '.' ||
      Name.substr(1, Target.size()) != Target || Name[Target.size() + 1] != '.' ||
      !Name.ends_with(TempSuffix)) {
    return std::nullopt;
  }
  const std::string_view Rest =
      Name.substr(Target.size() + 2, Name.size() - Target.size() - 2 - TempSuffix.size());
  const size_t Dash = Rest.find('-');
  if (Dash == std::string_view::npos) return std::nullopt;
  const auto Digits = [](std::string_view Text) {
    return !Text.empty() && Text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view Process = Rest.substr(0, Dash), Serial = Rest.substr(Dash + 1);
  int Id = 0;
  if (!Digits(Process) || !Digits(Serial) ||
      std::from_chars(Process.data(), Process.data() + Process.size(), Id).ec != std::errc() ||
      Id <= 0) {
    return std::nullopt;
  }
  return Id;
}

// The temporary files being written, for RemoveTempFilesInProgress: fixed
// slots, each a state and a path, that a signal handler reads without a
// lock or an allocation. A slot is set before its file is made and freed
// after the file is renamed or removed, so a handler may find a name whose
// file is gone (and removes nothing), never a file without its name.
enum : int { slotFree, slotFilling, slotSet };
struct TInProgress {
  std::atomic<int> State{slotFree};
  fs::path::value_type Path[4096];
};
static_assert(std::atomic<int>::is_always_lock_free);
TInProgress InProgress[16];

// A slot holding Path, or -1 when all are taken or Path is too long: that
// file is then left to RemoveStaleTempFiles.
int ClaimSlot(const fs::path& Path) {
  const fs::path::string_type& Name = Path.native();
  if (Name.size() >= std::size(InProgress[0].Path)) return -1;
  for (int I = 0; I < static_cast<int>(std::size(InProgress)); ++I) {
    int Free = slotFree;
    if (!InProgress[I].State.compare_exchange_strong(Free, slotFilling)) continue;
    std::copy(Name.begin(), Name.end(), InProgress[I].Path);
    InProgress[I].Path[Name.size()] = 0;
    InProgress[I].State.store(slotSet);
    return I;
  }
  return -1;
}

void FreeSlot(int& Slot) {
  if (Slot < 0) return;
  InProgress[Slot].State.store(slotFree);
  Slot = -1;
}

}  // namespace

bool ModeLetsWrite(uint32_t Mode, uint32_t OwnerUid, uint32_t OwnerGid, const TFileUser& User) {
  constexpr uint32_t OwnerWrite = 0200, GroupWrite = 0020, OthersWrite = 0002;
  if (User.Uid == 0 || User.Uid == OwnerUid) return (Mode & OwnerWrite) != 0;
  if (User.Gid == OwnerGid ||
      std::find(User.Groups.begin(), User.Groups.end(), OwnerGid) != User.Groups.end()) {
    return (Mode & GroupWrite) != 0;
  }
  return (Mode & OthersWrite) != 0;
}

void RemoveTempFilesInProgress() {
  for (TInProgress& Slot : InProgress) {
    if (Slot.State.load() != slotSet) continue;
#ifdef _WIN32
    _wunlink(Slot.Path);
#else
    unlink(Slot.Path);
#endif
  }
}

void RemoveStaleTempFilesIn(const fs::path& Directory, bool (*OwnTarget)(std::string_view)) {
  const int Own = ProcessId();
  std::error_code Code;
  for (fs::directory_iterator It(Directory, Code), End; !Code && It != End; It.increment(Code)) {
    const std::string Name = It->path().filename().string();
    // ".<target>.<process id>-<serial>.tmp": the target ends at the last dot
    // before the suffix.
    if (Name.size() < 2 + TempSuffix.size() || !Name.ends_with(TempSuffix)) continue;
    const size_t Dot = Name.rfind('.', Name.size() - TempSuffix.size() - 1);
    if (Dot == std::string::npos || Dot < 2) continue;
    const std::string Target = Name.substr(1, Dot - 1);
    const std::optional<int> Process = TempFileProcess(Name, Target);
    if (!Process || !OwnTarget(Target) || *Process == Own || ProcessRuns(*Process)) continue;
    std::error_code Ignored;
    if (It->is_regular_file(Ignored)) fs::remove(It->path(), Ignored);
  }
}

void RemoveStaleTempFiles(const fs::path& Target) {
  const std::string TargetName = Target.filename().string();
  const fs::path Directory = Target.parent_path().empty() ? fs::path(".") : Target.parent_path();
  const int Own = ProcessId();
  std::error_code Code;
  for (fs::directory_iterator It(Directory, Code), End; !Code && It != End; It.increment(Code)) {
    const std::optional<int> Process = TempFileProcess(It->path().filename().string(), TargetName);
    if (!Process || *Process == Own || ProcessRuns(*Process)) continue;
    std::error_code Ignored;
    if (It->is_regular_file(Ignored)) fs::remove(It->path(), Ignored);
  }
}

TTempFile::~TTempFile() {
  if (File >= 0) CloseFile(File);
  std::error_code Ignored;
  if (!FilePath.empty()) fs::remove(FilePath, Ignored);
  FreeSlot(Slot);
}

bool TTempFile::Create(const fs::path& TargetPath, std::string& Reason) {
  static std::atomic<unsigned> Serial{0};
  for (int Attempt = 0;; ++Attempt) {
    fs::path Candidate = TargetPath.parent_path() /
                         TempFileName(TargetPath.filename().string(), ProcessId(), Serial++);
    Slot = ClaimSlot(Candidate);
    File = CreateNew(Candidate);
    if (File >= 0) {
      FilePath = std::move(Candidate);
      return true;
    }
    const int Code = errno;
    // Not this process's file: nothing of it to remove.
    FreeSlot(Slot);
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

bool TTempFile::RenameOver(const fs::path& Target, std::string& Reason) {
  const fs::path Directory = FilePath.parent_path();
  if (!SyncDirectory(Directory, Reason) || !MoveOver(FilePath, Target, Reason)) return false;
  FilePath.clear();
  FreeSlot(Slot);
  // The target is replaced either way; a failure here only leaves the
  // rename to the file system's own schedule.
  std::string Ignored;
  SyncDirectory(Directory, Ignored);
  return true;
}

bool TSyncedFileWriter::ReplaceFile(const fs::path& Target, std::string_view Bytes,
                                    std::string& Reason) {
  RemoveStaleTempFiles(Target);
#ifdef _WIN32
  // A file the user made read-only stays as it is. Windows refuses to move
  // a file over one; Wine, as root on Linux, would not refuse.
  const DWORD Attributes = GetFileAttributesW(Target.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    Reason = SystemText(ERROR_ACCESS_DENIED);
    return false;
  }
#else
  // The same for a file whose permission bits keep this user from writing
  // it: the rename needs only the folder's, and would replace it.
  struct stat Old {};
  if (stat(Target.c_str(), &Old) == 0 && S_ISREG(Old.st_mode) &&
      !ModeLetsWrite(Old.st_mode, Old.st_uid, Old.st_gid, ThisUser())) {
    Reason = ErrnoText(EACCES);
    return false;
  }
#endif
  TTempFile Temp;
  if (!Temp.Create(Target, Reason)) return false;
#ifndef _WIN32
  // The replacement keeps the old file's permissions: a settings file that
  // the user made private stays private. (On Windows the permissions are the
  // folder's, inherited; the one bit the C runtime maps, read-only, would
  // only make the temporary file impossible to remove when the move fails.)
  std::error_code Code;
  const fs::file_status Status = fs::status(Target, Code);
  if (Status.type() == fs::file_type::regular) {
    fs::permissions(Temp.Path(), Status.permissions(), Code);
  }
#endif
  return Temp.Write(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Reason) &&
         Temp.Close(Reason) && Temp.RenameOver(Target, Reason);
}

}  // namespace Kestrino
