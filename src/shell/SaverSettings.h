// The user's settings and how they are kept in the settings file.
//
// Each setting is one key of SettingsSection, stored as decimal text. A key
// that is missing, or whose text is not a valid number (ParseInteger: the
// text exactly as the file gives it, already trimmed), gives that setting's
// default, whatever the setting held before. Nothing is clamped here: the
// scene set-up guards its own inputs, and the dialog limits what the user
// can choose.
#pragma once

#include <cstdint>
#include <string>

#include "base/IntegerText.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

struct TSettings {
  int32_t NumBalls = 5;
  int32_t Radius = 100;      // in display pixels; the room scales, the balls do not
  uint8_t RenderMode = 2;    // 0 flat, 1 Gouraud, 2 Phong, 3 wireframe
  uint8_t Restitution = 85;  // percent
  uint8_t Monitors = 0;      // 0 a scene on each monitor, 1 one across all, 2 the primary only
};

inline constexpr const char* SettingsSection = "Screen Saver.Kestrino Screen Saver";
inline constexpr const char* SettingsFileName = "KestrinoSS.INI";

// The values the dialog lets the user choose; the programs' command-line
// options take the same. The settings file is not held to them.
inline constexpr TIntRange NumBallsRange{1, 20};
inline constexpr TIntRange RadiusRange{10, 200};
inline constexpr TIntRange RestitutionRange{10, 100};

// Reads NumBalls, Radius, RenderMode, Restitution and Monitors, in that
// order. NumBalls and Radius take the 32-bit value; the others its low 8 bits
// (258 gives 2, -1 gives 255).
void LoadSettings(TSettings& Settings, const TSettingsFile& File);

// Writes the five keys in the same order (keys the file lacks are added in
// it), the bytes as 0 to 255, in one write of the file: all of them or, when
// that fails with ESettingsWriteError, none.
void SaveSettings(const TSettings& Settings, TSettingsFile& File);

}  // namespace Kestrino
