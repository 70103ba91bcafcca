#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/TempFile.h"
#include "shell/IniEncoding.h"
#include "shell/IniFile.h"
#include "shell/SaverSettings.h"

#if defined(__unix__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// What the programs write settings with; it keeps no state.
TSyncedFileWriter Writer;

// The UTF-8 byte order mark. A reader must step over it to find a section on the first line, and a
// write must leave it in front.
constexpr const char* Bom = "\xEF\xBB\xBF";
constexpr int32_t MinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TTempDir {
 public:
  TTempDir() {
    // Shared by all objects of the class, so two directories made in one process get different
    // names even if the random part repeats.
    static std::atomic<unsigned> Serial{0};
    std::random_device Seed;
    for (int Attempt = 0; Attempt < 100 && Path.empty(); ++Attempt) {
      fs::path Candidate =
          fs::temp_directory_path() /
          ("kestrino-settings-" + std::to_string(Seed()) + "-" + std::to_string(Serial++));
      // create_directory returns false when the directory is already there. Path is then left
      // empty and the next name is tried, so the destructor removes only a directory that was made
      // here.
      if (fs::create_directory(Candidate)) Path = Candidate;
    }
    if (Path.empty()) ADD_FAILURE() << "no temporary directory";
  }
  ~TTempDir() {
    // The overload with an error code reports a failed removal there instead of throwing, which
    // would end the program if it happened in a destructor.
    std::error_code Code;
    fs::remove_all(Path, Code);
  }
  // A copy would remove the directory while the first object still uses it.
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  fs::path operator/(const std::string& Name) const { return Path / Name; }

  // Everything in the directory, recursively, as sorted relative names: a
  // temporary file left behind shows up here.
  std::vector<std::string> Entries() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::recursive_directory_iterator(Path)) {
      // generic_string separates with forward slashes on every platform, so expected names can be
      // written as "a/b/Settings.ini".
      Names.push_back(Entry.path().lexically_relative(Path).generic_string());
    }
    // The directory iterator gives no fixed order, and the tests compare whole lists.
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  fs::path Path;
};

void WriteBytes(const fs::path& Path, const std::string& Bytes) {
  // Binary mode keeps "\n" and "\r\n" as given; text mode on Windows would turn each "\n" into
  // "\r\n" and spoil the line ending cases.
  std::ofstream Out(Path, std::ios::binary);
  Out << Bytes;
  // ASSERT_TRUE leaves only this function, so the calling test runs on after a failure here. It
  // also requires the function to return void.
  ASSERT_TRUE(Out.good()) << Path;
}

