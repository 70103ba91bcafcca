// An environment variable set or cleared for one scope (POSIX tests).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Kestrino {

// Sets Name to Value (clears it for null) and puts the old value back when
// the scope ends.
class TEnvironment {
 public:
  TEnvironment(const char* AName, const char* Value) : Name(AName) {
    if (const char* Old = std::getenv(Name)) Previous = Old;
    if (Value != nullptr) {
      setenv(Name, Value, 1);
    } else {
      unsetenv(Name);
    }
  }
  ~TEnvironment() {
    if (Previous) {
      setenv(Name, Previous->c_str(), 1);
    } else {
      unsetenv(Name);
    }
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

 private:
  const char* Name;
  std::optional<std::string> Previous;
};

}  // namespace Kestrino
