/*
 * Carries the settings to and from the file by walking the same table both ways, so a row added
 * there is loaded and saved alike.
 */
#include "shell/SaverSettings.h"

#include <string>
#include <vector>

#include "base/IntegerText.h"

namespace Kestrino {

void LoadSettings(TSettings& Settings, const TSettingsFile& File) {
  for (const TSettingInfo& S : SettingsTable) {
    const std::optional<std::string> Text = File.ReadString(SettingsSection, S.Key);
    // A missing key and a malformed number both end as nullopt, while a stored 0 stays a value and
    // does not become the default.
    const std::optional<int32_t> Value = Text ? ParseInteger(*Text) : std::nullopt;
    S.Field.Set(Settings, Value.value_or(S.Default));
  }
}

void SaveSettings(const TSettings& Settings, TSettingsFile& File) {
  std::vector<TSettingsValue> Values;
  for (const TSettingInfo& S : SettingsTable) {
    Values.push_back({S.Key, std::to_string(S.Field.Get(Settings))});
  }
  // Called only after the loop, so a failure while the texts are built leaves the file untouched.
  File.WriteStrings(SettingsSection, Values);
}

}  // namespace Kestrino
