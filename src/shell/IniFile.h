// The settings store on the standard library: a private-profile (INI) file
// read and written the way the Windows private-profile functions do it,
// except that a write keeps the user's file line for line.
//
// Reading. A line is a section header ("[Name]", anything after the first
// ']' ignored), a comment (first non-blank character ';' or '#'), a key line
// ("Key=Value", split at the first '=') or anything else, which is ignored.
// Section and key names match regardless of ASCII case and of the spaces and
// tabs around them. A value is trimmed of spaces and tabs, then loses one
// pair of matching surrounding quotes ("..." or '...'); nothing inside is
// touched, so a ';' after a value is part of the value, as on Windows. Only
// the first section of a name counts, and in it the first line of a key;
// key lines before the first header belong to no section. Lines end in LF
// or CRLF, and a UTF-8 byte-order mark at the start is skipped. A UTF-16 file (with its byte-order
// mark) is read and written in UTF-16, through UTF-8 (IniEncoding.h); names and values are UTF-8
// there.
//
// Writing changes as little as it can. The values of one write are applied
// in order to the file's text in memory, each as follows:
// - an existing key line keeps everything up to its value (leading
//   whitespace, the key's spelling, the spacing around '='), and the value,
//   with its quotes and trailing blanks, becomes the new one;
// - a missing key becomes "Key=Value" after the last non-blank line of the
//   section, so blank lines that separate it from the next stay where they
//   are, and keys added by one write follow each other in the write's order;
// - a missing section becomes "[Section]" and "Key=Value" at the end of the
//   file, after one blank line if the file has content, and the file and its
//   directory are created if need be.
// Every other byte stays as it was, the byte-order mark included. New lines
// take the ending of the file's first line (the file's given ending for a new
// or one-line file: LF unless the constructor says CRLF), and a last line
// without an ending gets one before anything is added.
//
// A write replaces the whole file once, with all its values, through the
// `TFileWriter` that the front end gives (shell/FileWriter.h): the new
// content goes to a temporary file in the same directory, flushed to the
// disk and renamed over the target only when all of it was written, and
// removed otherwise. A crash, a kill, a power cut or a full disk therefore
// leaves the old file or the new one, never part of either and never some of
// a write's values without the others. A file made without a writer is
// read-only: every write throws. A symbolic link is followed, and the file
// it points to is replaced, so that a linked settings file stays linked.
//
// Absurd files. A file larger than MaxIniFileSize, anything that is not a
// regular file, or a UTF-16 file of an odd number of bytes reads as empty,
// and writing to it throws rather than replace content that was never read.
// Binary data is read as lines like any other text and at worst matches
// nothing; lines may be any length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/FileWriter.h"
#include "shell/SettingsFile.h"

namespace Kestrino {

// Settings files are a few hundred bytes; anything past this is not one.
inline constexpr std::uintmax_t MaxIniFileSize = 1 << 20;

// How lines end in a new file, or after a file's only line.
enum class TNewLines { Lf, CrLf };

class TIniFile : public TSettingsFile {
 public:
  // Nothing is read or created until a value is read or written. AWriter, if
  // any, must outlive the file.
  explicit TIniFile(std::filesystem::path Path, TFileWriter* AWriter = nullptr,
                    TNewLines ANewLines = TNewLines::Lf)
      : FilePath(std::move(Path)), Writer(AWriter), NewLines(ANewLines) {}

  const std::filesystem::path& Path() const { return FilePath; }

  // Nothing when the file cannot be read (missing, too large, not a regular
  // file) or has no such section or key; an empty string for "Key=".
  std::optional<std::string> ReadString(const std::string& Section,
                                        const std::string& Key) const override;

  // Throws ESettingsWriteError("Unable to write to <path>: <reason>") when
  // the file cannot be read in full or cannot be replaced, or has no writer;
  // the old file is then as it was. Throws std::invalid_argument, before
  // anything is read or written, for a name or value that the file could not
  // hold as given: a line break anywhere, ']' in the section, '=' in a key,
  // or a key that is blank or would read as a comment or header. No values:
  // nothing is touched.
  void WriteStrings(const std::string& Section, const std::vector<TSettingsValue>& Values) override;

 private:
  std::filesystem::path FilePath;
  TFileWriter* Writer;
  TNewLines NewLines;
};

}  // namespace Kestrino
