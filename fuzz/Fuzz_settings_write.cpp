// The settings writer's round trip. The input gives a section, two keys and
// their values, and the old file. After WriteString of the first:
// - the value reads back as written (when reading would not trim or unquote
//   it);
// - at most one line of the old file changed, every other byte is where it
//   was, and at most the lines of a new section were added;
// - writing the same value again changes nothing (unless it starts with a
//   blank, see below);
// - no temporary file is left behind;
// - a write of both values at once gives the same file as two writes in
//   turn, and each value reads back (the second when both keys are one).
// Names the file could not hold must be refused with invalid_argument and
// leave the file as it was, in a write of several values too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "TempPath.h"
#include "platform/files/TempFile.h"
#include "shell/IniFile.h"

using namespace Kestrino;

namespace {

std::string ReadAll(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

bool ReadsAsWritten(const std::string& Value) {
  if (Value.empty()) return true;
  const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  if (Blank(Value.front()) || Blank(Value.back())) return false;
  const bool Quoted = Value.size() >= 2 && Value.front() == Value.back() &&
                      (Value.front() == '"' || Value.front() == '\'');
  return !Quoted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Input(Data, Size);
  const std::string Section = Input.ConsumeRandomLengthString(40);
  const std::string Key = Input.ConsumeRandomLengthString(40);
  const std::string Value = Input.ConsumeRandomLengthString(80);
  const std::string Key2 = Input.ConsumeRandomLengthString(40);
  const std::string Value2 = Input.ConsumeRandomLengthString(80);
  std::string Old = Input.ConsumeRemainingBytesAsString();
  // The byte-level checks below are about 8-bit files: a file that starts
  // with a UTF-16 byte-order mark is edited as UTF-16 text (the settings
  // tests cover it), so such an input is taken with a blank line in front.
  if (Old.starts_with("\xFF\xFE") || Old.starts_with("\xFE\xFF")) Old.insert(0, "\n");

  const std::filesystem::path Dir = FuzzScratchDir();
  const std::filesystem::path Path = Dir / "write.ini";
  {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Old;
  }
  TSyncedFileWriter Writer;
  TIniFile File(Path, &Writer);
  try {
    File.WriteString(Section, Key, Value);
  } catch (const std::invalid_argument&) {
    FUZZ_CHECK(ReadAll(Path) == Old);
    return 0;
  }
  const std::string New = ReadAll(Path);

  if (ReadsAsWritten(Value)) {
    const std::optional<std::string> Back = File.ReadString(Section, Key);
    FUZZ_CHECK(Back && *Back == Value);
  }

  // The bytes that differ: Old[Prefix, Old.size() - Suffix) became
  // New[Prefix, New.size() - Suffix).
  const size_t Common = std::min(Old.size(), New.size());
  size_t Prefix = 0;
  while (Prefix < Common && Old[Prefix] == New[Prefix]) ++Prefix;
  size_t Suffix = 0;
  while (Suffix < Common - Prefix && Old[Old.size() - 1 - Suffix] == New[New.size() - 1 - Suffix]) {
    ++Suffix;
  }
  const auto Count = [](const std::string& S, size_t From, size_t To) {
    return std::count(S.begin() + static_cast<std::ptrdiff_t>(From),
                      S.begin() + static_cast<std::ptrdiff_t>(To), '\n');
  };
  FUZZ_CHECK(Count(Old, Prefix, Old.size() - Suffix) == 0);
  FUZZ_CHECK(Count(New, Prefix, New.size() - Suffix) <= 4);

  // Blanks in front of a value join those kept after '=', so only a value
  // that starts with something else is written the same way twice.
  if (!Value.empty() && Value[0] != ' ' && Value[0] != '\t') {
    File.WriteString(Section, Key, Value);
    FUZZ_CHECK(ReadAll(Path) == New);
  }

  size_t Entries = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    (void)Entry;
    ++Entries;
  }
  FUZZ_CHECK(Entries == 1);

  // Both values at once, against the two in turn.
  const auto Restore = [&] {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Old;
  };
  Restore();
  try {
    File.WriteString(Section, Key2, Value2);
  } catch (const std::invalid_argument&) {
    Restore();
    try {
      File.WriteStrings(Section, {{Key, Value}, {Key2, Value2}});
      FUZZ_CHECK(false);
    } catch (const std::invalid_argument&) {
    }
    FUZZ_CHECK(ReadAll(Path) == Old);
    return 0;
  }
  Restore();
  File.WriteString(Section, Key, Value);
  File.WriteString(Section, Key2, Value2);
  const std::string Sequence = ReadAll(Path);
  Restore();
  File.WriteStrings(Section, {{Key, Value}, {Key2, Value2}});
  FUZZ_CHECK(ReadAll(Path) == Sequence);
  if (ReadsAsWritten(Value2)) FUZZ_CHECK(File.ReadString(Section, Key2) == Value2);
  if (ReadsAsWritten(Value) && !SameSettingsName(Key, Key2)) {
    FUZZ_CHECK(File.ReadString(Section, Key) == Value);
  }
  return 0;
}
