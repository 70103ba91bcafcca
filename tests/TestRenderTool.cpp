// kestrino-render, run as a user runs it: exit codes, messages and files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "KestrinoVersion.h"
#include "Pictures.h"
#include "platform/headless/BmpFile.h"
#include "platform/headless/PngFile.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

struct TResult {
  int ExitCode = -1;
  std::string Stdout, Stderr;
};

std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// A fresh directory per test, removed afterwards.
class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("kestrino-render-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs the tool with Args, its settings file pointed into the test's
  // directory unless Args name one.
  TResult Run(const std::string& Args) {
    const std::string Command = "cd '" + Dir.string() + "' && XDG_CONFIG_HOME='" +
                                (Dir / "config").string() + "' '" KESTRINO_RENDER_PATH "' " + Args +
                                " >'" + (Dir / "stdout.txt").string() + "' 2>'" +
                                (Dir / "stderr.txt").string() + "'";
    TResult R;
    const int Status = std::system(Command.c_str());
    R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    R.Stdout = ReadText(Dir / "stdout.txt");
    R.Stderr = ReadText(Dir / "stderr.txt");
    return R;
  }

  // The temporary files in Path: hidden, ending in ".tmp".
  size_t TempFilesIn(const fs::path& Path) {
    size_t Count = 0;
    std::error_code Code;
    for (fs::directory_iterator It(Path, Code), End; !Code && It != End; It.increment(Code)) {
      const std::string Name = It->path().filename().string();
      Count += Name.starts_with('.') && Name.ends_with(".tmp");
    }
    return Count;
  }

  size_t FilesIn(const fs::path& Path) {
    if (!fs::exists(Path)) return 0;
    return std::distance(fs::directory_iterator(Path), fs::directory_iterator());
  }

  fs::path Dir;
};

TEST_F(RenderTool, WritesTheBackgroundAndFrames) {
  const TResult R = Run("--size 96x64 --frames 5 --seed 7 --out frames");
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  // The result on stdout, one line; nothing to say on stderr (a given seed
  // is not printed).
  // Both times: a frame's drawing, and the run in all with the writing,
  // which holds the drawing (within the rounding to hundredths).
  const std::string Tail = " s in all with writing\n";
  EXPECT_TRUE(R.Stdout.ends_with(Tail)) << R.Stdout;
  double Milliseconds = -1, Seconds = -1;
  ASSERT_EQ(std::sscanf(R.Stdout.c_str(), "5 frames, %lf ms a frame to draw, %lf s", &Milliseconds,
                        &Seconds),
            2)
      << R.Stdout;
  EXPECT_GE(Milliseconds, 0.0);
  EXPECT_GE(Seconds + 0.005, 5 * Milliseconds / 1000) << R.Stdout;
  EXPECT_EQ(R.Stderr, "");
  for (const char* Name : {"background.png", "frame-0001.png", "frame-0005.png"}) {
    TBitmap Picture;
    std::string Error;
    ASSERT_TRUE(ReadPng((Dir / "frames" / Name).string(), Picture, Error)) << Error;
    EXPECT_EQ(Picture.Width(), 96);
    EXPECT_EQ(Picture.Height(), 64);
  }
  EXPECT_EQ(FilesIn(Dir / "frames"), 6u);
}

TEST_F(RenderTool, SameSeedSameFramesAndEveryKth) {
  ASSERT_EQ(Run("--size 80x60 --frames 6 --seed 3 --mode phong --every 3 --out a").ExitCode, 0);
  // The same numbers in the settings file's other forms.
  ASSERT_EQ(Run("--size=0x50x60 --frames=0x6 --seed=+3 --mode=phong --out b").ExitCode, 0);
  EXPECT_EQ(FilesIn(Dir / "a"), 3u);  // background, frames 3 and 6
  std::ifstream A(Dir / "a" / "frame-0006.png", std::ios::binary);
  std::ifstream B(Dir / "b" / "frame-0006.png", std::ios::binary);
  const std::string DataA((std::istreambuf_iterator<char>(A)), {});
  const std::string DataB((std::istreambuf_iterator<char>(B)), {});
  EXPECT_FALSE(DataA.empty());
  EXPECT_EQ(DataA, DataB);
}

