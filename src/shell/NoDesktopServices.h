// The OS services where no desktop stands around the saver (a browser, a
// run without a display): no second saver to keep out, no system directory
// and no password library or registry, so the password check lets the user
// through. A front end adds the settings, the cursor and the processors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/Platform.h"

namespace Kestrino {

class TNoDesktopServices : public TOsServices {
 public:
  void Sleep(int32_t) override {}
  bool AcquireInstanceLock(const std::string&) override { return true; }
  std::string SystemDirectory() override { return {}; }
  char PathSeparator() override { return '/'; }
  std::unique_ptr<TSystemLibrary> LoadSystemLibrary(const std::string&) override { return nullptr; }
  std::unique_ptr<TRegistryKey> OpenCurrentUserKey(const std::string&) override { return nullptr; }
};

}  // namespace Kestrino
