// What the end-to-end tests need of a platform to drive the real saver: start
// it with arguments, find its windows, give it keys, clicks and pointer
// moves, read back the screen, the settings it saved, the calls it made into
// the stand-in password libraries and its exit code. The behaviours that all
// platforms share are written once against this interface
// (SaverBehaviour.cpp); each platform's program supplies MakeSaverDriver and
// keeps its own cases beside its driver.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/Bitmap.h"
#include "shell/SaverGlobals.h"

namespace Kestrino {

using TClock = std::chrono::steady_clock;

// The keys of an INI file's section and their values, as written.
using TIniKeys = std::map<std::string, std::string>;

// A window, as the program names it on its command line (0: none).
using TWindowId = uint64_t;

// A program started by a test; ended when the driver lets go of it.
class TProgram {
 public:
  virtual ~TProgram() = default;
  // The exit code once the program has ended within Timeout; nothing while
  // it still runs.
  virtual std::optional<int> Wait(TClock::duration Timeout) = 0;
  bool Running() { return !Wait(TClock::duration::zero()); }
  // Ends it from outside, as a crash or the task manager would, and waits.
  virtual void Kill() = 0;
};

enum class TKey { A, Return, Escape, ShiftX, Shift, Left, F5 };

enum class TButton { Left, Middle, Right, Back, WheelDown, WheelLeft, WheelRight };

// The settings dialog's controls that the tests click.
enum class TControl { NumBallsEdit, NumBallsUp, Flat, Gouraud, Phong, Wireframe, Ok, Cancel };

// What the desktop's password setting holds.
struct TPasswordValue {
  enum TKind { Absent, Dword, Text } Kind;
  uint32_t Number;
};

// How long the platform's saver may take, as bounds for polls.
struct TPatience {
  TClock::duration WindowGoes;   // the saver's window, once dismissed
  TClock::duration ProcessEnds;  // the process, once its window has gone
  TClock::duration SecondEnds;   // a second instance, refused
};

class TSaverDriver {
 public:
  virtual ~TSaverDriver() = default;

  // Sets up what the platform needs for a test (a server, folders, a clean
  // prefix), and takes it down again, ending every program started.
  virtual void Open() = 0;
  virtual void Close() = 0;

  virtual TPatience Patience() const = 0;
  // Waits Duration, answering the test's own windows meanwhile.
  virtual void Pause(TClock::duration Duration) = 0;
  // The bits of 0x00RRGGBB that the screen keeps.
  virtual uint32_t ScreenBits() const { return 0xFFFFFF; }

  // Starts the program with Args.
  virtual TProgram& Start(const std::vector<std::string>& Args) = 0;
  // Starts the full-screen saver and waits until it shows the room and has
  // the keyboard; its window, or 0.
  virtual TWindowId StartSaver(TProgram*& Saver) = 0;
  // Starts the settings dialog and waits until it shows; its window, or 0.
  virtual TWindowId StartDialog(TProgram*& Dialog) = 0;
  // The full-screen saver windows shown, and the settings dialogs.
  virtual size_t SaverWindows() = 0;
  virtual size_t Dialogs() = 0;
  // The windows that Program shows, of any kind.
  virtual size_t WindowsOf(TProgram& Program) = 0;
  // Waits for the one message box of Program, which shows no other window,
  // and presses its button; whether there was one.
  virtual bool CloseMessageBox(TProgram& Program) = 0;
  // What the programs wrote to stderr since the last call, where the
  // platform keeps it.
  virtual std::optional<std::string> Errors() = 0;
  // A decimal or hexadecimal number that names no window.
  virtual std::string NoWindowNumber() const = 0;

  // A window of the test's own, as the desktop's preview host.
  virtual TWindowId MakeHost(int X, int Y, int Width, int Height, bool Visible) = 0;
  virtual void ShowHost(TWindowId Host) = 0;
  // Waits until Program, started with Host, has looked at it and waits for
  // events; whether it did in time.
  virtual bool Watching(TProgram& Program, TWindowId Host) = 0;
  virtual void HideHost(TWindowId Host) = 0;
  virtual void DestroyHost(TWindowId Host) = 0;
  // What Width x Height from the corner of window W (0: the screen) shows.
  virtual TBitmap Shot(TWindowId W, int Width, int Height) = 0;

  virtual void Key(TKey K) = 0;
  virtual void MovePointerBy(int Dx, int Dy) = 0;
  // A pointer move that reaches the saver's window as exactly one event.
  // Where moves that wait together may merge, or one may come twice (the
  // pointer's echo from the X server under Wine), it is posted to the window
  // and leaves the pointer where it is.
  virtual void MovePointerOnce(int Dx, int Dy) { MovePointerBy(Dx, Dy); }
  virtual void Click(TButton B) = 0;

