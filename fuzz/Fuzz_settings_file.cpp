// Whole settings files: the input is the file. Reading any key and loading
// the settings must not crash, and LoadSettings must give exactly what the
// file's values say, defaults where they say nothing valid.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "TempPath.h"
#include "base/IntegerText.h"
#include "shell/IniFile.h"
#include "shell/SaverSettings.h"

using namespace Kestrino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::filesystem::path Path = FuzzScratchDir() / SettingsFileName;
  {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  }
  const TIniFile File(Path);
  TSettings Settings;
  Settings.NumBalls = -7;  // every field is overwritten, whatever it held
  Settings.RenderMode = 99;
  LoadSettings(Settings, File);

  const TSettings Defaults;
  const auto Expected = [&](const char* Key, int32_t Default) {
    const std::optional<std::string> Text = File.ReadString(SettingsSection, Key);
    const std::optional<int32_t> Value = Text ? ParseInteger(*Text) : std::nullopt;
    return Value.value_or(Default);
  };
  FUZZ_CHECK(Settings.NumBalls == Expected("NumBalls", Defaults.NumBalls));
  FUZZ_CHECK(Settings.Radius == Expected("Radius", Defaults.Radius));
  FUZZ_CHECK(Settings.RenderMode ==
             static_cast<uint8_t>(Expected("RenderMode", Defaults.RenderMode)));
  FUZZ_CHECK(Settings.Restitution ==
             static_cast<uint8_t>(Expected("Restitution", Defaults.Restitution)));
  FUZZ_CHECK(Settings.Monitors == static_cast<uint8_t>(Expected("Monitors", Defaults.Monitors)));

  // Any section and key, spelled from the input's first bytes.
  if (Size >= 2) {
    const std::string Name(reinterpret_cast<const char*>(Data), 2);
    (void)File.ReadString(Name, Name);
    (void)File.ReadString("", Name);
  }
  return 0;
}
