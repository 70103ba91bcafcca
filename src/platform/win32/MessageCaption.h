// The caption of the program's message boxes, the saver's and its dialog's.
#pragma once

namespace Kestrino {

inline constexpr const char* MessageCaption = "Kestrino";

}  // namespace Kestrino