// The bytes of a regular file; empty for anything else.
std::string ReadBytes(const fs::path& Path) {
  // Entries lists directories too, and a caller may pass each of its names here; a directory or a
  // missing file gives the empty string.
  if (!fs::is_regular_file(Path)) return {};
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The five settings as text: comparable, and readable in a failure (the
// bytes would print as characters).
std::string Show(const TSettings& Settings) {
  return "{" + std::to_string(Settings.NumBalls) + ", " + std::to_string(Settings.Radius) + ", " +
         std::to_string(unsigned{Settings.RenderMode}) + ", " +
         std::to_string(unsigned{Settings.Restitution}) + ", " +
         std::to_string(unsigned{Settings.Monitors}) + "}";
}

// The message a failed write must carry, or "no exception".
std::string WriteFailure(TIniFile& File, const std::string& Value = "7") {
  // Only the write error is turned into text. An exception of an unrelated type, such as the one
  // for a bad name, passes through and fails the test.
  try {
    File.WriteString("S", "Key", Value);
  } catch (const ESettingsWriteError& Error) {
    return Error.what();
  }
  return "no exception";
}

TEST(SettingsIniRead, Table) {
  struct TCase {
    std::string Content;
    std::optional<std::string> Expected;  // the value of Key in section S
  };
  // Blanks around a value go first, then one pair of matching quotes: " 5 " in quotes keeps its
  // blanks, a doubly quoted 5 keeps the inner pair, and a lone or mismatched quote stays. "Key="
  // gives an empty value while "Key" without "=" gives none. The first matching key in the first
  // matching section counts, so a key that stands only in a second [S] is not found.
  const TCase Cases[] = {
      {"[S]\nKey=5\n", "5"},
      {"[S]\nKey=5", "5"},
      {"[S]\r\nKey=5\r\n", "5"},
      {"[S]\nKey=5\r", "5"},
      {std::string(Bom) + "[S]\nKey=5\n", "5"},
      {"[  s  ]\n\t kEY \t= \t5 \t\n", "5"},
      {"[S] ; trailing text\nKey=5\n", "5"},
      {"[S]\nKey=\"5\"\n", "5"},
      {"[S]\nKey='5'\n", "5"},
      {"[S]\nKey=\" 5 \"\n", " 5 "},
      {"[S]\nKey=\"\"5\"\"\n", "\"5\""},
      {"[S]\nKey=\"5'\n", "\"5'"},
      {"[S]\nKey=\"\n", "\""},
      {"[S]\nKey=5 ; five\n", "5 ; five"},
      {"[S]\nKey=a=b\n", "a=b"},
      {"[S]\nKey=\n", ""},
      {"[S]\nKey\n", std::nullopt},
      {"[S]\n;Key=1\n  # Key=2\nKey=3\n", "3"},
      {"[S]\nKey=1\nKEY=2\n", "1"},
      {"[S]\nOther=1\n[S]\nKey=2\n", std::nullopt},
      {"[T]\nKey=1\n", std::nullopt},
      {"Key=1\n[S]\n", std::nullopt},
      {"[S\nKey=1\n", std::nullopt},
      {"[S]\n[T]\nKey=1\n", std::nullopt},
      {"", std::nullopt},
  };
  TTempDir Dir;
  const fs::path Path = Dir / "Settings.ini";
  for (const TCase& Case : Cases) {
    WriteBytes(Path, Case.Content);
    EXPECT_EQ(TIniFile(Path).ReadString("S", "Key"), Case.Expected) << Case.Content;
  }
  fs::remove(Path);
  EXPECT_EQ(TIniFile(Path).ReadString("S", "Key"), std::nullopt) << "missing file";
  // Opening a path that is a directory must look like a missing file, not raise an error.
  EXPECT_EQ(TIniFile(Dir.Path).ReadString("S", "Key"), std::nullopt) << "a directory";
}

TEST(SettingsIniWrite, ChangesOnlyWhatItMust) {
  struct TCase {
    std::string Before, After;  // after setting Key in section S to 7
  };
  // Only the old value and the blanks after it are replaced, so "kEY =  old value  " becomes "kEY
  // =  7"; where the value is empty, the blanks after "=" go as well. Added lines take the file's
  // own line ending, and an unfinished last line is ended first: "A=1\r" becomes "A=1\r\n" before
  // "Key=7\r\n" follows.
  const TCase Cases[] = {
      // An existing value: everything before it stays, spelling and spacing.
      {"[ s ]\n  kEY =  old value  \nOther=1\n", "[ s ]\n  kEY =  7\nOther=1\n"},
      {"[S]\nKey=\n", "[S]\nKey=7\n"},
      {"[S]\nKey=   \n", "[S]\nKey=7\n"},
      {"[S]\nKey=\"5\"\n", "[S]\nKey=7\n"},
      {"[S]\nKey=1\nKey=2\n", "[S]\nKey=7\nKey=2\n"},
      {"[S]\r\nKey=1\r\n", "[S]\r\nKey=7\r\n"},
      {std::string(Bom) + "[S]\nKey=1", std::string(Bom) + "[S]\nKey=7"},
      // A new key: after the section's last non-blank line.
      {"[S]\nA=1\n\n\n[T]\nB=2\n", "[S]\nA=1\nKey=7\n\n\n[T]\nB=2\n"},
      {"[S]\nA=1\n[T]\n[S]\nKey=2\n", "[S]\nA=1\nKey=7\n[T]\n[S]\nKey=2\n"},
      {"[S]\n;Key=1\n#Key=2\n", "[S]\n;Key=1\n#Key=2\nKey=7\n"},
      {"[S]\nA=1", "[S]\nA=1\nKey=7\n"},
      {"[S]\r\nA=1\r\n", "[S]\r\nA=1\r\nKey=7\r\n"},
      {"[S]\r\nA=1\r", "[S]\r\nA=1\r\nKey=7\r\n"},
      // A new section: at the end, after a blank line.
      {"", "[S]\nKey=7\n"},
      {Bom, std::string(Bom) + "[S]\nKey=7\n"},
      {"[T]\nB=2\n", "[T]\nB=2\n\n[S]\nKey=7\n"},
      {"[T]\nB=2\n\n", "[T]\nB=2\n\n[S]\nKey=7\n"},
      {"[T]\nB=2", "[T]\nB=2\n\n[S]\nKey=7\n"},
      {"[T]\r\nB=2\r\n", "[T]\r\nB=2\r\n\r\n[S]\r\nKey=7\r\n"},
      {"Key=1\n", "Key=1\n\n[S]\nKey=7\n"},
  };
  for (const TCase& Case : Cases) {
    // A new directory for each case, so that a file left by one case cannot be blamed on the next.
    TTempDir Dir;
    const fs::path Path = Dir / "Settings.ini";
    WriteBytes(Path, Case.Before);
    TIniFile File(Path, &Writer);
    File.WriteString("S", "Key", "7");
    EXPECT_EQ(ReadBytes(Path), Case.After) << Case.Before;
    // Read through the object that wrote, which must see its own change.
    EXPECT_EQ(File.ReadString("S", "Key"), "7") << Case.Before;
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"Settings.ini"}) << Case.Before;
  }
}

TEST(SettingsIniWrite, CreatesFileAndDirectories) {
  TTempDir Dir;
  const fs::path Path = Dir / "a/b/Settings.ini";
  TIniFile File(Path, &Writer);
  File.WriteString("S", "Key", "7");
  File.WriteString("S", "Other", "8");
  EXPECT_EQ(ReadBytes(Path), "[S]\nKey=7\nOther=8\n");
  EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"a", "a/b", "a/b/Settings.ini"}));
}

