// The encodings a private-profile (INI) file comes in, as the Windows
// profile functions read them: UTF-16 when the file starts with its
// byte-order mark (FF FE little-endian, FE FF big-endian), and otherwise
// 8-bit text (the ANSI code page, or UTF-8 with or without its mark), whose
// bytes are taken as they are.
//
// The settings file's editor (IniFile.h) works on 8-bit text, so a UTF-16
// file is turned into UTF-8 for it and back. The round trip keeps every code
// unit: a surrogate without its partner becomes the three bytes UTF-8 would
// give its value, and comes back as itself.
#pragma once

#include <string>
#include <string_view>

namespace Kestrino {

enum class TTextEncoding { Bytes, Utf16Le, Utf16Be };

// Bytes as 8-bit text: a UTF-16 file as UTF-8 without its byte-order mark,
// anything else unchanged. False, with Text undefined, for a UTF-16 file of
// an odd number of bytes: half a code unit cannot be kept.
bool DecodeIniText(std::string_view Bytes, TTextEncoding& Encoding, std::string& Text);

// The inverse: Text in Encoding, a UTF-16 file with its byte-order mark.
// Bytes that are no UTF-8 (which DecodeIniText never makes) become U+FFFD.
std::string EncodeIniText(TTextEncoding Encoding, std::string_view Text);

}  // namespace Kestrino