// The BMP frames hold the pixels the PNG frames of the same run hold, rows
// from the bottom up; 50 pixels make rows that need padding.
TEST_F(RenderTool, BmpFramesHoldThePngPixels) {
  const std::string Args = "--size 50x30 --frames 4 --every 2 --seed 5 --mode gouraud ";
  ASSERT_EQ(Run(Args + "--out png").ExitCode, 0);
  const TResult R = Run(Args + "--format bmp --out bmp");
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  EXPECT_EQ(FilesIn(Dir / "bmp"), 3u);
  for (const std::string Name : {"background", "frame-0002", "frame-0004"}) {
    SCOPED_TRACE(Name);
    TBitmap Png;
    std::string Error;
    ASSERT_TRUE(ReadPng((Dir / "png" / (Name + ".png")).string(), Png, Error)) << Error;
    std::ifstream In(Dir / "bmp" / (Name + ".bmp"), std::ios::binary);
    const std::vector<uint8_t> Bmp{std::istreambuf_iterator<char>(In),
                                   std::istreambuf_iterator<char>()};
    const size_t RowBytes = 152;
    ASSERT_EQ(Bmp.size(), BmpHeaderBytes + RowBytes * 30);
    EXPECT_EQ(Bmp[0], 'B');
    EXPECT_EQ(Bmp[1], 'M');
    int32_t Differ = 0;
    for (int32_t Y = 0; Y < 30; ++Y) {
      const uint8_t* Row = Bmp.data() + BmpHeaderBytes + RowBytes * (29 - Y);
      for (int32_t X = 0; X < 50; ++X, Row += 3) {
        const uint32_t Pixel = static_cast<uint32_t>(Row[2]) << 16 | Row[1] << 8 | Row[0];
        Differ += Pixel != Png.Row(Y)[X];
      }
    }
    EXPECT_EQ(Differ, 0);
  }
}