// The programs' writer, counting its replacements.
class TCountingWriter : public TFileWriter {
 public:
  bool ReplaceFile(const fs::path& Target, std::string_view Bytes, std::string& Reason) override {
    ++Calls;
    return Writer.ReplaceFile(Target, Bytes, Reason);
  }
  int Calls = 0;
};

// Several values are applied in order to the text, as single writes would
// be, and the file is replaced once.
TEST(SettingsIniWrite, SeveralValuesInOneReplacement) {
  struct TCase {
    std::string Before;
    std::vector<TSettingsValue> Values;
    TNewLines NewLines;
    std::string After;
  };
  const std::vector<TSettingsValue> Abc = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  const TCase Cases[] = {
      {"", Abc, TNewLines::Lf, "[S]\nA=1\nB=2\nC=3\n"},
      {"", Abc, TNewLines::CrLf, "[S]\r\nA=1\r\nB=2\r\nC=3\r\n"},
      // New keys follow each other in the write's order, wherever the
      // existing ones are.
      {"[S]\nB=old\n\n[T]\nX=1\n", Abc, TNewLines::Lf, "[S]\nB=2\nA=1\nC=3\n\n[T]\nX=1\n"},
      {"[T]\r\nX=1\r\n", Abc, TNewLines::Lf, "[T]\r\nX=1\r\n\r\n[S]\r\nA=1\r\nB=2\r\nC=3\r\n"},
      // The file's own ending wins over the one for new files.
      {"[T]\nX=1\n", {{"A", "1"}}, TNewLines::CrLf, "[T]\nX=1\n\n[S]\nA=1\n"},
      {"[S]\nA=0\n", {{"A", "1"}, {"a", "2"}}, TNewLines::Lf, "[S]\nA=2\n"},
  };
  for (const TCase& Case : Cases) {
    TTempDir Dir;
    const fs::path Path = Dir / "Settings.ini";
    if (!Case.Before.empty()) WriteBytes(Path, Case.Before);
    TCountingWriter Counting;
    TIniFile File(Path, &Counting, Case.NewLines);
    File.WriteStrings("S", Case.Values);
    EXPECT_EQ(ReadBytes(Path), Case.After) << Case.Before;
    EXPECT_EQ(Counting.Calls, 1) << Case.Before;
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"Settings.ini"}) << Case.Before;
  }
}

// A UTF-16 file (as Notepad saves one) is read, and written back in UTF-16
// of its byte order with every other code unit kept, a surrogate without
// its partner too.
std::string Utf16(const std::u16string& Text, bool LittleEndian) {
  std::string Bytes = LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t Unit : Text) {
    const char High = static_cast<char>(Unit >> 8), Low = static_cast<char>(Unit & 0xFF);
    Bytes += LittleEndian ? Low : High;
    Bytes += LittleEndian ? High : Low;
  }
  return Bytes;
}

// The file's bytes as the editor's text and back: every UTF-16 file comes
// back as it was, lone surrogates and all; text that is no UTF-8 (which only
// a value could bring) becomes U+FFFD.
TEST(SettingsIniEncoding, RoundTripsKeepEveryCodeUnit) {
  struct TCase {
    std::string Bytes;
    TTextEncoding Encoding;
    std::string Text;
  };
  const TCase Cases[] = {
      {"", TTextEncoding::Bytes, ""},
      {"[S]\r\nK=\xC4\xFF\xFE", TTextEncoding::Bytes, "[S]\r\nK=\xC4\xFF\xFE"},
      {"\xFF", TTextEncoding::Bytes, "\xFF"},
      {"\xEF\xBB\xBF[S]", TTextEncoding::Bytes, "\xEF\xBB\xBF[S]"},
      {"\xFF\xFE", TTextEncoding::Utf16Le, ""},
      {std::string("\xFF\xFE"
                   "A\0\xE9\0",
                   6),
       TTextEncoding::Utf16Le, "A\xC3\xA9"},
      {std::string("\xFE\xFF\0A\0\xE9", 6), TTextEncoding::Utf16Be, "A\xC3\xA9"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), TTextEncoding::Utf16Le, "\xF0\x9F\x98\x80"},
      {std::string("\xFF\xFE\x00\xD8", 4), TTextEncoding::Utf16Le, "\xED\xA0\x80"},
      {std::string("\xFF\xFE\x00\xDC\x3D\xD8", 6), TTextEncoding::Utf16Le,
       "\xED\xB0\x80\xED\xA0\xBD"},
  };
  for (const TCase& Case : Cases) {
    TTextEncoding Encoding;
    std::string Text;
    ASSERT_TRUE(DecodeIniText(Case.Bytes, Encoding, Text)) << Case.Text;
    EXPECT_EQ(Encoding, Case.Encoding) << Case.Text;
    EXPECT_EQ(Text, Case.Text);
    EXPECT_EQ(EncodeIniText(Encoding, Text), Case.Bytes) << Case.Text;
  }
  TTextEncoding Encoding;
  std::string Text;
  EXPECT_FALSE(
      DecodeIniText("\xFF\xFE"
                    "A",
                    Encoding, Text))
      << "half a code unit";
  const std::pair<std::string, std::string> NoUtf8[] = {
      {"\xC3", "\xFD\xFF"},
      {"\xC0\xAF", "\xFD\xFF\xFD\xFF"},
      {"\xE2\x82", "\xFD\xFF\xFD\xFF"},
      {"\xF4\x90\x80\x80", "\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF"},
      {"a\xFFz", std::string("a\0\xFD\xFFz\0", 6)},
  };
  for (const auto& [Given, Units] : NoUtf8) {
    EXPECT_EQ(EncodeIniText(TTextEncoding::Utf16Le, Given), "\xFF\xFE" + Units);
  }
}

