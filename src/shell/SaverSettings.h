// The user's settings and how they are kept in the settings file.
//
// Each setting is one key of SettingsSection (its row of SettingsTable),
// stored as decimal text. A key that is missing, or whose text is not a
// valid number (ParseInteger: the text exactly as the file gives it, already
// trimmed), gives that setting's default, whatever the setting held before.
// Nothing is clamped here: the scene set-up guards its own inputs, and the
// dialog limits what the user can choose.
#pragma once

#include "shell/SettingsFile.h"
#include "shell/SettingsTable.h"

namespace Kestrino {

inline constexpr const char* SettingsSection = "Screen Saver.Kestrino Screen Saver";
inline constexpr const char* SettingsFileName = "KestrinoSS.INI";

// Reads every setting's key, in the table's order. A 32-bit setting takes
// the value read; a byte its low 8 bits (258 gives 2, -1 gives 255).
void LoadSettings(TSettings& Settings, const TSettingsFile& File);

// Writes every setting's key in the same order (keys the file lacks are
// added in it), the bytes as 0 to 255, in one write of the file: all of them
// or, when that fails with ESettingsWriteError, none.
void SaveSettings(const TSettings& Settings, TSettingsFile& File);

}  // namespace Kestrino
