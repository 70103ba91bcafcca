// Where the saver keeps its files for the current user on Linux.
#pragma once

#include <filesystem>

namespace Kestrino {

// $XDG_CONFIG_HOME/kestrino, or ~/.config/kestrino when XDG_CONFIG_HOME is
// unset or empty.
std::filesystem::path UserConfigDir();

// The settings file: KestrinoSS.INI in UserConfigDir().
std::filesystem::path UserSettingsPath();

}  // namespace Kestrino
