#include "platform/posix/XScreenSaverList.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/files/TempFile.h"

namespace Kestrino {
namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// The length of the line end at At (LF or CRLF), or 0.
size_t LineEndAt(std::string_view T, size_t At) {
  if (At < T.size() && T[At] == '\n') return 1;
  if (At + 1 < T.size() && T[At] == '\r' && T[At + 1] == '\n') return 2;
  return 0;
}

// Where the `programs:` line starts and where its value (after the colon)
// starts; nothing when the file has none.
std::optional<std::pair<size_t, size_t>> FindProgramsLine(std::string_view T) {
  for (size_t Line = 0; Line < T.size();) {
    size_t I = Line;
    while (I < T.size() && IsBlank(T[I])) ++I;
    if (I < T.size() && T[I] == '*') ++I;
    if (T.substr(I, 8) == "programs") {
      size_t J = I + 8;
      while (J < T.size() && IsBlank(T[J])) ++J;
      if (J < T.size() && T[J] == ':') return std::make_pair(Line, J + 1);
    }
    const size_t End = T.find('\n', Line);
    if (End == std::string_view::npos) break;
    Line = End + 1;
  }
  return std::nullopt;
}

// One entry of the list: where its text starts and ends in the file, where
// its separator ("\n") ends (npos without one), and where its "-" stands
// (npos when enabled).
struct TEntry {
  size_t Begin = 0, End = 0, SeparatorEnd = std::string_view::npos;
  size_t Dash = std::string_view::npos;
  size_t TextStart = std::string_view::npos;  // its first character but blanks
  std::string Text;                           // without continuations
};

// The entries of the value that starts at Begin, and where the value ends.
std::vector<TEntry> ReadEntries(std::string_view T, size_t Begin, size_t& ValueEnd) {
  std::vector<TEntry> Entries;
  TEntry Current;
  Current.Begin = Begin;
  size_t I = Begin;
  for (;;) {
    if (I >= T.size() || LineEndAt(T, I) != 0) {
      ValueEnd = I;
      break;
    }
    if (T[I] == '\\') {
      if (const size_t Eol = LineEndAt(T, I + 1)) {
        I += 1 + Eol;  // a continuation
        continue;
      }
      if (I + 1 < T.size() && T[I + 1] == 'n') {
        Current.End = I;
        Current.SeparatorEnd = I + 2;
        Entries.push_back(Current);
        Current = TEntry{};
        Current.Begin = I + 2;
        I += 2;
        continue;
      }
    }
    if (Current.TextStart == std::string_view::npos && !IsBlank(T[I])) Current.TextStart = I;
    Current.Text += T[I];
    ++I;
  }
  Current.End = ValueEnd;
  Entries.push_back(Current);
  // Drop the empty ones, and find each one's "-".
  std::vector<TEntry> Kept;
  for (TEntry& E : Entries) {
    const size_t First = E.Text.find_first_not_of(" \t");
    if (First == std::string::npos) continue;
    E.Text.erase(0, First);
    if (E.Text[0] == '-') {
      for (size_t J = E.Begin; J < E.End; ++J) {
        if (T[J] == '-') {
          E.Dash = J;
          break;
        }
      }
    }
    Kept.push_back(E);
  }
  return Kept;
}

// Whether an entry's command runs kestrino: [-] [VISUAL:] ["NAME"] COMMAND.
bool IsKestrino(std::string Text) {
  std::istringstream In(Text);
  std::string Word;
  In >> Word;
  if (Word == "-")
    In >> Word;
  else if (Word.size() > 1 && Word[0] == '-')
    Word.erase(0, 1);
  if (!Word.empty() && Word.back() == ':') In >> Word;  // a visual, as "GL:"
  if (!Word.empty() && Word[0] == '"') {
    // A name in quotes, perhaps of several words.
    while (Word.size() < 2 || Word.back() != '"') {
      if (!(In >> Word)) return false;
    }
    In >> Word;
  }
  const size_t Slash = Word.rfind('/');
  return (Slash == std::string::npos ? Word : Word.substr(Slash + 1)) == "kestrino";
}

// The file's line end where its `programs:` line ends: CRLF or LF.
std::string_view LineEndOf(std::string_view T, size_t From) {
  const size_t Lf = T.find('\n', From);
  return Lf != std::string_view::npos && Lf > 0 && T[Lf - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

TListEdit AddToProgramsList(std::string_view T) {
  TListEdit Edit{lcNoList, std::string(T)};
  const auto Line = FindProgramsLine(T);
  if (!Line) return Edit;
  size_t ValueEnd = 0;
  const std::vector<TEntry> Entries = ReadEntries(T, Line->second, ValueEnd);
  for (const TEntry& E : Entries) {
    if (!IsKestrino(E.Text)) continue;
    if (E.Dash == std::string_view::npos) {
      Edit.Change = lcAlreadyThere;
      return Edit;
    }
    Edit.Text.erase(E.Dash, 1);
    Edit.Change = lcEnabled;
    return Edit;
  }
  const std::string Eol(LineEndOf(T, Line->first));
  // The new line's indent: the last entry's line's, when it has one.
  std::string Indent = "\t\t\t\t";
  size_t At = ValueEnd;
  std::string Insert;
  if (!Entries.empty()) {
    const TEntry& Last = Entries.back();
    const size_t LineStart = T.rfind('\n', Last.TextStart);
    const size_t S = LineStart == std::string_view::npos ? 0 : LineStart + 1;
    if (S > Line->first) {
      size_t E = S;
      while (E < T.size() && IsBlank(T[E])) ++E;
      if (E > S) Indent = std::string(T.substr(S, E - S));
    }
    At = Last.SeparatorEnd != std::string_view::npos ? Last.SeparatorEnd : ValueEnd;
  }
  std::string NewLine = Indent;
  NewLine.append(XScreenSaverEntry).append("\t\t\t    \\n");
  const bool Separated = !Entries.empty() && Entries.back().SeparatorEnd != std::string_view::npos;
  size_t Eol2 = 0;
  if (At < T.size() && T[At] == '\\' && (Eol2 = LineEndAt(T, At + 1)) != 0) {
    // The last entry's line goes on: ours is a line of its own after it.
    At += 1 + Eol2;
    Insert.append(NewLine).append("\\").append(Eol);
  } else {
    if (!Separated && !Entries.empty()) Insert.append("\\n");
    Insert.append("\\").append(Eol).append(NewLine);
  }
  Edit.Text.insert(At, Insert);
  Edit.Change = lcAdded;
  return Edit;
}

int AddToXScreenSaver(const std::filesystem::path& Home) {
  const std::filesystem::path File = Home / ".xscreensaver";
  std::error_code Error;
  if (!std::filesystem::exists(File, Error)) {
    std::printf(
        "kestrino: there is no %s yet. Start xscreensaver-settings and save its\n"
        "settings once (it writes that file with every hack listed), then run\n"
        "kestrino --add-to-xscreensaver again.\n",
        File.c_str());
    return 1;
  }
  std::ifstream In(File, std::ios::binary);
  std::ostringstream Read;
  if (!In || !std::filesystem::is_regular_file(File, Error)) {
    const int Code = errno;
    std::fprintf(stderr, "kestrino: cannot read %s: %s\n", File.c_str(),
                 In ? "not a file" : ErrnoText(Code).c_str());
    return 1;
  }
  Read << In.rdbuf();
  if (In.bad()) {
    std::fprintf(stderr, "kestrino: cannot read %s: %s\n", File.c_str(), ErrnoText(errno).c_str());
    return 1;
  }
  const std::string Old = Read.str();
  const TListEdit Edit = AddToProgramsList(Old);
  switch (Edit.Change) {
    case lcAlreadyThere:
      std::printf("kestrino: %s already lists Kestrino; nothing changed.\n", File.c_str());
      return 0;
    case lcNoList:
      std::printf(
          "kestrino: %s has no programs: list, so xscreensaver uses its own. Save\n"
          "the settings once in xscreensaver-settings (it writes the list), then run\n"
          "kestrino --add-to-xscreensaver again. Nothing changed.\n",
          File.c_str());
      return 1;
    case lcAdded:
    case lcEnabled:
      break;
  }
  const std::filesystem::path Backup = Home / ".xscreensaver.kestrino-backup";
  TSyncedFileWriter Writer;
  std::string Reason;
  if (!Writer.ReplaceFile(Backup, Old, Reason)) {
    std::fprintf(stderr, "kestrino: cannot write %s: %s; %s is unchanged\n", Backup.c_str(),
                 Reason.c_str(), File.c_str());
    return 1;
  }
  if (!Writer.ReplaceFile(File, Edit.Text, Reason)) {
    std::fprintf(stderr, "kestrino: cannot write %s: %s; it is unchanged\n", File.c_str(),
                 Reason.c_str());
    return 1;
  }
  std::printf("kestrino: %s \"%s\" %s the programs: list of %s (the old file is now %s).\n",
              Edit.Change == lcAdded ? "added" : "enabled", std::string(XScreenSaverEntry).c_str(),
              Edit.Change == lcAdded ? "to" : "in", File.c_str(), Backup.c_str());
  return 0;
}

}  // namespace Kestrino