TEST(SettingsIniFile, Utf16FilesStayUtf16) {
  // "; é, a face, a lone surrogate" before the section, in code units.
  const std::u16string Comment = {u';', u' ', 0x00E9, 0xD83D, 0xDE00, u' ', 0xD800, u'x', 0xDC01};
  const std::u16string Before = Comment + u"\r\n[S]\r\nKey = 1\r\n\r\n[T]\r\nX=\u00FC\r\n";
  const std::u16string After = Comment + u"\r\n[S]\r\nKey = 7\r\nNew=8\r\n\r\n[T]\r\nX=\u00FC\r\n";
  for (const bool LittleEndian : {true, false}) {
    SCOPED_TRACE(LittleEndian ? "little-endian" : "big-endian");
    TTempDir Dir;
    const fs::path Path = Dir / "Settings.ini";
    WriteBytes(Path, Utf16(Before, LittleEndian));
    TIniFile File(Path, &Writer);
    EXPECT_EQ(File.ReadString("S", "Key"), "1");
    EXPECT_EQ(File.ReadString("T", "X"), "\xC3\xBC");  // in UTF-8
    File.WriteStrings("S", {{"Key", "7"}, {"New", "8"}});
    EXPECT_EQ(ReadBytes(Path), Utf16(After, LittleEndian));
    EXPECT_EQ(File.ReadString("S", "New"), "8");
  }
}

// Symbolic links and permission bits are POSIX matters: mingw-w64's
// create_symlink is not implemented.
#if defined(__unix__)
// A replacement is a new file, so it must be given the old one's place and
// permissions explicitly.
TEST(SettingsIniWrite, KeepsSymbolicLinkAndPermissions) {
  TTempDir Dir;
  const fs::path Real = Dir / "Real.ini";
  const fs::path Link = Dir / "Link.ini";
  WriteBytes(Real, "[S]\nKey=1\n");
  fs::permissions(Real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(Real, Link);

  TIniFile(Link, &Writer).WriteString("S", "Key", "7");
  EXPECT_TRUE(fs::is_symlink(Link));
  EXPECT_EQ(ReadBytes(Real), "[S]\nKey=7\n");
  EXPECT_EQ(fs::status(Real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"Link.ini", "Real.ini"}));
}

// A file its own user made read-only is not replaced, whoever runs the
// save (root too: the owner's bit decides for root), through a link too; the
// message says why, and the file, its mode and its folder stay as they were.
// Files the owner may write are written, whatever the others' bits say.
TEST(SettingsIniWrite, RefusesAFileItsUserMayNotWrite) {
  using P = fs::perms;
  const struct {
    P Mode;
    bool Written;
  } Cases[] = {
      {P::owner_read, false},
      {P::owner_read | P::group_read | P::others_read, false},
      {P::owner_read | P::group_all | P::others_all, false},
      {P::none, false},
      {P::owner_read | P::owner_write, true},
      {P::owner_write, true},
  };
  for (const auto& Case : Cases) {
    for (const bool ThroughLink : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(Case.Mode)) + (ThroughLink ? " link" : ""));
      TTempDir Dir;
      const fs::path Real = Dir / "Real.ini";
      WriteBytes(Real, "[S]\nKey=1\n");
      fs::permissions(Real, Case.Mode);
      fs::path Path = Real;
      if (ThroughLink) {
        Path = Dir / "Link.ini";
        fs::create_symlink(Real, Path);
      }
      TIniFile File(Path, &Writer);
      if (Case.Written) {
        File.WriteString("S", "Key", "7");
      } else {
        EXPECT_EQ(WriteFailure(File),
                  "Unable to write to " + Path.string() + ": " + ErrnoText(EACCES));
      }
      EXPECT_EQ(fs::status(Real).permissions() & P::all, Case.Mode);
      fs::permissions(Real, P::owner_read | P::owner_write);
      EXPECT_EQ(ReadBytes(Real), Case.Written ? "[S]\nKey=7\n" : "[S]\nKey=1\n");
      EXPECT_EQ(Dir.Entries().size(), ThroughLink ? 2u : 1u) << "a temporary file was left";
    }
  }
}
#endif