  // Waits until the full-screen saver has handled every input given before:
  // a window of the test's own covers a strip across the middle of the
  // screen and goes again, and the saver paints the strip anew, which it
  // does only after what came before it in its queue. Whether the strip
  // showed the room again in time; a saver that has ended never repaints.
  virtual bool InputHandled() = 0;

  // The dialog: a click of the mouse on a control, new text in the number of
  // balls, its close box, its picture box, and what its controls show where
  // the platform can read them.
  virtual void ClickControl(TWindowId Dialog, TControl C) = 0;
  virtual void TypeNumBalls(TWindowId Dialog, const std::string& Text) = 0;
  virtual void CloseBox(TWindowId Dialog) = 0;
  virtual TBitmap DialogPicture(TWindowId Dialog) = 0;
  virtual std::optional<TSettings> Shown(TWindowId) { return std::nullopt; }

  // The settings file: none, and the keys of its section as the dialog saved
  // them (nothing while there is no file; none when it has no section).
  virtual void RemoveSettings() = 0;
  virtual std::optional<TIniKeys> SavedSettings() = 0;

  // The desktop's password setting, the stand-in library Folder/Name put
  // where the saver looks for it, and the calls made into the stand-ins.
  virtual void SetPasswordValue(const TPasswordValue& Value) = 0;
  virtual void InstallLibrary(const std::string& Folder, const std::string& Name) = 0;
  virtual std::string Calls() = 0;
  // Whether the saver outlives a password library that crashes, aborts or
  // ends the process (one that runs the call in a process of its own); every
  // saver outlives one that throws.
  virtual bool OutlivesCrashingLibraries() const { return true; }
};

// The platform's driver, for the shared behaviours.
std::unique_ptr<TSaverDriver> MakeSaverDriver();

// ---- Helpers for both platforms --------------------------------------------

// Tests Condition until it holds, for at most Timeout, calling Pause between
// tries; whether it held.
bool Eventually(const std::function<bool()>& Condition, TClock::duration Timeout,
                const std::function<void()>& Pause);

// How many pixels of Picture differ from Reference (both the same size, or the
// top-left part of Reference) in the bits of Mask.
int64_t Differing(const TBitmap& Picture, const TBitmap& Reference, uint32_t Mask = 0xFFFFFF);

size_t Colours(const TBitmap& Picture);

// The room the scene set-up renders for a display of Width x Height with
// Settings: what the saver must show wherever no ball is.
TBitmap ExpectedRoom(const TSettings& Settings, int32_t Width, int32_t Height);

// The keys of Section in an INI file, as written; nothing when the file or
// the section is missing.
std::optional<TIniKeys> IniSection(const std::filesystem::path& Path, const std::string& Section);

TIniKeys SettingsKeys(const TSettings& S);
std::string Describe(const TSettings& S);

// Waits until Width x Height of W (0: the screen) shows Room, apart from at
// most MaxBallShare of its pixels (where the balls are); the picture, or
// nothing (and a failure) when the room never showed.
std::optional<TBitmap> WaitForRoom(TSaverDriver& Driver, TWindowId W, const TBitmap& Room,
                                   int Width, int Height, double MaxBallShare);

// How many pixels the balls may cover: more than Min, fewer than Max.
struct TBallLimits {
  int64_t Min, Max;
};

// A picture of W with the balls over Room and, after Before, more than
// MinMoved pixels changed since; nothing when none comes within 10 s. The
// balls fly in from outside, now and then all of them are out of sight at
// once, and a loaded machine skips frames: no single picture need show them.
std::optional<TBitmap> PictureWithBalls(TSaverDriver& Driver, TWindowId W, int Width, int Height,
                                        const TBitmap& Room, const TBallLimits& Limits,
                                        const TBitmap* Before = nullptr, int64_t MinMoved = 0);

// Rows Top .. Top + Rows - 1 of the screen, all the way across.
struct TStrip {
  int Top, Rows;
};

// InputHandled on a screen Width x Height: Cover(Strip) shows a white window
// of the test's own over a strip across the middle, Uncover takes it away.
// With CoverShowsLate (Windows, where the window is drawn after it is
// shown) the cover must first be seen on the screen. Then the strip must
// show what it showed before, wherever that was not white, but for where
// balls have moved.
bool CoverAndWaitForRepaint(TSaverDriver& Driver, int Width, int Height, bool CoverShowsLate,
                            const std::function<void(const TStrip&)>& Cover,
                            const std::function<void()>& Uncover);

// The saver has handled the input up to now (InputHandled), and still runs
// and shows its window after it.
void ExpectRunning(TSaverDriver& Driver, TProgram& Saver, const std::string& After);
// Its window goes at once, and the process ends with code 0.
void ExpectEnded(TSaverDriver& Driver, TProgram& Saver, const std::string& After);

// A text file's content; empty when there is none.
std::string ReadText(const std::filesystem::path& Path);

}  // namespace Kestrino
