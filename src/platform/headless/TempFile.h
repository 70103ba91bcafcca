// Writing a file whole or not at all: the data goes to a temporary file
// beside the target, flushed to the disk and then renamed over the target,
// so that a reader sees either the old contents or the whole new file, never
// part of one. On the standard library and the C runtime's file calls alone,
// on Linux and on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace Kestrino {

// A file created for writing beside a target, under a name nothing else
// uses, that is removed again unless it is renamed over the target. Each
// step returns false with the reason in Reason.
class TTempFile {
 public:
  TTempFile() = default;
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // The name is hidden (a leading dot) and carries the process id and a
  // counter, so that writers of the same target in other processes or
  // threads do not collide; an exclusive create guards against the rest.
  bool Create(const std::string& Target, std::string& Reason);

  bool Write(const uint8_t* Data, size_t Bytes, std::string& Reason);

  // Flushes the data to the disk before the rename: otherwise a crash soon
  // after could leave the renamed file empty on some file systems, which is
  // the half-written file this class exists to prevent.
  bool Close(std::string& Reason);

  bool RenameOver(const std::string& Target, std::string& Reason);

 private:
  int File = -1;
  std::filesystem::path Path;
};

// The text of an errno value.
std::string ErrnoText(int Code);

}  // namespace Kestrino