// Which write bit counts for whom: the owner's for the owner and for root,
// the group's for a member (by the main group or another), the others' for
// the rest; only that one bit.
TEST(FileWriterPermissions, ModeLetsWriteByTheUsersClass) {
  const TFileUser User{1000, 100, {20, 30}};
  const TFileUser Root{0, 0, {}};
  struct TCase {
    uint32_t Mode, OwnerUid, OwnerGid;
    const TFileUser* Who;
    bool Lets;
  };
  const TCase Cases[] = {
      // The owner: its own bit alone.
      {0600, 1000, 7, &User, true},
      {0200, 1000, 7, &User, true},
      {0400, 1000, 7, &User, false},
      {0477, 1000, 100, &User, false},
      // A member of the file's group: by the main group and by another.
      {0460, 1, 100, &User, true},
      {0460, 1, 30, &User, true},
      {0646, 1, 100, &User, false},
      {0646, 1, 20, &User, false},
      // Everyone else.
      {0442, 1, 7, &User, true},
      {0664, 1, 7, &User, false},
      // Root: the owner's bit, whoever owns the file.
      {0600, 1000, 100, &Root, true},
      {0400, 0, 0, &Root, false},
      {0466, 1000, 0, &Root, false},
      {0200, 5, 5, &Root, true},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ModeLetsWrite(C.Mode, C.OwnerUid, C.OwnerGid, *C.Who), C.Lets)
        << std::oct << C.Mode << " owned by " << std::dec << C.OwnerUid << ":" << C.OwnerGid
        << " for " << C.Who->Uid;
  }
}

// A writer that refuses every file.
class TRefusingWriter : public TFileWriter {
 public:
  // The reason given here does not appear in the error: the test below expects the same message as
  // for a file without a writer.
  bool ReplaceFile(const fs::path&, std::string_view, std::string& Reason) override {
    ++Calls;
    Reason = "refused";
    return false;
  }
  int Calls = 0;
};

// Without a writer the file is read-only; a writer that fails leaves the old
// file as it was. Either way the write says which file it could not write.
TEST(SettingsIniWrite, NeedsAWriterThatWorks) {
  TTempDir Dir;
  const fs::path Path = Dir / "Settings.ini";
  WriteBytes(Path, "[S]\nKey=1\n");
  TRefusingWriter Refusing;
  TIniFile ReadOnly(Path);
  TIniFile Refused(Path, &Refusing);
  for (const auto& [File, Reason] :
       {std::pair{&ReadOnly, "the file is read-only"}, std::pair{&Refused, "refused"}}) {
    EXPECT_EQ(WriteFailure(*File), "Unable to write to " + Path.string() + ": " + Reason);
    EXPECT_EQ(ReadBytes(Path), "[S]\nKey=1\n");
    EXPECT_EQ(File->ReadString("S", "Key"), "1");
  }
  EXPECT_EQ(Refusing.Calls, 1);
  EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"Settings.ini"});
}

TEST(SettingsIniWrite, RejectsWhatALineCannotHold) {
  TTempDir Dir;
  TIniFile File(Dir / "Settings.ini", &Writer);
  const std::pair<std::string, std::string> Names[] = {
      {"S\n", "Key"}, {"S]", "Key"}, {"S", "K\ney"}, {"S", "K=y"},
      {"S", " "},     {"S", ";Key"}, {"S", "[Key]"},
  };
  for (const auto& [Section, Key] : Names) {
    EXPECT_THROW(File.WriteString(Section, Key, "7"), std::invalid_argument) << Section << Key;
  }
  EXPECT_THROW(File.WriteString("S", "Key", "7\r\n[T]"), std::invalid_argument);
  // One value that cannot be stored refuses the whole write.
  EXPECT_THROW(File.WriteStrings("S", {{"A", "1"}, {"B", "2"}, {"K=y", "3"}}),
               std::invalid_argument);
  // And a write of nothing writes nothing.
  File.WriteStrings("S", {});
  EXPECT_TRUE(Dir.Entries().empty());
}

