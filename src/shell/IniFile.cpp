#include "shell/IniFile.h"

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/IniEncoding.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t NoLine = static_cast<size_t>(-1);

// One line of the file, as offsets into its bytes.
struct TLine {
  size_t Begin = 0;  // first byte of the text
  size_t End = 0;    // end of the text: the "\n" or "\r\n" that ends it, or the end of the file
  size_t Next = 0;   // first byte after the line ending
};

enum class TLineKind { Blank, Comment, Section, Key, Other };

struct TLineMeaning {
  TLineKind Kind = TLineKind::Other;
  std::string_view Name;   // the section or key name, trimmed
  std::string_view Value;  // a key's value, trimmed, quotes kept
  size_t ValueBegin = 0;   // where a new value goes, from the start of the line
};

TLineMeaning ParseLine(std::string_view Text) {
  TLineMeaning Meaning;
  const std::string_view Content = TrimBlanks(Text);
  if (Content.empty()) {
    Meaning.Kind = TLineKind::Blank;
  } else if (Content[0] == ';' || Content[0] == '#') {
    Meaning.Kind = TLineKind::Comment;
  } else if (Content[0] == '[') {
    const size_t Close = Content.find(']');
    if (Close != std::string_view::npos) {
      Meaning.Kind = TLineKind::Section;
      Meaning.Name = TrimBlanks(Content.substr(1, Close - 1));
    }
  } else if (const size_t Equals = Text.find('='); Equals != std::string_view::npos) {
    Meaning.Kind = TLineKind::Key;
    Meaning.Name = TrimBlanks(Text.substr(0, Equals));
    Meaning.Value = TrimBlanks(Text.substr(Equals + 1));
    // The blanks after '=' stay in front of the new value, unless there is
    // no old value for them to separate.
    Meaning.ValueBegin = Meaning.Value.empty()
                             ? Equals + 1
                             : static_cast<size_t>(Meaning.Value.data() - Text.data());
  }
  return Meaning;
}

// A file's bytes cut into lines, and where one key of it is.
class TIniText {
 public:
  explicit TIniText(std::string_view Content) : Bytes(Content) {
    if (Bytes.starts_with(ByteOrderMark)) BodyBegin = ByteOrderMark.size();
    size_t Start = BodyBegin;
    while (Start < Bytes.size()) {
      TLine Line;
      Line.Begin = Start;
      const size_t Feed = Bytes.find('\n', Start);
      if (Feed == std::string_view::npos) {
        Line.End = Line.Next = Bytes.size();
        // A carriage return at the very end is half a CRLF, not text.
        if (Bytes.back() == '\r') Line.End = Bytes.size() - 1;
      } else {
        Line.End = Feed > Start && Bytes[Feed - 1] == '\r' ? Feed - 1 : Feed;
        Line.Next = Feed + 1;
      }
      Lines.push_back(Line);
      Start = Line.Next;
    }
  }

  std::string_view Text(size_t Index) const {
    return Bytes.substr(Lines[Index].Begin, Lines[Index].End - Lines[Index].Begin);
  }

  // The ending of the first line; Otherwise when no line has one.
  std::string_view LineEnding(std::string_view Otherwise) const {
    const size_t Feed = Bytes.find('\n');
    if (Feed == std::string_view::npos) return Otherwise;
    return Feed > 0 && Bytes[Feed - 1] == '\r' ? "\r\n" : "\n";
  }

  // Finds the first section named Section and, in it, the first line of Key.
  void Locate(std::string_view Section, std::string_view Key) {
    size_t I = 0;
    while (I < Lines.size()) {
      const TLineMeaning Line = ParseLine(Text(I));
      if (Line.Kind == TLineKind::Section && SameSettingsName(Line.Name, Section)) break;
      ++I;
    }
    if (I == Lines.size()) return;
    SectionLine = I;
    SectionEnd = Lines.size();
    for (size_t J = I + 1; J < Lines.size(); ++J) {
      const TLineMeaning Line = ParseLine(Text(J));
      if (Line.Kind == TLineKind::Section) {
        SectionEnd = J;
        return;
      }
      if (KeyLine == NoLine && Line.Kind == TLineKind::Key && SameSettingsName(Line.Name, Key)) {
        KeyLine = J;
        KeyMeaning = Line;
      }
    }
  }

