// A scratch directory for the targets that go through real files: one per
// process, so that parallel fuzzing jobs never share a file.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace Kestrino {

inline const std::filesystem::path& FuzzScratchDir() {
  static const std::filesystem::path Dir = [] {
    std::filesystem::path P =
        std::filesystem::temp_directory_path() / ("kestrino-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(P);
    return P;
  }();
  return Dir;
}

}  // namespace Kestrino
