// A stand-in for libXext's DPMS calls, preloaded (LD_PRELOAD) into kestrino
// by the display-power tests and measurements: no X server that runs here
// can power its monitors down, so the test says what DPMS answers.
//
// The monitors are dark while the file named by KESTRINO_TEST_DPMS holds
// "off", and lit otherwise. Each answer costs a round trip to the server,
// as DPMSInfo's does, and is added as a line ("on" or "off") to the file of
// the same name with ".log" after it, so that a test knows what the saver
// was last told and how often it asked.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdlib>
#include <fstream>
#include <string>

extern "C" {

Bool DPMSQueryExtension(Display*, int* EventBase, int* ErrorBase) {
  *EventBase = *ErrorBase = 0;
  return True;
}

Bool DPMSCapable(Display*) { return True; }

Status DPMSInfo(Display* D, CARD16* Level, BOOL* Enabled) {
  XSync(D, False);
  const char* Path = std::getenv("KESTRINO_TEST_DPMS");
  std::string State;
  if (Path != nullptr) std::ifstream(Path) >> State;
  const bool Off = State == "off";
  *Level = Off ? DPMSModeOff : DPMSModeOn;
  *Enabled = True;
  if (Path != nullptr) {
    std::ofstream(std::string(Path) + ".log", std::ios::app) << (Off ? "off\n" : "on\n");
  }
  return 1;
}

}  // extern "C"
