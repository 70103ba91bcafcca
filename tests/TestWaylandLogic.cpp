// The parts of the Wayland front end that need no compositor: where the
// outputs lie as monitors, what each of a surface's two buffers is owed and
// what a commit declares damaged, the key rule through xkbcommon, and the
// choice of the front end.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/wayland/BufferDamage.h"
#include "platform/wayland/FramePacing.h"
#include "platform/wayland/OutputLayout.h"
#include "platform/wayland/WaylandFrontEnd.h"
#include "platform/wayland/WaylandKeyboard.h"

namespace Kestrino {
namespace {

std::string Show(const TMonitorList& List) {
  std::string Text;
  for (const TMonitor& M : List) {
    Text += std::to_string(M.Rect.Left) + "," + std::to_string(M.Rect.Top) + " " +
            std::to_string(M.Rect.Right - M.Rect.Left) + "x" +
            std::to_string(M.Rect.Bottom - M.Rect.Top) + (M.Primary ? "P; " : "; ");
  }
  return Text;
}

TRect At(int32_t X, int32_t Y, int32_t W, int32_t H) { return {X, Y, X + W, Y + H}; }

TEST(OutputLayout, DevicePixelsAtTheLargestScale) {
  struct TCase {
    const char* Name;
    std::vector<TOutputGeometry> Outputs;
    const char* Expected;
  } Cases[] = {
      {"one output", {{At(0, 0, 1920, 1080), 1}}, "0,0 1920x1080P; "},
      {"side by side, different sizes",
       {{At(0, 0, 1280, 720), 1}, {At(1280, 0, 800, 600), 1}},
       "0,0 1280x720P; 1280,0 800x600; "},
      {"scale 2 for both: the layout doubled",
       {{At(0, 0, 1280, 720), 2}, {At(1280, 0, 800, 600), 2}},
       "0,0 2560x1440P; 2560,0 1600x1200; "},
      // The second's logical place times 2 keeps the first's 1280 device
      // pixels clear of it, with a gap where nothing shows.
      {"mixed 1 and 2",
       {{At(0, 0, 1280, 720), 1}, {At(1280, 0, 1280, 720), 2}},
       "0,0 1280x720P; 2560,0 2560x1440; "},
      {"mixed 2 and 1",
       {{At(0, 0, 1280, 720), 2}, {At(1280, 0, 800, 600), 1}},
       "0,0 2560x1440P; 2560,0 800x600; "},
      {"fractional 1.5, rounded",
       {{At(0, 0, 1280, 720), 1.5}, {At(1280, 0, 853, 480), 1.5}},
       "0,0 1920x1080P; 1920,0 1280x720; "},
      // Listed first but not at the origin: the one at (0,0) is primary.
      {"an output not at (0,0) first",
       {{At(1920, 0, 1280, 1024), 1}, {At(0, 0, 1920, 1080), 1}},
       "1920,0 1280x1024; 0,0 1920x1080P; "},
      {"none at (0,0): the first is primary",
       {{At(-1280, 0, 1280, 1024), 1}, {At(0, 200, 1920, 1080), 1}},
       "-1280,0 1280x1024P; 0,200 1920x1080; "},
      {"left of the origin, scale 2",
       {{At(0, 0, 1920, 1080), 2}, {At(-1280, 0, 1280, 720), 1}},
       "0,0 3840x2160P; -2560,0 1280x720; "},
      {"no outputs", {}, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TMonitorList Layout = LayOutOutputs(C.Outputs);
    EXPECT_EQ(Show(Layout), C.Expected);
    // However the scales mix, no two monitors share a pixel.
    for (size_t I = 0; I < Layout.size(); ++I) {
      for (size_t J = I + 1; J < Layout.size(); ++J) {
        EXPECT_TRUE(IsEmpty(Intersect(Layout[I].Rect, Layout[J].Rect))) << I << " and " << J;
      }
    }
  }
}

// A surface's picture and its two buffers, as the compositor would see
// them: a commit copies what the bookkeeping says into the buffer, and the
// buffer committed must then equal the picture, while its damage must be
// exactly the pixels changed since the commit before.
class BufferDamageTest : public ::testing::Test {
 protected:
  static constexpr int32_t W = 40, H = 30;

  BufferDamageTest() : Damage(W, H) {
    Picture.SetSize(W, H);
    for (TBitmap& B : Buffers) B.SetSize(W, H);
  }

  // The picture changes in R, to pixels no frame had before.
  void Draw(const TRect& R) {
    ++Stamp;
    const TRect C = Intersect(R, {0, 0, W, H});
    for (int32_t Y = C.Top; Y < C.Bottom; ++Y) {
      for (int32_t X = C.Left; X < C.Right; ++X) Picture.Row(Y)[X] = Stamp << 8 | uint32_t(X);
    }
    for (int32_t Y = C.Top; Y < C.Bottom; ++Y) {
      for (int32_t X = C.Left; X < C.Right; ++X) ChangedSinceCommit.insert({X, Y});
    }
    Damage.Changed(R);
  }

  // Commits the free buffer; checks it and its damage.
  int Commit() {
    const int B = Damage.FreeBuffer();
    EXPECT_GE(B, 0);
    if (B < 0) return B;
    const TBufferDamage::TCommit C = Damage.Commit(B);
    for (const TRect& R : C.Copy) CopyFromPicture(Buffers[B], R, Picture, 0, 0);
    for (int32_t Y = 0; Y < H; ++Y) {
      for (int32_t X = 0; X < W; ++X) {
        EXPECT_EQ(Buffers[B].Row(Y)[X], Picture.Row(Y)[X])
            << "buffer " << B << " at " << X << "," << Y;
      }
    }
    std::set<std::pair<int32_t, int32_t>> Damaged;
    for (const TRect& R : C.Damage) {
      for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
        for (int32_t X = R.Left; X < R.Right; ++X) Damaged.insert({X, Y});
      }
    }
    if (Collapsing) {
      // Collapsed: fewer rectangles, which hold every change.
      for (const auto& P : ChangedSinceCommit) EXPECT_TRUE(Damaged.count(P));
      EXPECT_LE(C.Damage.size(), TBufferDamage::MaxRects);
      EXPECT_LE(C.Copy.size(), TBufferDamage::MaxRects);
    } else {
      EXPECT_EQ(Damaged, ChangedSinceCommit);
    }
    ChangedSinceCommit.clear();
    return B;
  }

  TBitmap Picture;
  std::array<TBitmap, 2> Buffers;
  TBufferDamage Damage;
  std::set<std::pair<int32_t, int32_t>> ChangedSinceCommit;
  uint32_t Stamp = 0;
  bool Collapsing = false;
};

TEST_F(BufferDamageTest, EachCommittedBufferEqualsThePicture) {
  // The first commit shows the whole surface.
  for (int32_t Y = 0; Y < H; ++Y) {
    for (int32_t X = 0; X < W; ++X) ChangedSinceCommit.insert({X, Y});
  }
  Draw(At(2, 2, 5, 5));
  const int First = Commit();
  ASSERT_EQ(First, 0);
  // The compositor holds buffer 0: the next frame goes to buffer 1, which
  // lacks everything still.
  Draw(At(10, 10, 4, 4));
  EXPECT_EQ(Damage.FreeBuffer(), 1);
  EXPECT_EQ(Commit(), 1);
  EXPECT_EQ(Damage.FreeBuffer(), -1);
  // No callback comes for a while: the frames pile up, nothing is written.
  Draw(At(0, 0, 3, 3));
  Draw(At(30, 20, 6, 6));
  Draw(At(12, 11, 2, 2));
  EXPECT_TRUE(Damage.Owes());
  // Released out of order: 1 before 0. Buffer 1 lacks the three frames.
  Damage.Released(1);
  EXPECT_EQ(Commit(), 1);
  EXPECT_FALSE(Damage.Owes());
  // Then 0, which lacks the frames since it was written, and 1 comes back:
  // of the two free ones, the one that lacks less.
  Damage.Released(0);
  Damage.Released(1);
  Draw(At(20, 5, 3, 3));
  EXPECT_EQ(Damage.FreeBuffer(), 1);
  EXPECT_EQ(Commit(), 1);
  // Buffer 0, far behind, gets all it lacks in one commit.
  Draw(At(5, 25, 10, 3));
  EXPECT_EQ(Commit(), 0);
  EXPECT_TRUE(Damage.Lacks(0).empty());
  EXPECT_TRUE(Damage.Held(0));
}

TEST_F(BufferDamageTest, ManyRectanglesBecomeTheirBounds) {
  Damage.Released(0);
  for (int32_t Y = 0; Y < H; ++Y) {
    for (int32_t X = 0; X < W; ++X) ChangedSinceCommit.insert({X, Y});
  }
  Commit();  // 0, all of it
  Damage.Released(0);
  // More small changes than a list keeps, and one held by another.
  for (int32_t I = 0; I < int32_t(TBufferDamage::MaxRects) + 3; ++I) Draw(At(I * 3, I, 2, 2));
  Draw(At(0, 0, 1, 1));
  EXPECT_LE(Damage.Lacks(0).size(), TBufferDamage::MaxRects);
  Collapsing = true;
  EXPECT_EQ(Commit(), 0);
  // Within the list's room, each stays apart, and those inside another add
  // nothing.
  Damage.Released(0);
  Damage.Released(1);
  Collapsing = false;
  Draw(At(1, 1, 10, 10));
  Draw(At(2, 2, 3, 3));
  Draw(At(30, 20, 2, 2));
  EXPECT_EQ(Commit(), 0);
}

TEST(BufferDamage, CopyFromPictureBlackensWhatThePictureLacks) {
  TBitmap Picture, Buffer;
  Picture.SetSize(4, 3);
  Buffer.SetSize(8, 6);
  for (int32_t Y = 0; Y < 3; ++Y) {
    for (int32_t X = 0; X < 4; ++X) Picture.Row(Y)[X] = 0x100u + uint32_t(Y * 4 + X);
  }
  for (int32_t Y = 0; Y < 6; ++Y) {
    for (int32_t X = 0; X < 8; ++X) Buffer.Row(Y)[X] = 0xFFFFFFu;  // stale
  }
  // The picture's corner at (3,2) of the surface; the copy covers
  // (2,1)-(8,6), clipped to the buffer.
  CopyFromPicture(Buffer, {2, 1, 10, 6}, Picture, 3, 2);
  for (int32_t Y = 0; Y < 6; ++Y) {
    for (int32_t X = 0; X < 8; ++X) {
      uint32_t Want = 0xFFFFFFu;
      if (X >= 2 && Y >= 1) {
        const bool InPicture = X >= 3 && X < 7 && Y >= 2 && Y < 5;
        Want = InPicture ? 0x100u + uint32_t((Y - 2) * 4 + X - 3) : 0;
      }
      EXPECT_EQ(Buffer.Row(Y)[X], Want) << X << "," << Y;
    }
  }
}

// Keys pressed in the us layout, with the modifiers the compositor would
// report held: those that produce a character, and Return, Escape, Tab and
// BackSpace, end the saver; modifiers, arrows and function keys do not.
TEST(WaylandKeyboard, KeysThatProduceACharacterEndTheSaver) {
  TWaylandKeyboard Keys;
  ASSERT_TRUE(Keys.SetKeymapFromNames("us"));
  const uint32_t Shift = Keys.ModifierMask(XKB_MOD_NAME_SHIFT);
  const uint32_t Ctrl = Keys.ModifierMask(XKB_MOD_NAME_CTRL);
  ASSERT_NE(Shift, 0u);
  ASSERT_NE(Ctrl, 0u);
  // evdev codes, as wl_keyboard.key sends them.
  constexpr uint32_t KeyA = 30, KeyC = 46, Enter = 28, Esc = 1, Tab = 15, Backspace = 14,
                     LeftShift = 42, LeftCtrl = 29, Left = 105, F1 = 59, KpEnter = 96;
  struct TCase {
    const char* Name;
    uint32_t Key, Mods;
    bool Ends;
  } Cases[] = {
      {"a", KeyA, 0, true},
      {"Shift+a", KeyA, Shift, true},
      {"Ctrl+c", KeyC, Ctrl, true},
      {"Return", Enter, 0, true},
      {"KP_Enter", KpEnter, 0, true},
      {"Escape", Esc, 0, true},
      {"Tab", Tab, 0, true},
      {"BackSpace", Backspace, 0, true},
      {"Shift_L", LeftShift, 0, false},
      {"Control_L", LeftCtrl, 0, false},
      {"Control_L held", LeftCtrl, Ctrl, false},
      {"Left", Left, 0, false},
      {"F1", F1, 0, false},
      {"Shift+F1", F1, Shift, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Keys.SetModifiers(C.Mods, 0, 0, 0);
    EXPECT_EQ(Keys.EndsSaver(C.Key), C.Ends);
  }
}

// The keymap's text as a compositor sends it decides, not the names: in a
// keymap where the a key is a function key, it ends nothing.
TEST(WaylandKeyboard, TheCompositorsKeymapDecides) {
  TWaylandKeyboard Names;
  ASSERT_TRUE(Names.SetKeymapFromNames("us"));
  TWaylandKeyboard Keys;
  EXPECT_FALSE(Keys.SetKeymap("not a keymap"));
  EXPECT_FALSE(Keys.HasKeymap());
  const char* Text = R"(xkb_keymap {
  xkb_keycodes { minimum = 8; maximum = 255; <AC01> = 38; <FK01> = 67; };
  xkb_types { include "basic" };
  xkb_compat { include "basic" };
  xkb_symbols { key <AC01> { [ F5 ] }; key <FK01> { [ q ] }; };
};)";
  ASSERT_TRUE(Keys.SetKeymap(Text));
  EXPECT_FALSE(Keys.EndsSaver(30));  // evdev's a key, F5 here
  EXPECT_TRUE(Keys.EndsSaver(59));   // evdev's F1, q here
  EXPECT_TRUE(Names.EndsSaver(30));
  EXPECT_FALSE(Names.EndsSaver(59));
}

// The saver stops drawing when no output shows its frames: one surface
// overdue is enough when no other has had a callback lately, and one output
// still calling back keeps the saver drawing for it.
TEST(FramePacing, NoneShownWhenEveryCallbackIsOverdue) {
  using std::chrono::milliseconds;
  const TTimePoint Now = TTimePoint{} + std::chrono::hours(1);
  const TTimePoint Long = Now - UnshownAfter - milliseconds(1);  // overdue when committed then
  const TTimePoint Just = Now - UnshownAfter;                    // not yet overdue
  const TTimePoint Lately = Now - milliseconds(10);
  const TFramePacing Overdue{true, Long, Long - milliseconds(30)};
  const TFramePacing Waiting{true, Lately, Lately - milliseconds(30)};
  const TFramePacing CalledBack{false, {}, Lately};       // between a callback and its next commit
  const TFramePacing Idle{false, {}, TTimePoint::min()};  // never committed since (black)
  const TFramePacing Stale{false, {}, Long};              // nothing owed for long
  struct TCase {
    const char* Name;
    std::vector<TFramePacing> Surfaces;
    bool None;
  } Cases[] = {
      {"no surfaces", {}, false},
      {"one overdue", {Overdue}, true},
      {"at the limit itself", {{true, Just, Just}}, false},
      {"one waiting, not overdue", {Waiting}, false},
      {"overdue beside one still calling back", {Overdue, CalledBack}, false},
      {"overdue beside one waiting", {Overdue, Waiting}, false},
      {"overdue beside a black one", {Overdue, Idle}, true},
      {"overdue beside one long quiet", {Overdue, Stale}, true},
      {"all overdue", {Overdue, Overdue}, true},
      {"none waits", {Idle, Stale}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(NoneShown(C.Surfaces, Now), C.None);
  }
}

// The wait wakes when an overdue time or a callback's freshness runs out,
// and just after it, so that NoneShown then sees it passed.
TEST(FramePacing, TheNextCheckIsJustAfterTheNextLimit) {
  using std::chrono::milliseconds;
  const TTimePoint Now = TTimePoint{} + std::chrono::hours(1);
  const TTimePoint Committed = Now - milliseconds(50);
  const TTimePoint Called = Now - milliseconds(20);
  const std::vector<TFramePacing> Both{{true, Committed, Now - milliseconds(80)},
                                       {false, {}, Called}};
  const TTimePoint Next = NextShownCheck(Both, Now);
  EXPECT_EQ(Next, Committed + UnshownAfter + milliseconds(1));
  EXPECT_FALSE(NoneShown(Both, Next - milliseconds(2)));
  // The callback's freshness runs out after the commit's limit here, so
  // the saver still counts as shown at the first check; at the second,
  // none is.
  EXPECT_FALSE(NoneShown(Both, Next));
  const TTimePoint Second = NextShownCheck(Both, Next);
  EXPECT_EQ(Second, Called + UnshownAfter + milliseconds(1));
  EXPECT_TRUE(NoneShown(Both, Second));
  // Both limits passed: no time to come changes anything.
  EXPECT_EQ(NextShownCheck(Both, Second), TTimePoint::max());
  EXPECT_EQ(NextShownCheck({{false, {}, TTimePoint::min()}}, Now), TTimePoint::max());
}

TEST(WaylandFrontEnd, WaylandWhenItsDisplayIsNamedAndX11IsNotAsked) {
  EXPECT_TRUE(WantsWayland("wayland-0", false));
  EXPECT_FALSE(WantsWayland("wayland-0", true));
  EXPECT_FALSE(WantsWayland("", false));
  EXPECT_FALSE(WantsWayland(nullptr, false));
}

}  // namespace
}  // namespace Kestrino
