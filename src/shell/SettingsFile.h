// The private-profile (INI) store that the settings live in.
//
// Front ends supply where it is: on Linux `TIniFile` on a path under the
// user's configuration directory; on Windows the system's private-profile
// functions. The shell only reads and writes single values.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Kestrino {

// A value could not be written; the message names the file.
class ESettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text without the spaces and tabs at either end, as a settings store
// trims its names and values.
inline std::string_view TrimBlanks(std::string_view Text) {
  constexpr std::string_view Blanks = " \t";
  const size_t First = Text.find_first_not_of(Blanks);
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

// Whether A and B name the same section or key: trimmed, and alike but for
// the case of ASCII letters (the names are ours; bytes above 127 compare as
// they are, whatever the locale says).
inline bool SameSettingsName(std::string_view A, std::string_view B) {
  const auto Lower = [](char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
  };
  A = TrimBlanks(A);
  B = TrimBlanks(B);
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    if (Lower(A[I]) != Lower(B[I])) return false;
  }
  return true;
}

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
