// What the web front end asks of the page it runs in: the functions of
// WebLibrary.js, which hand each request to the page's script (web/page.js).
//
// Strings go across as UTF-8 in the module's memory; a string the page
// returns is allocated with malloc and freed by the caller (PageText).
// Pictures go across as RGBA rows (bytes red, green, blue, alpha), Stride
// pixels apart, of which the rectangle given is drawn at the same place of
// the canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Kestrino {

// The page's canvases.
enum TWebCanvas : int32_t { wcSaver = 0, wcPreview = 1 };

extern "C" {
void KestrinoPagePut(int32_t Canvas, const uint32_t* Rgba, int32_t Width, int32_t Height,
                     int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
void KestrinoPageCursorHidden(int32_t Hidden);
// The stored value of Key, or null when there is none.
char* KestrinoPageStorageGet(const char* Key);
// Whether Value could be stored.
int32_t KestrinoPageStorageSet(const char* Key, const char* Value);
// Removes Key's value, if any.
void KestrinoPageStorageRemove(const char* Key);
// The settings panel's controls, numbered as TDialogControl.
void KestrinoPageSetText(int32_t Control, const char* Text);
char* KestrinoPageText(int32_t Control);
void KestrinoPageSetPosition(int32_t Control, int32_t Position);
int32_t KestrinoPagePosition(int32_t Control);
int32_t KestrinoPageChecked(int32_t Control);
void KestrinoPageCheck(int32_t Control);
void KestrinoPageAlert(const char* Text);
}

// Takes a string the page returned: its text, or nothing for null.
std::optional<std::string> PageText(char* Text);

}  // namespace Kestrino
