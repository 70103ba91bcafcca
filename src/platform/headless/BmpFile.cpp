#include "platform/headless/BmpFile.h"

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
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int Code) { return std::generic_category().message(Code); }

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

// A file created for writing beside Target, under a name nothing else uses,
// that is removed again unless it is renamed over Target.
class TTempFile {
 public:
  TTempFile() = default;
  ~TTempFile() {
    if (File >= 0) CloseFile(File);
    std::error_code Ignored;
    if (!Path.empty()) fs::remove(Path, Ignored);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // The name is hidden (a leading dot) and carries the process id and a
  // counter, so that writers of the same target in other processes or
  // threads do not collide; an exclusive create guards against the rest.
  bool Create(const std::string& Target, std::string& Reason) {
    static std::atomic<unsigned> Serial{0};
    const fs::path TargetPath(Target);
    for (int Attempt = 0;; ++Attempt) {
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

  bool Write(const uint8_t* Data, size_t Bytes, std::string& Reason) {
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

  // Flushes the data to the disk before the rename: otherwise a crash soon
  // after could leave the renamed file empty on some file systems, which is
  // the half-written file this class exists to prevent.
  bool Close(std::string& Reason) {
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

  // std::filesystem::rename rather than std::rename: on Windows only the
  // former replaces an existing file.
  bool RenameOver(const std::string& Target, std::string& Reason) {
    std::error_code Code;
    fs::rename(Path, fs::path(Target), Code);
    if (Code) {
      Reason = Code.message();
      return false;
    }
    Path.clear();
    return true;
  }

 private:
  int File = -1;
  fs::path Path;
};

void Put16(uint8_t*& Out, uint32_t Value) {
  *Out++ = static_cast<uint8_t>(Value);
  *Out++ = static_cast<uint8_t>(Value >> 8);
}

void Put32(uint8_t*& Out, uint32_t Value) {
  Put16(Out, Value);
  Put16(Out, Value >> 16);
}

}  // namespace

bool WriteBmp(const std::string& Path, const TBitmap& Bitmap, std::string& Error) {
  const auto Fail = [&](const std::string& Reason) {
    Error = "cannot write BMP " + Path + ": " + Reason;
    return false;
  };
  if (Bitmap.Empty()) return Fail("the bitmap is empty");

  const int32_t Width = Bitmap.Width();
  const int32_t Height = Bitmap.Height();
  const uint64_t RowBytes = (uint64_t{3} * static_cast<uint32_t>(Width) + 3) / 4 * 4;
  const uint64_t ImageBytes = RowBytes * static_cast<uint32_t>(Height);
  if (BmpHeaderBytes + ImageBytes > UINT32_MAX) return Fail("the image is too large for BMP");

  uint8_t Header[BmpHeaderBytes];
  uint8_t* Out = Header;
  // BITMAPFILEHEADER
  *Out++ = 'B';
  *Out++ = 'M';
  Put32(Out, static_cast<uint32_t>(BmpHeaderBytes + ImageBytes));  // file size
  Put32(Out, 0);                                                   // two reserved words
  Put32(Out, BmpHeaderBytes);                                      // where the pixels start
  // BITMAPINFOHEADER. A positive height means rows from the bottom up, the
  // form every reader takes.
  Put32(Out, 40);
  Put32(Out, static_cast<uint32_t>(Width));
  Put32(Out, static_cast<uint32_t>(Height));
  Put16(Out, 1);   // planes
  Put16(Out, 24);  // bits a pixel
  Put32(Out, 0);   // BI_RGB: no compression
  Put32(Out, static_cast<uint32_t>(ImageBytes));
  Put32(Out, 0);  // pixels a metre across: none given
  Put32(Out, 0);  // and down
  Put32(Out, 0);  // palette entries: none
  Put32(Out, 0);  // important colours: all

  std::string Reason;
  TTempFile Temp;
  if (!Temp.Create(Path, Reason)) return Fail(Reason);
  if (!Temp.Write(Header, sizeof Header, Reason)) return Fail(Reason);
  // The padding stays zero: each row writes only its pixels' bytes.
  std::vector<uint8_t> Row(RowBytes, 0);
  for (int32_t Y = Height - 1; Y >= 0; --Y) {
    const uint32_t* In = Bitmap.Row(Y);
    uint8_t* Pixel = Row.data();
    for (int32_t X = 0; X < Width; ++X) {
      *Pixel++ = static_cast<uint8_t>(In[X]);
      *Pixel++ = static_cast<uint8_t>(In[X] >> 8);
      *Pixel++ = static_cast<uint8_t>(In[X] >> 16);
    }
    if (!Temp.Write(Row.data(), Row.size(), Reason)) return Fail(Reason);
  }
  if (!Temp.Close(Reason) || !Temp.RenameOver(Path, Reason)) return Fail(Reason);
  return true;
}

}  // namespace Kestrino