std::string ReadBytes(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// A clock seed is printed with a --seed that repeats the run: fed back, it
// gives the same frames; and a decimal seed above 2^31 is the seed of the
// same bits in hexadecimal.
TEST_F(RenderTool, PrintedSeedRepeatsTheRun) {
  const TResult First = Run("--size 64x48 --frames 2 --out a");
  ASSERT_EQ(First.ExitCode, 0) << First.Stderr;
  const std::string Lead = "(repeat the run with ";
  const size_t At = First.Stderr.find(Lead);
  ASSERT_NE(At, std::string::npos) << First.Stderr;
  const size_t End = First.Stderr.find(')', At);
  const std::string Option = First.Stderr.substr(At + Lead.size(), End - At - Lead.size());
  ASSERT_TRUE(Option.starts_with("--seed ")) << Option;
  const TResult Again = Run("--size 64x48 --frames 2 --out b " + Option);
  ASSERT_EQ(Again.ExitCode, 0) << Again.Stderr;
  EXPECT_EQ(ReadBytes(Dir / "a" / "frame-0002.png"), ReadBytes(Dir / "b" / "frame-0002.png"));
  // The seed the issue saw, above 2^31: its decimal is its hexadecimal.
  ASSERT_EQ(Run("--size 64x48 --frames 2 --seed 3665742860 --out c").ExitCode, 0);
  ASSERT_EQ(Run("--size 64x48 --frames 2 --seed 0xDA7ECC0C --out d").ExitCode, 0);
  EXPECT_EQ(ReadBytes(Dir / "c" / "frame-0002.png"), ReadBytes(Dir / "d" / "frame-0002.png"));
}

// The frames of an animated WebP, decoded one by one, as 0x00RRGGBB
// bitmaps; each frame's time in Times (ms, its end). Empty when it does not
// decode.
std::vector<TBitmap> WebpFrames(const fs::path& Path, std::vector<int>& Times) {
  const std::string Bytes = ReadBytes(Path);
  const WebPData Data{reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()};
  WebPAnimDecoderOptions Options;
  if (!WebPAnimDecoderOptionsInit(&Options)) return {};
  Options.color_mode = MODE_RGBA;
  WebPAnimDecoder* Decoder = WebPAnimDecoderNew(&Data, &Options);
  if (Decoder == nullptr) return {};
  WebPAnimInfo Info;
  std::vector<TBitmap> Frames;
  if (WebPAnimDecoderGetInfo(Decoder, &Info)) {
    const auto Width = static_cast<int32_t>(Info.canvas_width);
    const auto Height = static_cast<int32_t>(Info.canvas_height);
    while (WebPAnimDecoderHasMoreFrames(Decoder)) {
      uint8_t* Rgba = nullptr;
      int Time = 0;
      if (!WebPAnimDecoderGetNext(Decoder, &Rgba, &Time)) break;
      TBitmap Frame(Width, Height);
      for (int32_t Y = 0; Y < Height; ++Y) {
        for (int32_t X = 0; X < Width; ++X, Rgba += 4) {
          // An opaque picture: alpha other than 255 shows as a wrong pixel.
          Frame.Row(Y)[X] = static_cast<uint32_t>(Rgba[0]) << 16 | Rgba[1] << 8 | Rgba[2] |
                            static_cast<uint32_t>(255 - Rgba[3]) << 24;
        }
      }
      Frames.push_back(std::move(Frame));
      Times.push_back(Time);
    }
  }
  WebPAnimDecoderDelete(Decoder);
  return Frames;
}

// --format webp: one animated file of the frames (not the background), each
// shown 33 ms, every pixel exactly the PNG frame's; with monitors one of
// each monitor's pictures.
TEST_F(RenderTool, WebpMovieHoldsEveryFrameExactly) {
  struct TCase {
    const char* Display;
    std::vector<std::string> Movies;  // under the output folder
  };
  const TCase Cases[] = {
      {"--size 72x40", {""}},
      {"--monitors 64x48+0+0,40x30+64+9", {"monitor-1/", "monitor-2/"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Display);
    const std::string Args = std::string(C.Display) +
                             " --frames 7 --every 2 --seed 21 --mode phong --balls 6 --radius 10 ";
    ASSERT_EQ(Run(Args + "--out png").ExitCode, 0);
    const TResult R = Run(Args + "--format webp --out webp");
    ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
    for (const std::string& Movie : C.Movies) {
      SCOPED_TRACE(Movie);
      EXPECT_EQ(FilesIn(Dir / "webp" / Movie), 1u) << "frames.webp alone";
      std::vector<int> Times;
      const std::vector<TBitmap> Decoded = WebpFrames(Dir / "webp" / Movie / "frames.webp", Times);
      ASSERT_FALSE(Decoded.empty());
      // What shows in each 33 ms: the encoder may show a picture the same
      // as the one before by showing that one longer.
      std::vector<const TBitmap*> Shown;
      for (size_t I = 0; I < Decoded.size(); ++I) {
        EXPECT_EQ(Times[I] % 33, 0) << Times[I];
        while (static_cast<int>(Shown.size()) * 33 < Times[I]) Shown.push_back(&Decoded[I]);
      }
      ASSERT_EQ(Shown.size(), 3u);  // frames 2, 4 and 6
      for (size_t I = 0; I < Shown.size(); ++I) {
        const std::string Name = "frame-000" + std::to_string(2 * I + 2) + ".png";
        TBitmap Png;
        std::string Error;
        ASSERT_TRUE(ReadPng((Dir / "png" / Movie / Name).string(), Png, Error)) << Error;
        EXPECT_TRUE(SamePixels(*Shown[I], Png)) << Name;
      }
    }
    fs::remove_all(Dir / "png");
    fs::remove_all(Dir / "webp");
  }
}

// --format ppm --out -: the frames on stdout as PPM and nothing else (the
// result on stderr), each the PNG frame's pixels; and piped into ffmpeg,
// a video of as many frames.
TEST_F(RenderTool, PpmStreamOnStdoutMakesAVideo) {
  const std::string Args = "--size 64x48 --frames 9 --every 2 --seed 8 --mode gouraud ";
  ASSERT_EQ(Run(Args + "--out png").ExitCode, 0);
  const TResult R = Run(Args + "--format PPM --out -");
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  EXPECT_TRUE(R.Stderr.find("9 frames, ") != std::string::npos) << R.Stderr;
  EXPECT_TRUE(R.Stderr.ends_with(" s in all with writing\n")) << R.Stderr;
  const std::string Header = "P6\n64 48\n255\n";
  const size_t Picture = Header.size() + 64 * 48 * 3;
  ASSERT_EQ(R.Stdout.size(), 4 * Picture);
  for (int I = 0; I < 4; ++I) {
    SCOPED_TRACE(I);
    const std::string One = R.Stdout.substr(I * Picture, Picture);
    ASSERT_TRUE(One.starts_with(Header));
    TBitmap Png;
    std::string Error;
    const std::string Name = "frame-000" + std::to_string(2 * I + 2) + ".png";
    ASSERT_TRUE(ReadPng((Dir / "png" / Name).string(), Png, Error)) << Error;
    int32_t Differ = 0;
    for (int32_t Y = 0; Y < 48; ++Y) {
      for (int32_t X = 0; X < 64; ++X) {
        const auto* P =
            reinterpret_cast<const uint8_t*>(One.data() + Header.size()) + (Y * 64 + X) * 3;
        Differ += (static_cast<uint32_t>(P[0]) << 16 | P[1] << 8 | P[2]) != Png.Row(Y)[X];
      }
    }
    EXPECT_EQ(Differ, 0);
  }
  EXPECT_FALSE(fs::exists(Dir / "out")) << "no folder for a stream";

  // Through Debian's ffmpeg, as the documentation shows it, and counted by
  // ffprobe.
  const std::string Video = (Dir / "saver.mp4").string();
  const std::string Pipe = "cd '" + Dir.string() + "' && XDG_CONFIG_HOME='" +
                           (Dir / "config").string() + "' '" KESTRINO_RENDER_PATH "' " + Args +
                           "--format ppm --out - 2>/dev/null | ffmpeg -nostdin -loglevel error "
                           "-f image2pipe -c:v ppm -framerate 30 -i - '" +
                           Video + "' 2>'" + (Dir / "ffmpeg.txt").string() + "'";
  ASSERT_EQ(std::system(Pipe.c_str()), 0) << ReadText(Dir / "ffmpeg.txt");
  const std::string Count =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames -of csv=p=0 '" +
      Video + "' >'" + (Dir / "count.txt").string() + "'";
  ASSERT_EQ(std::system(Count.c_str()), 0);
  EXPECT_EQ(ReadText(Dir / "count.txt"), "4\n");
}

// Stopped by SIGTERM or SIGINT while it writes its pictures, a run leaves
// no temporary file and ends as the signal ends it.
TEST_F(RenderTool, AStoppedRunLeavesNoTemporaryFile) {
  for (const int Signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(Signal));
    const fs::path Out = Dir / "stopped";
    fs::create_directories(Out);
    const std::string Config = (Dir / "config").string();
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(126);
      setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      // Frames this large take far longer to write than to draw: the
      // program is nearly always in a write.
      execl(KESTRINO_RENDER_PATH, "kestrino-render", "--size", "1920x1080", "--frames", "100000",
            "--seed", "1", "--out", "stopped", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until a picture is being written (its temporary file is there) after
    // one was written, for a minute at most.
    bool Writing = false;
    for (int Tries = 0; Tries < 60'000 && !Writing; ++Tries) {
      Writing = fs::exists(Out / "frame-0001.png") && TempFilesIn(Out) > 0;
      if (!Writing) usleep(1000);
    }
    kill(Child, Signal);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(Writing) << "no picture was being written";
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << "status " << Status;
    EXPECT_EQ(TempFilesIn(Out), 0u);
    EXPECT_GT(FilesIn(Out), 0u) << "the pictures written stay";
    fs::remove_all(Out);
  }
}

// At the start, the temporary files killed runs left of the pictures it
// writes are removed from the output folder; anything else stays: another
// program's, a running writer's, names not quite of its own form.
TEST_F(RenderTool, StaleTemporaryFilesOfItsOwnAreRemovedAtStart) {
  // A process id that has ended.
  const pid_t Gone = fork();
  ASSERT_GE(Gone, 0);
  if (Gone == 0) _exit(0);
  ASSERT_EQ(waitpid(Gone, nullptr, 0), Gone);
  const std::string Dead = std::to_string(Gone), Live = std::to_string(getpid());
  const std::vector<std::string> Stale = {
      ".frame-0003.png." + Dead + "-0.tmp", ".background.bmp." + Dead + "-7.tmp",
      ".frames.webp." + Dead + "-1.tmp", ".frame-12345.ppm." + Dead + "-2.tmp"};
  const std::vector<std::string> Kept = {
      ".frame-0003.png." + Live + "-0.tmp",  // its writer runs
      ".notes.txt." + Dead + "-0.tmp",       // not a picture of its own
      ".frame-3.png." + Dead + "-0.tmp",     // not its frame names
      ".frame-0003.gif." + Dead + "-0.tmp",
      "frame-0003.png." + Dead + "-0.tmp",  // not hidden
      ".frame-0003.png.tmp",
      ".frame-0003.png." + Dead + ".tmp",
      "keep.tmp"};
  fs::create_directories(Dir / "o");
  for (const std::string& Name : Stale) std::ofstream(Dir / "o" / Name) << "x";
  for (const std::string& Name : Kept) std::ofstream(Dir / "o" / Name) << "x";
  const TResult R = Run("--size 32x24 --frames 1 --seed 2 --out o");
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  std::set<std::string> Left;
  for (const auto& Entry : fs::directory_iterator(Dir / "o")) {
    Left.insert(Entry.path().filename().string());
  }
  std::set<std::string> Expected(Kept.begin(), Kept.end());
  Expected.insert({"background.png", "frame-0001.png"});
  EXPECT_EQ(Left, Expected);
}

TEST_F(RenderTool, SettingsFileAndOverrides) {
  std::ofstream(Dir / "my.ini")
      << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=2\nRenderMode=3\n";
  const TResult R = Run("--settings my.ini --size 64x48 --frames 1 --radius 150 --out o");
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr;
  EXPECT_NE(R.Stderr.find("seed "), std::string::npos) << "a clock seed is printed";
  EXPECT_TRUE(R.Stdout.starts_with("1 frame, ")) << R.Stdout;
}

// A settings file given that is not there, or is a folder, is said once
// on stderr, and the run goes on with the defaults; one that is there, or
// the user's own missing one, is not mentioned.
TEST_F(RenderTool, SettingsFileNotFoundIsSaidOnce) {
  fs::create_directory(Dir / "folder");
  std::ofstream(Dir / "my.ini") << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=2\n";
  const std::string Said = "settings file ";
  struct TCase {
    const char* Option;
    std::string Line;  // the whole line on stderr, or empty for none
  } Cases[] = {
      {"--settings nowhere.ini",
       "kestrino-render: settings file nowhere.ini not found; the defaults are used\n"},
      {"--settings=missing/nowhere.ini",
       "kestrino-render: settings file missing/nowhere.ini not found; the defaults are used\n"},
      {"--settings folder",
       "kestrino-render: settings file folder not found (it is a folder); the defaults are "
       "used\n"},
      {"--settings my.ini/x",
       "kestrino-render: settings file my.ini/x not found; the defaults are used\n"},
      {"--settings my.ini", ""},
      {"", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Option);
    const TResult R = Run(std::string(C.Option) + " --size 48x36 --frames 1 --seed 3 --out o");
    EXPECT_EQ(R.ExitCode, 0) << R.Stderr;
    EXPECT_TRUE(fs::exists(Dir / "o/frame-0001.png") || fs::exists(Dir / "o/frame-0001.bmp"));
    if (C.Line.empty()) {
      EXPECT_EQ(R.Stderr.find(Said), std::string::npos) << R.Stderr;
    } else {
      EXPECT_EQ(R.Stderr, C.Line) << R.Stderr;
    }
  }
}

// --help (or -h) prints the usage and every option on stdout, exits 0 and
// writes nothing; after a bad option it is still bad usage.
TEST_F(RenderTool, Help) {
  for (const char* Args : {"--help", "-h --size 64x48"}) {
    const TResult R = Run(Args);
    EXPECT_EQ(R.ExitCode, 0) << Args;
    EXPECT_EQ(R.Stderr, "") << Args;
    EXPECT_TRUE(R.Stdout.starts_with("usage: kestrino-render [--size WxH]")) << R.Stdout;
    for (const char* Option :
         {"--size WxH", "--monitors WxH+X+Y,...", "--frames N", "--seed S", "--settings FILE",
          "--balls N", "--radius R", "--mode flat|gouraud|phong|wireframe", "--restitution P",
          "--every K", "--format png|bmp|ppm|webp", "--out DIR", "--help"}) {
      EXPECT_NE(R.Stdout.find(Option), std::string::npos) << Option;
    }
    EXPECT_FALSE(fs::exists(Dir / "out")) << Args;
  }
  EXPECT_EQ(Run("--help --bogus").ExitCode, 2);
}

// --version prints the program and the build's version on one line, exits 0
// and writes nothing, wherever it stands among good options.
TEST_F(RenderTool, Version) {
  for (const char* Args : {"--version", "--size 64x48 --version --frames 2"}) {
    const TResult R = Run(Args);
    EXPECT_EQ(R.ExitCode, 0) << Args;
    EXPECT_EQ(R.Stdout, "kestrino-render " KESTRINO_VERSION "\n") << Args;
    EXPECT_EQ(R.Stderr, "") << Args;
    EXPECT_FALSE(fs::exists(Dir / "out")) << Args;
  }
}

// A layout of two monitors, the second left of the first and lower down:
// each monitor's pictures are those a lone run of the saver's scene for it
// draws, as the Monitors setting chooses the scenes. Monitor 2's scene is
// seeded 11 + 0x9E3779B9.
TEST_F(RenderTool, MonitorLayouts) {
  struct TCase {
    const char* Monitors;
    // The runs each monitor's pictures come from, and the part of them it shows.
    const char* First;
    TRect FirstPart;
    const char* Second;  // null: black
    TRect SecondPart;
  };
  const TCase Cases[] = {
      {"0",
       "--size 80x60 --seed 11",
       {0, 0, 80, 60},
       "--size 48x40 --seed 0x9E3779C4",
       {0, 0, 48, 40}},
      {"1",
       "--size 128x60 --seed 11",
       {48, 0, 128, 60},
       "--size 128x60 --seed 11",
       {0, 10, 48, 50}},
      {"2", "--size 80x60 --seed 11", {0, 0, 80, 60}, nullptr, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string("Monitors=") + C.Monitors);
    std::ofstream(Dir / "layout.ini") << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=4\n"
                                         "Radius=12\nMonitors="
                                      << C.Monitors << "\n";
    const std::string Common = "--settings layout.ini --frames 3 --mode gouraud ";
    const TResult R = Run(Common + "--monitors 80x60+0+0,48x40-48+10 --seed 11 --out m");
    ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
    ASSERT_EQ(Run(Common + C.First + " --out first").ExitCode, 0);
    if (C.Second != nullptr) {
      ASSERT_EQ(Run(Common + C.Second + " --out second").ExitCode, 0);
    }
    EXPECT_EQ(FilesIn(Dir / "m"), 2u);
    for (const std::string Name : {"background.png", "frame-0001.png", "frame-0003.png"}) {
      SCOPED_TRACE(Name);
      TBitmap Shown1, Shown2, Alone1, Alone2;
      std::string Error;
      ASSERT_TRUE(ReadPng((Dir / "m/monitor-1" / Name).string(), Shown1, Error)) << Error;
      ASSERT_TRUE(ReadPng((Dir / "m/monitor-2" / Name).string(), Shown2, Error)) << Error;
      ASSERT_TRUE(ReadPng((Dir / "first" / Name).string(), Alone1, Error)) << Error;
      EXPECT_TRUE(SamePixels(Shown1, Cut(Alone1, C.FirstPart)));
      if (C.Second != nullptr) {
        ASSERT_TRUE(ReadPng((Dir / "second" / Name).string(), Alone2, Error)) << Error;
        EXPECT_TRUE(SamePixels(Shown2, Cut(Alone2, C.SecondPart)));
      } else {
        EXPECT_TRUE(SamePixels(Shown2, TBitmap(48, 40))) << "the second monitor is black";
      }
    }
    fs::remove_all(Dir / "m");
    fs::remove_all(Dir / "first");
    fs::remove_all(Dir / "second");
  }
}

TEST_F(RenderTool, BadUsage) {
  std::ofstream(Dir / "file") << "x";
  std::string Many = "--monitors 2x2+0+0";
  for (int I = 1; I < 65; ++I) {
    Many += ',';
    Many += std::to_string(2 * I + 2);
    Many += "x2+0+0";
  }
  struct TCase {
    const char* Args;
    const char* Says;
  };
  const TCase Cases[] = {
      {"--frobnicate", "unknown option"},
      {"--size 640", "--size"},
      {"--size 640xabc", "--size"},
      {"--size 1x100", "outside"},
      {"--size 0x0", "--size 0x0 is outside 2x2 to 16384x16384"},
      {"--mode PHONGY", "--mode needs flat, gouraud, phong or wireframe, not 'PHONGY'"},
      {"--size 16385x10", "outside"},
      {"--frames ten", "--frames"},
      {"--frames 2147483648", "--frames 2147483648 is too large"},
      {"--frames -1", "--frames needs at least 0"},
      {"--seed 0x100000000", "--seed"},
      {"--balls 3.5", "--balls"},
      // The settings dialog's ranges, named.
      {"--balls 21", "--balls needs a whole number from 1 to 20, not '21'"},
      {"--radius 9", "from 10 to 200"},
      {"--restitution 150", "from 10 to 100"},
      {"--mode toon", "--mode"},
      {"--every 0", "--every"},
      {"--format jpeg", "--format"},
      {"--out -", "--out - writes the frames to stdout as PPM only: add --format ppm"},
      {"--format ppm --out - --monitors 64x48+0+0", "use --size, not --monitors"},
      {"--format webp --frames 2 --every 3", "--format webp needs a frame to write"},
      {"--frames", "needs a value"},
      {"--out file/sub", "output directory"},
      {"--out file", "--out file is a file, not a directory"},
      {"--monitors 64x48", "--monitors needs WxH+X+Y,..."},
      {"--monitors 64x48+0+0,", "--monitors needs WxH+X+Y,..."},
      {"--monitors 64x48+0+y", "--monitors needs WxH+X+Y,..."},
      {"--monitors 1x48+0+0", "--monitors 1x48 is outside 2x2 to 16384x16384"},
      {"--monitors 64x48+0+0,64x48+16330+0", "spans 16394x48, beyond 16384x16384"},
      {Many.c_str(), "--monitors lists 65 monitors, beyond 64"},
      {"--size 64x48 --monitors 64x48+0+0", "--size and --monitors cannot be used together"},
  };
  for (const TCase& C : Cases) {
    const TResult Bad = Run(std::string(C.Args));
    EXPECT_EQ(Bad.ExitCode, 2) << C.Args;
    EXPECT_NE(Bad.Stderr.find(C.Says), std::string::npos) << C.Args << ": " << Bad.Stderr;
    EXPECT_EQ(std::count(Bad.Stderr.begin(), Bad.Stderr.end(), '\n'), 1) << Bad.Stderr;
    EXPECT_EQ(Bad.Stdout, "") << C.Args;
    EXPECT_FALSE(fs::exists(Dir / "out")) << C.Args << " wrote output";
  }
}

}  // namespace
}  // namespace Kestrino
