/*
 * Builds the user's paths afresh on each call from the environment, falling back on the password
 * database, and neither creates nor checks a directory.
 */
#include "platform/posix/UserPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

std::filesystem::path HomeDir() {
  if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != '\0') return Home;
  if (const passwd* User = getpwuid(getuid()); User != nullptr && User->pw_dir != nullptr) {
    return User->pw_dir;
  }
  // With no home known the result is relative, ./.config/kestrino, and so follows the working
  // directory.
  return ".";
}

}  // namespace

std::filesystem::path UserConfigDir() {
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path Base =
      Xdg != nullptr && *Xdg != '\0' ? std::filesystem::path(Xdg) : HomeDir() / ".config";
  return Base / "kestrino";
}

std::filesystem::path UserSettingsPath() { return UserConfigDir() / SettingsFileName; }

}  // namespace Kestrino