  std::string_view Bytes;
  size_t BodyBegin = 0;  // after the byte-order mark, if any
  std::vector<TLine> Lines;
  size_t SectionLine = NoLine;  // the header of the section found
  size_t SectionEnd = NoLine;   // the line after the section
  size_t KeyLine = NoLine;      // the line of the key found
  TLineMeaning KeyMeaning;      // what that line says
};

// Reads a whole regular file of at most MaxIniFileSize bytes and decodes
// it. False, with the reason, when it exists but cannot be read so; Missing
// is set when there is no file at all.
bool ReadWholeFile(const fs::path& Path, std::string& Text, TTextEncoding& Encoding, bool& Missing,
                   std::string& Reason) {
  Missing = false;
  Encoding = TTextEncoding::Bytes;
  std::error_code Code;
  const fs::file_status Status = fs::status(Path, Code);
  if (Status.type() == fs::file_type::not_found) {
    Missing = true;
    return true;
  }
  if (Code) {
    Reason = Code.message();
    return false;
  }
  // Only regular files: a FIFO or a device could block or never end.
  if (Status.type() != fs::file_type::regular) {
    Reason = "it is not a regular file";
    return false;
  }
  errno = 0;
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    Reason = errno != 0 ? std::generic_category().message(errno) : "it cannot be opened";
    return false;
  }
  // In pieces up to the limit, not by the size asked beforehand: the file may
  // change in between, and a huge one is given up on without reading it all.
  std::string Bytes;
  std::vector<char> Piece(64 * 1024);
  while (In.read(Piece.data(), static_cast<std::streamsize>(Piece.size())) || In.gcount() > 0) {
    Bytes.append(Piece.data(), static_cast<size_t>(In.gcount()));
    if (Bytes.size() > MaxIniFileSize) {
      Reason = "the file is larger than " + std::to_string(MaxIniFileSize >> 20) +
               " MiB, too large to edit";
      return false;
    }
  }
  if (In.bad()) {
    Reason = "it cannot be read";
    return false;
  }
  if (!DecodeIniText(Bytes, Encoding, Text)) {
    Reason = "its UTF-16 text ends in half a character";
    return false;
  }
  return true;
}

bool HasLineBreak(std::string_view Text) { return Text.find_first_of("\r\n") != Text.npos; }

void CheckWritable(std::string_view Section, std::string_view Key, std::string_view Value) {
  const std::string_view Name = TrimBlanks(Key);
  if (HasLineBreak(Section) || Section.find(']') != Section.npos) {
    throw std::invalid_argument("INI section name cannot be stored: " + std::string(Section));
  }
  if (HasLineBreak(Key) || Key.find('=') != Key.npos || Name.empty() || Name[0] == ';' ||
      Name[0] == '#' || Name[0] == '[') {
    throw std::invalid_argument("INI key name cannot be stored: " + std::string(Key));
  }
  if (HasLineBreak(Value)) {
    throw std::invalid_argument("INI value cannot be stored on one line: " + std::string(Value));
  }
}

