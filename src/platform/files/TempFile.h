// Writing a file whole or not at all: the data goes to a temporary file
// beside the target, flushed to the disk and then renamed over the target,
// so that a reader sees either the old contents or the whole new file, never
// part of one. On the C runtime's file calls, on Linux and on Windows. The
// pictures of kestrino-render and the settings file are written this way.
//
// What reaches the disk, in order: the temporary file's data (fsync), the
// directory entry that names it, the rename, and the directory again, so
// that after a power cut the target holds the old file or the new one. On
// Windows the C runtime has no way to flush a directory; the file's data is
// flushed (FlushFileBuffers, through _commit) and the move is
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which
// returns once the move is on the disk (NTFS journals it).
//
// Thread safety: a TTempFile belongs to one thread at a time; any number of
// them, on any threads, may write at once. `TSyncedFileWriter` keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/FileWriter.h"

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
  bool Create(const std::filesystem::path& Target, std::string& Reason);

  // The temporary file's name, while it exists.
  const std::filesystem::path& Path() const { return FilePath; }

  bool Write(const uint8_t* Data, size_t Bytes, std::string& Reason);

  // Flushes the data to the disk before the rename: otherwise a crash soon
  // after could leave the renamed file empty on some file systems, which is
  // the half-written file this class exists to prevent.
  bool Close(std::string& Reason);

  // Flushes the directory, renames the closed file over Target and flushes
  // the directory again. When the second flush fails the target is already
  // replaced, and the result is still true.
  bool RenameOver(const std::filesystem::path& Target, std::string& Reason);

 private:
  int File = -1;
  std::filesystem::path FilePath;
  int Slot = -1;  // where RemoveTempFilesInProgress finds the file's name
};

// Removes the temporary files this process is writing, for a handler of a
// signal that ends the program: async-signal-safe (it reads names stored
// before each file was made, and only unlinks them). The writes in progress
// then fail.
void RemoveTempFilesInProgress();

// Removes the temporary files of Target (TTempFile's names for it, in its
// directory) that a process which has ended left behind, as a kill between
// creating one and renaming it does. A file whose process still runs, this
// one included, may be a write in progress and stays; so does every name not
// made by TTempFile for exactly this target. Process ids are this machine's:
// a directory shared by two machines is not guarded against.
void RemoveStaleTempFiles(const std::filesystem::path& Target);

// Who writes a file: the process's effective user and group and its other
// groups, as POSIX numbers them.
struct TFileUser {
  uint32_t Uid = 0, Gid = 0;
  std::vector<uint32_t> Groups;
};

// Whether Mode's permission bits let User write a file that OwnerUid and
// OwnerGid own: the owner's write bit for its owner, the group's for a member
// of its group, the others' for everyone else. Root is counted as the owner
// of every file, and its owner's bit decides: root may write anything, but a
// file made read-only (mode 400, say) was made so to keep it as it is.
bool ModeLetsWrite(uint32_t Mode, uint32_t OwnerUid, uint32_t OwnerGid, const TFileUser& User);

// Removes the stale temporary files in Directory (as RemoveStaleTempFiles
// does) of every target whose name OwnTarget accepts: a program's own files,
// found without knowing which it was writing when it was killed.
void RemoveStaleTempFilesIn(const std::filesystem::path& Directory,
                            bool (*OwnTarget)(std::string_view));

// The one file writer of the programs, through TTempFile. Before each
// replacement it removes the target's stale temporary files
// (RemoveStaleTempFiles), so that kills do not pile them up. A target the
// user may not write is never replaced, though its folder would let a new
// file be renamed over it: on Linux by its permission bits (ModeLetsWrite),
// on Windows by its read-only attribute.
class TSyncedFileWriter : public TFileWriter {
 public:
  bool ReplaceFile(const std::filesystem::path& Target, std::string_view Bytes,
                   std::string& Reason) override;
};

// The text of an errno value.
std::string ErrnoText(int Code);

}  // namespace Kestrino
