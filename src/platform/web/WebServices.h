// The shell's services in a browser: the settings in the page's local
// storage, no password check (the browser's own lock screen is the one a
// user has), the pointer hidden by the page, and pictures handed to the
// page's canvases.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebPage.h"
#include "render/Bitmap.h"
#include "shell/NoDesktopServices.h"
#include "shell/Platform.h"

namespace Kestrino {

// The settings in the page's local storage, one item for each key of the
// settings file that the page keeps (SettingsTable's InBrowser: all but
// Monitors), named as the keys are ("NumBalls", "Radius", ...) and holding
// the file's text. The page keeps no other key: the Monitors choice means
// nothing in a browser, so it reads as missing and is not written.
//
// Local storage has no transaction, so a write sets the items one by one
// within one call from the page's single thread, where no other script of
// the page runs in between; when the browser refuses one (full, or storage
// switched off), the items already set get their old values back, or are
// removed again, before the write throws.
class TWebSettingsStore : public TSettingsFile {
 public:
  std::optional<std::string> ReadString(const std::string& Section,
                                        const std::string& Key) const override;
  void WriteStrings(const std::string& Section, const std::vector<TSettingsValue>& Values) override;
};

// There is no desktop password to ask for: the check lets the user through.
class TWebServices : public TNoDesktopServices {
 public:
  void ShowCursor(bool Show) override;
  TSettingsFile& SettingsFile() override { return Store; }
  // The page is built without threads, and shows one scene.
  int32_t UsableCpus() override { return 1; }

 private:
  TWebSettingsStore Store;
  int32_t CursorCount = 0;
};

// Sends the core's faults to the page's message box (window.alert), as the
// desktop front ends show theirs in theirs. Once is enough; again does no
// harm.
void ReportFaultsInPage();

// A picture in the canvas's byte order, kept the size of the picture it
// shows, and its rectangles handed to the page.
class TCanvasPicture {
 public:
  explicit TCanvasPicture(TWebCanvas Canvas) : Canvas(Canvas) {}
  // Converts Rects of Source (0x00RRGGBB) and draws them on the canvas.
  void Put(const TBitmap& Source, const std::vector<TRect>& Rects);

 private:
  const TWebCanvas Canvas;
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Rgba;
  std::vector<TRect> Merged;  // the rectangles of one Put
};

}  // namespace Kestrino