// Each setup makes the write impossible even for root; the write must say
// which file, leave what was there alone and leave no temporary behind.
TEST(SettingsIniWrite, FailureNamesFileAndKeepsOldContent) {
  struct TCase {
    const char* Name;
    std::string Path;  // relative to the test directory
    void (*Setup)(const fs::path& Dir);
    std::string Reason;  // the end of the message
  };
  const TCase Cases[] = {
      {"parent is a file", "Blocker/Settings.ini",
       [](const fs::path& Dir) { WriteBytes(Dir / "Blocker", "[S]\nKey=1\n"); },
       ": " + std::generic_category().message(ENOTDIR)},
      {"target is a directory", "Settings.ini",
       [](const fs::path& Dir) {
         fs::create_directory(Dir / "Settings.ini");
         WriteBytes(Dir / "Settings.ini/Inside", "[S]\nKey=1\n");
       },
       ": it is not a regular file"},
      {"file too large to read", "Settings.ini",
       [](const fs::path& Dir) {
         WriteBytes(Dir / "Settings.ini", "[S]\nKey=1\n" + std::string(MaxIniFileSize, ';'));
       },
       ": the file is larger than 1 MiB, too large to edit"},
      {"half a UTF-16 character", "Settings.ini",
       [](const fs::path& Dir) {
         WriteBytes(Dir / "Settings.ini", std::string("\xFF\xFE[\0S\0]\0\n", 9));
       },
       ": its UTF-16 text ends in half a character"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    Case.Setup(Dir.Path);
    const std::vector<std::string> EntriesBefore = Dir.Entries();
    std::vector<std::string> ContentBefore;
    for (const auto& Name : EntriesBefore) ContentBefore.push_back(ReadBytes(Dir / Name));

    const fs::path Path = Dir / Case.Path;
    TIniFile File(Path, &Writer);
    EXPECT_EQ(File.ReadString("S", "Key"), std::nullopt);
    EXPECT_EQ(WriteFailure(File), "Unable to write to " + Path.string() + Case.Reason);

    EXPECT_EQ(Dir.Entries(), EntriesBefore);
    for (size_t I = 0; I < EntriesBefore.size(); ++I) {
      EXPECT_EQ(ReadBytes(Dir / EntriesBefore[I]), ContentBefore[I]) << EntriesBefore[I];
    }
  }
}

#if defined(__unix__)
// Files may not grow past Limit bytes while this lives: writes beyond fail
// with EFBIG, the way they fail on a full disk.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Limit) {
    getrlimit(RLIMIT_FSIZE, &Old);
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Old;
    Small.rlim_cur = Limit;
    Active = setrlimit(RLIMIT_FSIZE, &Small) == 0;
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

  bool Active = false;

 private:
  rlimit Old{};
  void (*OldHandler)(int) = SIG_DFL;
};

TEST(SettingsIniWrite, FullDiskKeepsOldFile) {
  TTempDir Dir;
  const fs::path Path = Dir / "Settings.ini";
  WriteBytes(Path, "[S]\nKey=1\n");
  TIniFile File(Path, &Writer);
  std::string Message;
  {
    TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Active);
    Message = WriteFailure(File, std::string(10000, '7'));
  }
  // The system's reason: a full disk says "No space left on device".
  EXPECT_EQ(Message, "Unable to write to " + Path.string() + ": " + ErrnoText(EFBIG));
  EXPECT_EQ(ReadBytes(Path), "[S]\nKey=1\n");
  EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"Settings.ini"});
}
#endif

