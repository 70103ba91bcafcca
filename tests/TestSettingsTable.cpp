// Each setting of the table through every place it reaches: the settings
// file, the dialog's load and save, and the programs' options. A row that
// names the wrong field, key, option or control shows as a setting that
// lands somewhere else, or nowhere.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakeDialog.h"
#include "FakePlatform.h"
#include "shell/CommandOptions.h"
#include "shell/SaverSettings.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

// The settings by their fields' names, which the table does not give: a
// value in the wrong field shows.
std::string Show(const TSettings& S) {
  return "NumBalls " + std::to_string(S.NumBalls) + ", Radius " + std::to_string(S.Radius) +
         ", RenderMode " + std::to_string(unsigned{S.RenderMode}) + ", Restitution " +
         std::to_string(unsigned{S.Restitution}) + ", Monitors " +
         std::to_string(unsigned{S.Monitors});
}

// The file as SaveSettings writes Settings.
std::map<std::string, std::string> Saved(const TSettings& Settings) {
  TFakeSettingsFile File;
  SaveSettings(Settings, File);
  return File.Values;
}

// A value of each setting that is neither its default nor what its control
// shows at first, and differs from every other setting's: the top of its
// range.
struct TCase {
  const char* Field;  // as Show names it
  TSettingId Setting;
  int32_t Value;
};
const TCase Cases[] = {
    {"NumBalls 20", stNumBalls, 20},   {"Radius 200", stRadius, 200},
    {"RenderMode 3", stRenderMode, 3}, {"Restitution 100", stRestitution, 100},
    {"Monitors 2", stMonitors, 2},
};

// The defaults with one field changed, by its name.
std::string ShowWith(const char* Field) {
  const std::string Defaults = Show(TSettings{});
  const std::string Name = std::string(Field).substr(0, std::string(Field).find(' '));
  const size_t At = Defaults.find(Name + " ");
  const size_t End = Defaults.find(',', At);
  return Defaults.substr(0, At) + Field + (End == std::string::npos ? "" : Defaults.substr(End));
}

TEST(SettingsTable, EachSettingThroughTheFile) {
  ASSERT_EQ(std::size(Cases), size_t{stSettingCount});
  for (const TCase& C : Cases) {
    const TSettingInfo& S = SettingsTable[C.Setting];
    SCOPED_TRACE(S.Key);
    EXPECT_EQ(C.Value, S.Range.Max);
    TFakeSettingsFile File;
    File.Values[S.Key] = std::to_string(C.Value);
    TSettings Loaded;
    LoadSettings(Loaded, File);
    EXPECT_EQ(Show(Loaded), ShowWith(C.Field));
    // Saved under its own key, and read back the same.
    std::map<std::string, std::string> Written = Saved(Loaded);
    EXPECT_EQ(Written[S.Key], std::to_string(C.Value));
    // A byte keeps the low 8 bits of what the file says, the others all 32.
    File.Values[S.Key] = std::to_string(C.Value + 256);
    LoadSettings(Loaded, File);
    const bool Byte =
        C.Setting == stRenderMode || C.Setting == stRestitution || C.Setting == stMonitors;
    EXPECT_EQ(S.Field.Get(Loaded), Byte ? C.Value : C.Value + 256);
  }
}

// Opened on a file that holds the value, the dialog shows it in the
// setting's control, and OK writes the file back as it was given.
TEST(SettingsTable, EachSettingThroughTheDialog) {
  for (const TCase& C : Cases) {
    const TSettingInfo& S = SettingsTable[C.Setting];
    SCOPED_TRACE(S.Key);
    TFakeSettingsFile File;
    File.Values[S.Key] = std::to_string(C.Value);
    TFakeControls Controls;
    TSettingsForm Form(File, Controls);
    Form.FormCreate();
    EXPECT_EQ(Controls.Shown[C.Setting], C.Value);
    EXPECT_EQ(Show(Form.Settings()), ShowWith(C.Field));
    Form.OKBitBtnClick();
    EXPECT_TRUE(Controls.Closed);
    TSettings Expected;
    S.Field.Set(Expected, C.Value);
    EXPECT_EQ(File.Values, Saved(Expected));
  }
}

// The options of the settings that have one: the value lands in its
// setting, both ends of the range are taken and one beyond is refused.
TEST(SettingsTable, EachSettingThroughItsOption) {
  const TCommandLine Line{.Program = "p", .Options = SettingOptions()};
  const std::vector<std::string> Named = {"balls", "radius", "mode", "restitution"};
  std::vector<std::string> Taken;
  for (const TProgramOption& O : Line.Options) Taken.push_back(OptionInfo(O.Id).Name);
  EXPECT_EQ(Taken, Named);
  for (const TCase& C : Cases) {
    const TSettingInfo& S = SettingsTable[C.Setting];
    if (S.Option.Name == nullptr) continue;
    SCOPED_TRACE(S.Key);
    const std::string Name = std::string("--") + S.Option.Name;
    const bool Mode = S.Option.Kind == TOptionKind::Mode;
    const auto Text = [&](int32_t V) {
      return Mode ? std::string(RenderModeNames[V]) : std::to_string(V);
    };
    const TParsedOptions P = ParseCommandLine(Line, {Name, Text(C.Value)});
    ASSERT_EQ(P.Error, "");
    TSettings Overridden;
    ApplyOverrides(P.Values, Overridden);
    EXPECT_EQ(Show(Overridden), ShowWith(C.Field));
    EXPECT_EQ(ParseCommandLine(Line, {Name, Text(S.Range.Min)}).Error, "");
    if (!Mode) {
      EXPECT_NE(ParseCommandLine(Line, {Name, Text(S.Range.Min - 1)}).Error, "");
      EXPECT_NE(ParseCommandLine(Line, {Name, Text(S.Range.Max + 1)}).Error, "");
    }
  }
}

}  // namespace
}  // namespace Kestrino
