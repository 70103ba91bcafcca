#include "shell/SaverSettings.h"

#include "base/IntegerText.h"

namespace Kestrino {
namespace {

std::optional<int32_t> ReadValue(const TSettingsFile& File, const char* Key) {
  const std::optional<std::string> Text = File.ReadString(SettingsSection, Key);
  return Text ? ParseInteger(*Text) : std::nullopt;
}

}  // namespace

void LoadSettings(TSettings& Settings, const TSettingsFile& File) {
  constexpr TSettings Defaults;
  Settings.NumBalls = ReadValue(File, "NumBalls").value_or(Defaults.NumBalls);
  Settings.Radius = ReadValue(File, "Radius").value_or(Defaults.Radius);
  // The low byte, as a byte variable stores it: 300 becomes 44.
  Settings.RenderMode =
      static_cast<uint8_t>(ReadValue(File, "RenderMode").value_or(Defaults.RenderMode));
  Settings.Restitution =
      static_cast<uint8_t>(ReadValue(File, "Restitution").value_or(Defaults.Restitution));
  Settings.Monitors = static_cast<uint8_t>(ReadValue(File, "Monitors").value_or(Defaults.Monitors));
}

void SaveSettings(const TSettings& Settings, TSettingsFile& File) {
  File.WriteStrings(SettingsSection,
                    {{"NumBalls", std::to_string(Settings.NumBalls)},
                     {"Radius", std::to_string(Settings.Radius)},
                     {"RenderMode", std::to_string(unsigned{Settings.RenderMode})},
                     {"Restitution", std::to_string(unsigned{Settings.Restitution})},
                     {"Monitors", std::to_string(unsigned{Settings.Monitors})}});
}

}  // namespace Kestrino