// The file's bytes with Key in Section set to Value; NewLines ends the lines
// of a file that has no line ending yet.
std::string WithValue(std::string_view Old, std::string_view Section, std::string_view Key,
                      std::string_view Value, TNewLines NewLines) {
  TIniText Text(Old);
  Text.Locate(Section, Key);
  const std::string_view Ending = Text.LineEnding(NewLines == TNewLines::CrLf ? "\r\n" : "\n");
  std::string New;
  New.reserve(Old.size() + Section.size() + Key.size() + Value.size() + 8);
  // Before adding lines after the last one, give it its ending.
  const auto EndLastLine = [&] {
    if (New.size() <= Text.BodyBegin || New.back() == '\n') return;
    if (New.back() == '\r') {
      New += '\n';
    } else {
      New += Ending;
    }
  };

  if (Text.KeyLine != NoLine) {
    const TLine& Line = Text.Lines[Text.KeyLine];
    New.append(Old.substr(0, Line.Begin + Text.KeyMeaning.ValueBegin));
    New.append(Value);
    New.append(Old.substr(Line.End));
  } else if (Text.SectionLine != NoLine) {
    size_t Last = Text.SectionEnd - 1;
    while (ParseLine(Text.Text(Last)).Kind == TLineKind::Blank) --Last;
    const size_t At = Text.Lines[Last].Next;
    New.append(Old.substr(0, At));
    EndLastLine();
    New.append(Key).append("=").append(Value).append(Ending);
    New.append(Old.substr(At));
  } else {
    New.append(Old);
    EndLastLine();
    if (!Text.Lines.empty() &&
        ParseLine(Text.Text(Text.Lines.size() - 1)).Kind != TLineKind::Blank) {
      New.append(Ending);
    }
    New.append("[").append(Section).append("]").append(Ending);
    New.append(Key).append("=").append(Value).append(Ending);
  }
  return New;
}

// Bytes become the whole content of Target, or Target stays as it was and
// the result is false, with the reason.
bool ReplaceFile(TFileWriter& Writer, const fs::path& Target, std::string_view Bytes,
                 std::string& Reason) {
  std::error_code Code;
  if (Target.has_parent_path()) {
    fs::create_directories(Target.parent_path(), Code);
    if (Code) {
      Reason = Code.message();
      return false;
    }
  }
  // rename() would replace an empty directory on some systems; never do that.
  const fs::file_status Status = fs::status(Target, Code);
  if (Status.type() != fs::file_type::not_found && Status.type() != fs::file_type::regular) {
    Reason = "it is not a regular file";
    return false;
  }
  // The writer keeps the old file's permissions: a settings file that the
  // user made private stays private.
  return Writer.ReplaceFile(Target, Bytes, Reason);
}

}  // namespace

std::optional<std::string> TIniFile::ReadString(const std::string& Section,
                                                const std::string& Key) const {
  std::string Bytes, Reason;
  TTextEncoding Encoding;
  bool Missing = false;
  if (!ReadWholeFile(FilePath, Bytes, Encoding, Missing, Reason) || Missing) return std::nullopt;
  TIniText Text(Bytes);
  Text.Locate(Section, Key);
  if (Text.KeyLine == NoLine) return std::nullopt;
  std::string_view Value = Text.KeyMeaning.Value;
  if (Value.size() >= 2 && Value.front() == Value.back() &&
      (Value.front() == '"' || Value.front() == '\'')) {
    Value = Value.substr(1, Value.size() - 2);
  }
  return std::string(Value);
}

void TIniFile::WriteStrings(const std::string& Section, const std::vector<TSettingsValue>& Values) {
  for (const TSettingsValue& V : Values) CheckWritable(Section, V.Key, V.Value);
  if (Values.empty()) return;
  if (Writer == nullptr) throw ESettingsWriteError(FilePath.string(), "the file is read-only");
  // Through a symbolic link to the file it names, so the link survives.
  std::error_code Code;
  fs::path Target = fs::weakly_canonical(FilePath, Code);
  if (Code) Target = FilePath;

  std::string Text, Reason;
  TTextEncoding Encoding;
  bool Missing = false;
  if (!ReadWholeFile(Target, Text, Encoding, Missing, Reason)) {
    throw ESettingsWriteError(FilePath.string(), Reason);
  }
  for (const TSettingsValue& V : Values) Text = WithValue(Text, Section, V.Key, V.Value, NewLines);
  if (!ReplaceFile(*Writer, Target, EncodeIniText(Encoding, Text), Reason)) {
    throw ESettingsWriteError(FilePath.string(), Reason);
  }
}

}  // namespace Kestrino
