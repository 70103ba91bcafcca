/*
 * Converts between a settings file's bytes and the 8-bit text its editor works on. Decoding picks
 * the encoding from the first two bytes, and the caller hands it back when encoding so that the
 * file keeps its form. UTF-16 passes through code points both ways, surrogate pairs being joined
 * on the way in and split on the way out; other bytes are copied unchecked.
 */
#include "shell/IniEncoding.h"

#include <cstdint>

namespace Kestrino {
namespace {

constexpr uint32_t Replacement = 0xFFFD;

// A lone surrogate is not refused: 0xD800 takes the three-byte branch as ED A0 80, which NextCode
// reads back as 0xD800.
void AppendUtf8(std::string& Text, uint32_t Code) {
  if (Code < 0x80) {
    Text += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Text += static_cast<char>(0xC0 | Code >> 6);
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Text += static_cast<char>(0xE0 | Code >> 12);
    Text += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Text += static_cast<char>(0xF0 | Code >> 18);
    Text += static_cast<char>(0x80 | (Code >> 12 & 0x3F));
    Text += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

void AppendUnit(std::string& Bytes, TTextEncoding Encoding, uint32_t Unit) {
  const char High = static_cast<char>(Unit >> 8), Low = static_cast<char>(Unit & 0xFF);
  if (Encoding == TTextEncoding::Utf16Le) {
    Bytes += Low;
    Bytes += High;
  } else {
    Bytes += High;
    Bytes += Low;
  }
}

bool IsHighSurrogate(uint32_t Unit) { return Unit >= 0xD800 && Unit < 0xDC00; }
bool IsLowSurrogate(uint32_t Unit) { return Unit >= 0xDC00 && Unit < 0xE000; }

// The code point that starts Text at I, and its length in bytes; U+FFFD of
// one byte where the bytes are no UTF-8. Surrogates of three bytes count, as
// DecodeIniText makes them.
uint32_t NextCode(std::string_view Text, size_t I, size_t& Length) {
  const auto Byte = [&](size_t At) { return static_cast<uint8_t>(Text[At]); };
  // The bounds test makes a sequence cut off by the end of the text fail like a wrong byte.
  const auto Follows = [&](size_t At) { return At < Text.size() && (Byte(At) & 0xC0) == 0x80; };
  const uint8_t Lead = Byte(I);
  // Stays 1 on every failure, so the caller steps over one bad byte and tries again at the next.
  Length = 1;
  if (Lead < 0x80) return Lead;
  size_t Count = 0;
  uint32_t Code = 0, Least = 0;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Count = 1, Code = Lead & 0x1F, Least = 0x80;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Count = 2, Code = Lead & 0x0F, Least = 0x800;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Count = 3, Code = Lead & 0x07, Least = 0x10000;
  } else {
    return Replacement;
  }
  for (size_t K = 1; K <= Count; ++K) {
    if (!Follows(I + K)) return Replacement;
    Code = Code << 6 | (Byte(I + K) & 0x3F);
  }
  // Least catches overlong forms that the lead byte lets through: E0 80 80 gives 0, below 0x800.
  if (Code < Least || Code > 0x10FFFF) return Replacement;
  Length = Count + 1;
  return Code;
}

}  // namespace

bool DecodeIniText(std::string_view Bytes, TTextEncoding& Encoding, std::string& Text) {
  Encoding = TTextEncoding::Bytes;
  if (Bytes.starts_with("\xFF\xFE")) {
    Encoding = TTextEncoding::Utf16Le;
  } else if (Bytes.starts_with("\xFE\xFF")) {
    Encoding = TTextEncoding::Utf16Be;
  } else {
    Text.assign(Bytes);
    return true;
  }
  if (Bytes.size() % 2 != 0) return false;
  const auto Unit = [&](size_t I) -> uint32_t {
    const uint32_t First = static_cast<uint8_t>(Bytes[I]),
                   Second = static_cast<uint8_t>(Bytes[I + 1]);
    return Encoding == TTextEncoding::Utf16Le ? Second << 8 | First : First << 8 | Second;
  };
  Text.clear();
  Text.reserve(Bytes.size());
  // Starts after the two-byte mark, which EncodeIniText writes anew.
  for (size_t I = 2; I < Bytes.size(); I += 2) {
    const uint32_t First = Unit(I);
    // The size is even, so a next unit that begins inside the text is whole.
    if (IsHighSurrogate(First) && I + 2 < Bytes.size() && IsLowSurrogate(Unit(I + 2))) {
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(Text, 0x10000 + ((First - 0xD800) << 10) + (Unit(I + 2) - 0xDC00));
      I += 2;
    } else {
      AppendUtf8(Text, First);
    }
  }
  return true;
}

std::string EncodeIniText(TTextEncoding Encoding, std::string_view Text) {
  if (Encoding == TTextEncoding::Bytes) return std::string(Text);
  std::string Bytes;
  Bytes.reserve(2 * Text.size() + 2);
  AppendUnit(Bytes, Encoding, 0xFEFF);
  for (size_t I = 0; I < Text.size();) {
    size_t Length = 1;
    const uint32_t Code = NextCode(Text, I, Length);
    if (Code >= 0x10000) {
      // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
      // ten DE00.
      AppendUnit(Bytes, Encoding, 0xD800 + ((Code - 0x10000) >> 10));
      AppendUnit(Bytes, Encoding, 0xDC00 + ((Code - 0x10000) & 0x3FF));
    } else {
      AppendUnit(Bytes, Encoding, Code);
    }
    I += Length;
  }
  return Bytes;
}

}  // namespace Kestrino
