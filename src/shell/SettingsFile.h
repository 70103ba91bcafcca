// The private-profile (INI) store that the settings live in.
//
// Front ends supply where it is: `TIniFile` on a path under the user's
// configuration directory on Linux, or in the application-data folder on
// Windows; the page's local storage in a browser. The shell reads single
// values and writes all the values of a save at once.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrino {

// Values could not be written. The message names the file and, where the
// system gives one, the reason: "Unable to write to <file>: <reason>".
class ESettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ESettingsWriteError(const std::string& FileName, const std::string& Reason)
      : std::runtime_error("Unable to write to " + FileName + (Reason.empty() ? "" : ": ") +
                           Reason),
        Why(Reason) {}

  // The reason alone; empty when there is none.
  const std::string& Reason() const { return Why; }

 private:
  std::string Why;
};

// One key and its new value.
struct TSettingsValue {
  std::string Key;
  std::string Value;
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

  // Sets each key of Values in Section to its value, in order, adding the
  // section or a key where missing (a key written twice takes the last
  // value) and keeping everything else in the file. All or nothing: when the
  // store cannot take them all it throws ESettingsWriteError and holds what
  // it held before, even if the process is killed half-way.
  virtual void WriteStrings(const std::string& Section,
                            const std::vector<TSettingsValue>& Values) = 0;

  // WriteStrings of one value.
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
    WriteStrings(Section, {{Key, Value}});
  }
};

}  // namespace Kestrino
