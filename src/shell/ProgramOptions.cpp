/*
 * Looks through a program's arguments for options settled apart from the rest: help or version
 * text, any option of the line's table but opFps, then opFps itself and -x11. The two Take
 * functions erase every match from the caller's list and report whether its length changed, so a
 * second call returns false.
 */
#include "shell/ProgramOptions.h"

#include <algorithm>

namespace Kestrino {

std::optional<std::string> HelpOrVersion(const TCommandLine& Line,
                                         const std::vector<std::string>& Args) {
  // The first match in argument order wins: help given before version yields the help text.
  for (const std::string& Arg : Args) {
    const std::string Name = OptionName(Line, Arg);
    if (Name == OptionInfo(opHelp).Name) return HelpText(Line);
    if (Line.Version != nullptr && Name == OptionInfo(opVersion).Name) return VersionText(Line);
  }
  return std::nullopt;
}

bool IsHackCommandLine(const TCommandLine& Line, const std::vector<std::string>& Args) {
  for (const std::string& Arg : Args) {
    const std::string Name = OptionName(Line, Arg);
    for (const TProgramOption& O : Line.Options) {
      if (O.Id != opFps && Name == OptionInfo(O.Id).Name) return true;
    }
  }
  return false;
}

bool TakeFpsOption(const TCommandLine& Line, std::vector<std::string>& Args) {
  const size_t Before = Args.size();
  std::erase_if(Args, [&Line](const std::string& Arg) {
    return OptionName(Line, Arg) == OptionInfo(opFps).Name;
  });
  return Args.size() != Before;
}

bool TakeX11Option(std::vector<std::string>& Args) {
  const size_t Before = Args.size();
  std::erase_if(Args, [](const std::string& Arg) { return Arg == "-x11" || Arg == "--x11"; });
  return Args.size() != Before;
}

}  // namespace Kestrino
