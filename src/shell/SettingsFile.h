// The private-profile (INI) store that the settings live in.
//
// Front ends supply where it is: on Linux `TIniFile` on a path under the
// user's configuration directory; on Windows the system's private-profile
// functions. The shell only reads and writes single values.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace Kestrino {

// A value could not be written; the message names the file.
class ESettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSettingsFile {
 public:
  virtual ~TSettingsFile() = default;

  // The value of Key in Section, trimmed; nothing when the file, the section
  // or the key is missing. Section and key names match regardless of case.
  virtual std::optional<std::string> ReadString(const std::string& Section,
                                                const std::string& Key) const = 0;

  // Sets Key in Section to Value, adding the section or the key where
  // missing and keeping everything else in the file. Throws
  // ESettingsWriteError when the file cannot be written.
  virtual void WriteString(const std::string& Section, const std::string& Key,
                           const std::string& Value) = 0;
};

}  // namespace Kestrino
