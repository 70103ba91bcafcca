// What some standard libraries lack, in one place: the core calls these,
// never the standard's own, for the facilities below. Where the library has
// them (GCC's libstdc++ on Linux and Windows) they are the standard's; the
// libc++ of Debian's emscripten lacks std::bit_cast and the floating-point
// std::from_chars, and gets the stand-ins here.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace Kestrino {

// The bits of Value as a To of the same size, as std::bit_cast.
template <class To, class From>
constexpr To BitCast(const From& Value) noexcept {
  static_assert(sizeof(To) == sizeof(From), "BitCast between types of different sizes");
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(Value);
#else
  return __builtin_bit_cast(To, Value);
#endif
}

// Text as a number in fixed notation without a sign (digits, at most one
// point, at least one digit), to the nearest double; nothing for any other
// text, nor for one beyond the doubles' range. As std::from_chars with
// std::chars_format::fixed on the whole text, minus its sign and "inf" and
// "nan". The stand-in, built everywhere so that it is tested
// against the standard's where there is one: strtod reads more forms
// (exponents, hexadecimal, "inf"), so the text is held to the fixed form
// first, and its conversion rounds correctly (musl's, glibc's).
inline std::optional<double> ReadFixedDecimalByStrtod(std::string_view Text) {
  bool Point = false, Digit = false;
  for (const char C : Text) {
    if (C >= '0' && C <= '9') {
      Digit = true;
    } else if (C == '.' && !Point) {
      Point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!Digit) return std::nullopt;
  const std::string Copy(Text);
  errno = 0;
  const double Value = std::strtod(Copy.c_str(), nullptr);
  if (errno == ERANGE) return std::nullopt;
  return Value;
}

inline std::optional<double> ReadFixedDecimal(std::string_view Text) {
#if defined(__cpp_lib_to_chars)
  if (Text.empty() || Text.front() == '-' || Text.front() == '+') return std::nullopt;
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value, std::chars_format::fixed);
  // "inf" and "nan" are read whatever the format: not fixed notation.
  if (Error != std::errc() || Stop != End || !std::isfinite(Value)) return std::nullopt;
  return Value;
#else
  return ReadFixedDecimalByStrtod(Text);
#endif
}

}  // namespace Kestrino
