// What some standard libraries lack, in one place: the core calls these,
// never the standard's own, for the facilities below. Where the library has
// them (GCC's libstdc++ on Linux and Windows) they are the standard's; the
// libc++ of Debian's emscripten lacks std::bit_cast and the floating-point
// std::from_chars, and gets the stand-ins here.
#pragma once

#include <charconv>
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
// text. As std::from_chars with std::chars_format::fixed on the whole text,
// minus its sign.
inline std::optional<double> ReadFixedDecimal(std::string_view Text) {
  if (Text.empty() || Text.front() == '-' || Text.front() == '+') return std::nullopt;
#if defined(__cpp_lib_to_chars)
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value, std::chars_format::fixed);
  if (Error != std::errc() || Stop != End) return std::nullopt;
  return Value;
#else
  // strtod reads more forms (exponents, hexadecimal, "inf"): the text is held
  // to the fixed form first. Its conversion rounds correctly (musl's).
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
  return std::strtod(Copy.c_str(), nullptr);
#endif
}

}  // namespace Kestrino
