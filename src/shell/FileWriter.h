// Writing a file whole or not at all.
//
// Only the platform can do this safely: the standard library has no way to
// flush a file or a directory to the disk, without which a crash soon after
// a rename can leave the new file empty. The settings file (`TIniFile`) takes
// a writer from its front end; platform/files/TempFile.h has the one the
// programs use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// windows.h makes ReplaceFile a macro (ReplaceFileA or ReplaceFileW); the
// writer's method keeps its own name in every file that includes this one.
#ifdef ReplaceFile
#undef ReplaceFile
#endif

namespace Kestrino {

class TFileWriter {
 public:
  virtual ~TFileWriter() = default;

  // Bytes become the whole content of Target, or Target stays as it was and
  // the result is false, with the reason in Reason. The new file keeps the
  // permissions of the one it replaces. Target's directory must exist.
  virtual bool ReplaceFile(const std::filesystem::path& Target, std::string_view Bytes,
                           std::string& Reason) = 0;
};

}  // namespace Kestrino
