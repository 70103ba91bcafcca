// The message box that shows a fault, above the saver.
#pragma once

#include <functional>
#include <string>

namespace Kestrino {

// Installs the fault reporter of the window modes: one line on stderr, then a
// modal message box (when there is a display to show it on). While the box
// is up, Guard(true) has let go of the keyboard and shown the pointer, so
// that the box can be answered; Guard(false) takes them back. FLTK and Xlib
// are used from one thread: faults reach the reporter on the thread that runs
// the window, since the scenes' threads hold theirs back for it.
void InstallFaultBox();
void SetModalGuard(std::function<void(bool Entering)> Guard);

// What the fault reporter of the window modes does with Text: one line on
// stderr, then the modal message box. Failed starts (a bad window handle)
// are told the same way.
void ReportInBox(const std::string& Text);

// The reporter of the XScreenSaver mode: stderr only. xscreensaver holds the
// keyboard and the pointer, so a box there could never be answered, and it
// shows what a hack writes on stderr itself.
void InstallFaultLine();

}  // namespace Kestrino
