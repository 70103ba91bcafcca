#include "shell/SaverSettings.h"

#include <algorithm>
#include <string_view>

namespace Kestrino {
namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::optional<int32_t> ParseHex(std::string_view Digits) {
  if (Digits.empty() || Digits.size() > 8) return std::nullopt;
  uint32_t Value = 0;
  for (const char C : Digits) {
    const int Digit = HexDigit(C);
    if (Digit < 0) return std::nullopt;
    Value = Value << 4 | static_cast<uint32_t>(Digit);
  }
  return static_cast<int32_t>(Value);  // the bit pattern: $FFFFFFFF is -1
}

std::optional<int32_t> ParseDecimal(std::string_view Text) {
  const bool Negative = !Text.empty() && Text[0] == '-';
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) Text.remove_prefix(1);
  if (Text.empty()) return std::nullopt;
  // The magnitude stops growing one past the largest that fits, so any
  // number of digits is safe.
  constexpr int64_t Limit = int64_t{1} << 31;
  int64_t Magnitude = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    Magnitude = std::min(Magnitude * 10 + (C - '0'), Limit + 1);
  }
  const int64_t Value = Negative ? -Magnitude : Magnitude;
  if (Value < -Limit || Value >= Limit) return std::nullopt;
  return static_cast<int32_t>(Value);
}

std::optional<int32_t> ReadValue(const TSettingsFile& File, const char* Key) {
  const std::optional<std::string> Text = File.ReadString(SettingsSection, Key);
  return Text ? ParseSettingValue(*Text) : std::nullopt;
}

}  // namespace

std::optional<int32_t> ParseSettingValue(const std::string& Text) {
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    return ParseHex(std::string_view(Text).substr(2));
  }
  if (!Text.empty() && Text[0] == '$') return ParseHex(std::string_view(Text).substr(1));
  return ParseDecimal(Text);
}

void LoadSettings(TSettings& Settings, const TSettingsFile& File) {
  constexpr TSettings Defaults;
  Settings.NumBalls = ReadValue(File, "NumBalls").value_or(Defaults.NumBalls);
  Settings.Radius = ReadValue(File, "Radius").value_or(Defaults.Radius);
  // The low byte, as a byte variable stores it: 300 becomes 44.
  Settings.RenderMode =
      static_cast<uint8_t>(ReadValue(File, "RenderMode").value_or(Defaults.RenderMode));
  Settings.Restitution =
      static_cast<uint8_t>(ReadValue(File, "Restitution").value_or(Defaults.Restitution));
}

void SaveSettings(const TSettings& Settings, TSettingsFile& File) {
  File.WriteString(SettingsSection, "NumBalls", std::to_string(Settings.NumBalls));
  File.WriteString(SettingsSection, "Radius", std::to_string(Settings.Radius));
  File.WriteString(SettingsSection, "RenderMode", std::to_string(unsigned{Settings.RenderMode}));
  File.WriteString(SettingsSection, "Restitution", std::to_string(unsigned{Settings.Restitution}));
}

}  // namespace Kestrino
