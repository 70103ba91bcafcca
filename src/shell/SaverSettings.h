// The four user settings and how they are kept in the settings file.
//
// Each setting is one key of SettingsSection, stored as decimal text. A key
// that is missing, or whose text is not a valid number (ParseSettingValue),
// gives that setting's default, whatever the setting held before. Nothing
// is clamped here: the scene set-up guards its own inputs, and the dialog
// limits what the user can choose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/SettingsFile.h"

namespace Kestrino {

struct TSettings {
  int32_t NumBalls = 5;
  int32_t Radius = 100;      // in display pixels; the room scales, the balls do not
  uint8_t RenderMode = 2;    // 0 flat, 1 Gouraud, 2 Phong, 3 wireframe
  uint8_t Restitution = 85;  // percent
};

inline constexpr const char* SettingsSection = "Screen Saver.Kestrino Screen Saver";
inline constexpr const char* SettingsFileName = "KestrinoSS.INI";

// The value of one key as the store reads it: nothing when the text is not a
// valid number. The text is taken exactly as given (the file has already
// trimmed it), so any blank, sign or letter out of place makes it invalid:
// - longer than two characters and starting "0x" or "0X", or starting "$":
//   the rest is 1 to 8 hexadecimal digits, either case, read as a 32-bit
//   two's-complement pattern ("$FFFFFFFF" is -1); a ninth digit is too many
//   even when it is a leading zero;
// - anything else: an optional '+' or '-' and at least one decimal digit,
//   within the 32-bit range.
std::optional<int32_t> ParseSettingValue(const std::string& Text);

// Reads NumBalls, Radius, RenderMode and Restitution, in that order.
// NumBalls and Radius take the 32-bit value; RenderMode and Restitution its
// low 8 bits (258 gives 2, -1 gives 255).
void LoadSettings(TSettings& Settings, const TSettingsFile& File);

// Writes the four keys in the same order, the bytes as 0 to 255. A failed
// write throws ESettingsWriteError and ends the save there; the keys before
// it stay written.
void SaveSettings(const TSettings& Settings, TSettingsFile& File);

}  // namespace Kestrino