#if defined(__unix__)
// A process that waits until it is let go, and the id of one that has
// ended.
class TOtherProcesses {
 public:
  TOtherProcesses() {
    if (::pipe(Hold) != 0) ADD_FAILURE() << "no pipe";
    Live = ::fork();
    if (Live == 0) {
      ::close(Hold[1]);
      char Byte;
      while (::read(Hold[0], &Byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(Hold[0]);
    Dead = ::fork();
    if (Dead == 0) ::_exit(0);
    ::waitpid(Dead, nullptr, 0);
  }
  ~TOtherProcesses() {
    ::close(Hold[1]);
    ::waitpid(Live, nullptr, 0);
  }
  TOtherProcesses(const TOtherProcesses&) = delete;
  TOtherProcesses& operator=(const TOtherProcesses&) = delete;

  pid_t Live = -1, Dead = -1;

 private:
  int Hold[2] = {-1, -1};
};

// A save removes the temporary files of the settings file that killed
// writers left, and nothing else: not a live writer's, not this process's,
// not another file's, not a name merely like ours.
TEST(SettingsIniWrite, SaveRemovesStaleTemporaryFilesOnly) {
  TOtherProcesses Others;
  const std::string Dead = std::to_string(Others.Dead), Live = std::to_string(Others.Live),
                    Own = std::to_string(::getpid());
  struct TCase {
    std::string Name;
    bool Removed;
  };
  const TCase Cases[] = {
      {".Settings.ini." + Dead + "-0.tmp", true},
      {".Settings.ini." + Dead + "-4294967295.tmp", true},
      {".Settings.ini." + Live + "-0.tmp", false},
      {".Settings.ini." + Own + "-0.tmp", false},
      {".Other.ini." + Dead + "-0.tmp", false},
      {".Settings.ini2." + Dead + "-0.tmp", false},
      {"Settings.ini." + Dead + "-0.tmp", false},
      {".Settings.ini." + Dead + "-0.tmp.bak", false},
      {".Settings.ini." + Dead + ".tmp", false},
      {".Settings.ini." + Dead + "-.tmp", false},
      {".Settings.ini.+" + Dead + "-0.tmp", false},
      {".Settings.ini.0-0.tmp", false},
      {".Settings.ini.99999999999999999999-0.tmp", false},
  };
  TTempDir Dir;
  std::vector<std::string> Kept = {"Settings.ini", "sub", "sub/.Settings.ini." + Dead + "-0.tmp"};
  for (const TCase& Case : Cases) {
    WriteBytes(Dir / Case.Name, "half a file");
    if (!Case.Removed) Kept.push_back(Case.Name);
  }
  // A directory by our name is no file of ours, nor one in another folder.
  fs::create_directories(Dir / ("." + std::string("Settings.ini.") + Dead + "-1.tmp"));
  Kept.push_back(".Settings.ini." + Dead + "-1.tmp");
  fs::create_directories(Dir / "sub");
  WriteBytes(Dir / "sub" / (".Settings.ini." + Dead + "-0.tmp"), "half a file");
  std::sort(Kept.begin(), Kept.end());

  TIniFile(Dir / "Settings.ini", &Writer).WriteString("S", "Key", "7");
  EXPECT_EQ(Dir.Entries(), Kept);
}
#endif

TEST(SettingsIniFile, SurvivesAbsurdFiles) {
  TTempDir Dir;
  const fs::path Path = Dir / "Settings.ini";
  // One object serves all the contents below. It has to read the file anew on each call, since the
  // test replaces the file behind its back.
  TIniFile File(Path, &Writer);

  // Over the size limit: read as nothing, even though the key is there.
  WriteBytes(Path, "[S]\nKey=1\n" + std::string(MaxIniFileSize, '\n'));
  // The key stands in the first ten bytes, so finding nothing shows that the file is refused whole
  // and not cut off at the limit.
  EXPECT_EQ(File.ReadString("S", "Key"), std::nullopt);

  // Just within it, as one line: read.
  WriteBytes(Path, "[S]\nKey=" + std::string(MaxIniFileSize - 8, 'x'));
  // "[S]\nKey=" takes 8 bytes, so the file is exactly MaxIniFileSize long: the limit itself is
  // still allowed.
  EXPECT_EQ(File.ReadString("S", "Key"), std::string(MaxIniFileSize - 8, 'x'));

  // Random bytes: nothing matches, and a write keeps every one of them.
  std::mt19937 Random(12345);
  // The generator's output is fixed by the C++ standard, so a given seed yields the same bytes
  // everywhere and a failure can be repeated.
  std::string Garbage(65536, '\0');
  for (char& Byte : Garbage) Byte = static_cast<char>(Random());
  WriteBytes(Path, Garbage);
  EXPECT_EQ(File.ReadString("S", "Key"), std::nullopt);
  File.WriteString("S", "Key", "7");
  const std::string After = ReadBytes(Path);
  EXPECT_EQ(After.substr(0, Garbage.size()), Garbage);
  // The longest addition is a line ending, a blank line, "[S]" and "Key=7", which with "\r\n"
  // comes to 2 + 2 + 5 + 7 = 16 bytes. Anything from 20 up would mean that more than the key was
  // added.
  EXPECT_LT(After.size(), Garbage.size() + 20);
  EXPECT_EQ(File.ReadString("S", "Key"), "7");
}

TEST(SaverSettings, MissingFileGivesDefaults) {
  TTempDir Dir;
  // No field starts at its default, so each one shows that loading set it.
  TSettings Settings{1, 2, 3, 4, 5};
  LoadSettings(Settings, TIniFile(Dir / SettingsFileName));
  EXPECT_EQ(Show(Settings), Show(TSettings{5, 100, 2, 85, 0}));
  // Loading must not create the file it failed to find.
  EXPECT_TRUE(Dir.Entries().empty());
}

TEST(SaverSettings, LoadTable) {
  const std::string Header = std::string("[") + SettingsSection + "]\n";
  // Numbers may be decimal or hexadecimal with "0x" or "$", and $FFFFFFFF reads as -1. The byte
  // fields keep the low eight bits: 258 gives 2, 300 gives 44, -1 gives 255 and $100 gives 0. Text
  // that is not wholly a number, such as "5x", "x" or nothing, gives the default. Values such as a
  // radius of -50 pass unchanged, as loading does not limit them.
  const std::pair<std::string, TSettings> Cases[] = {
      {Header + "NumBalls=12\nRadius=0x40\nRenderMode=258\nRestitution=-1\nMonitors=1\n",
       {12, 64, 2, 255, 1}},
      {Header + "RenderMode=7\nRestitution=300\nMonitors=258\n", {5, 100, 7, 44, 2}},
      {Header + "NumBalls=5x\nRadius=$FFFFFFFF\nRenderMode=\nRestitution=0X0a\nMonitors=$2\n",
       {5, -1, 2, 10, 2}},
      {Header + "NumBalls=0\nRadius=-50\nRenderMode=$100\nRestitution=-2147483648\nMonitors=x\n",
       {0, -50, 0, 0, 0}},
      {"[Screen Saver]\nNumBalls=9\nMonitors=1\n", {5, 100, 2, 85, 0}},
  };
  TTempDir Dir;
  const fs::path Path = Dir / SettingsFileName;
  for (const auto& [Content, Expected] : Cases) {
    WriteBytes(Path, Content);
    // Starts from values that are no key's default, so a key that falls back
    // shows whether it took the default or kept what was there.
    TSettings Settings{1, 2, 3, 4, 5};
    LoadSettings(Settings, TIniFile(Path));
    EXPECT_EQ(Show(Settings), Show(Expected)) << Content;
  }
}

TEST(SaverSettings, SaveKeepsEveryOtherLine) {
  // Holds what a rewrite could damage: a byte order mark, comments, the same key in another
  // section, a repeated key, a repeated section, and odd case and spacing.
  const std::string Before = std::string(Bom) +
                             "; Kestrino settings\r\n"
                             "[Other]\r\n"
                             "NumBalls=99\r\n"
                             "\r\n"
                             "[ screen saver.KESTRINO screen saver ]\r\n"
                             "  numballs =  \"3\"   \r\n"
                             "# Radius=1\r\n"
                             "Radius=0x20\r\n"
                             "radius=77\r\n"
                             "RenderMode\t=\t1\r\n"
                             "\r\n"
                             "[Screen Saver.Kestrino Screen Saver]\r\n"
                             "Restitution=50\r\n"
                             "\r\n"
                             "[Last]\r\n"
                             "odd   spacing = here   \r\n";
  // Existing values change where they stand, in decimal, and the second "radius" stays.
  // Restitution and Monitors are missing from the first matching section, so they are added after
  // its last non-blank line, although a later section of the same name has a Restitution.
  const std::string After = std::string(Bom) +
                            "; Kestrino settings\r\n"
                            "[Other]\r\n"
                            "NumBalls=99\r\n"
                            "\r\n"
                            "[ screen saver.KESTRINO screen saver ]\r\n"
                            "  numballs =  12\r\n"
                            "# Radius=1\r\n"
                            "Radius=-1\r\n"
                            "radius=77\r\n"
                            "RenderMode\t=\t255\r\n"
                            "Restitution=10\r\n"
                            "Monitors=0\r\n"
                            "\r\n"
                            "[Screen Saver.Kestrino Screen Saver]\r\n"
                            "Restitution=50\r\n"
                            "\r\n"
                            "[Last]\r\n"
                            "odd   spacing = here   \r\n";
  TTempDir Dir;
  const fs::path Path = Dir / SettingsFileName;
  WriteBytes(Path, Before);
  TIniFile File(Path, &Writer);

  TSettings Settings;
  LoadSettings(Settings, File);
  // NumBalls loses its quotes and 0x20 reads as 32. Restitution is the default 85, not 50, because
  // the second section of that name is not searched.
  EXPECT_EQ(Show(Settings), Show(TSettings{3, 32, 1, 85}));

  SaveSettings({12, -1, 255, 10}, File);
  EXPECT_EQ(ReadBytes(Path), After);
  LoadSettings(Settings, File);
  EXPECT_EQ(Show(Settings), Show(TSettings{12, -1, 255, 10}));
  EXPECT_EQ(Dir.Entries(), std::vector<std::string>{SettingsFileName});
}

TEST(SaverSettings, SaveRoundTrip) {
  // The defaults, the ends of each field's range, and ordinary values. All go to one file, so the
  // first save creates it and the later ones must replace every value.
  const TSettings Cases[] = {{}, {MinInt, MaxInt, 0, 255, 255}, {20, 10, 3, 100, 2}};
  TTempDir Dir;
  TIniFile File(Dir / SettingsFileName, &Writer);
  for (const TSettings& Saved : Cases) {
    SaveSettings(Saved, File);
    TSettings Loaded{1, 2, 3, 4, 5};
    LoadSettings(Loaded, File);
    EXPECT_EQ(Show(Loaded), Show(Saved));
  }
}

// A store that records its writes, and can fail them.
class TRecordingFile : public TSettingsFile {
 public:
  std::optional<std::string> ReadString(const std::string&, const std::string&) const override {
    return std::nullopt;
  }
  void WriteStrings(const std::string& Section,
                    const std::vector<TSettingsValue>& Values) override {
    std::vector<std::string> Write;
    for (const TSettingsValue& V : Values) Write.push_back(Section + "/" + V.Key + "=" + V.Value);
    Writes.push_back(Write);
    if (Fail) throw ESettingsWriteError("test", "refused");
  }
  bool Fail = false;
  std::vector<std::vector<std::string>> Writes;
};

// A save is one write of the five keys, in the order of the file's keys,
// so that a store can make it all or nothing; its failure reaches the caller.
TEST(SaverSettings, SaveIsOneWriteOfAllKeys) {
  for (const bool Fail : {false, true}) {
    TRecordingFile File;
    File.Fail = Fail;
    if (Fail) {
      EXPECT_THROW(SaveSettings({12, -1, 255, 10, 2}, File), ESettingsWriteError);
    } else {
      SaveSettings({12, -1, 255, 10, 2}, File);
    }
    const std::string S = SettingsSection;
    EXPECT_EQ(File.Writes, (std::vector<std::vector<std::string>>{
                               {S + "/NumBalls=12", S + "/Radius=-1", S + "/RenderMode=255",
                                S + "/Restitution=10", S + "/Monitors=2"}}));
  }
}

}  // namespace
}  // namespace Kestrino
