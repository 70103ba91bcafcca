#include "platform/x11/FaultBox.h"

#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

#include "base/Fault.h"

namespace Kestrino {
namespace {

std::function<void(bool)>& ModalGuard() {
  static std::function<void(bool)> Guard;
  return Guard;
}

void ShowBox(const char* Text) {
  const char* DisplayName = std::getenv("DISPLAY");
  // Without a display FLTK would end the program rather than show anything.
  if (DisplayName == nullptr || *DisplayName == '\0') return;
  if (fl_display == nullptr) {
    Display* Connection = XOpenDisplay(nullptr);
    if (Connection == nullptr) return;
    fl_open_display(Connection);
  }
  if (ModalGuard()) ModalGuard()(true);
  fl_message_title("Kestrino");
  // The saver's window bypasses the window manager to stay above everything;
  // the box must do the same to be seen above it.
  if (Fl_Widget* Icon = fl_message_icon(); Icon != nullptr && Icon->window() != nullptr) {
    Icon->window()->set_override();
  }
  fl_alert("%s", Text);
  if (ModalGuard()) ModalGuard()(false);
}

}  // namespace

void InstallFaultBox() {
  SetFaultReporter([](const char* Text) { ReportInBox(Text); });
}

void ReportInBox(const std::string& Text) {
  std::fprintf(stderr, "kestrino: %s\n", Text.c_str());
  ShowBox(Text.c_str());
}

void SetModalGuard(std::function<void(bool Entering)> Guard) { ModalGuard() = std::move(Guard); }

void InstallFaultLine() {
  SetFaultReporter([](const char* Text) { std::fprintf(stderr, "kestrino: %s\n", Text); });
}

}  // namespace Kestrino
