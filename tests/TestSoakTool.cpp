// kestrino-soak's command line, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// Options outside the settings dialog's ranges, or numbers that are none,
// are bad usage: one line that says why, exit code 2, before any frame.
TEST(SoakTool, BadUsageIsOneLine) {
  struct TCase {
    const char* Args;
    const char* Says;
  };
  const TCase Cases[] = {
      {"--restitution 150",
       "kestrino-soak: --restitution needs a whole number from 10 to 100, "
       "not '150'\n"},
      {"--balls 0x15", "kestrino-soak: --balls needs a whole number from 1 to 20, not '0x15'\n"},
      {"--radius 9", "kestrino-soak: --radius needs a whole number from 10 to 200, not '9'\n"},
      {"--frames 999", "kestrino-soak: --frames needs at least 1000, not '999'\n"},
      {"--size 2x4097", "kestrino-soak: --size 2x4097 is outside 2x2 to 4096x4096\n"},
      {"--seed", "kestrino-soak: --seed needs a value\n"},
      {"--fast", "kestrino-soak: unknown option '--fast'\n"},
  };
  const fs::path Stderr =
      fs::temp_directory_path() / ("kestrino-soak-test-" + std::to_string(::getpid()) + ".txt");
  for (const TCase& C : Cases) {
    const std::string Command =
        "'" KESTRINO_SOAK_PATH "' " + std::string(C.Args) + " 2>'" + Stderr.string() + "'";
    const int Status = std::system(Command.c_str());
    EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, 2) << C.Args;
    std::ifstream In(Stderr);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), C.Says);
  }
  fs::remove(Stderr);
}

}  // namespace
}  // namespace Kestrino
