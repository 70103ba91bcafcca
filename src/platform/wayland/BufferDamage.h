// What each of a surface's two buffers lacks of the picture, and what the
// compositor must be told has changed.
//
// A Wayland surface shows a buffer the compositor may still read while the
// client draws the next frame, so the saver keeps two per surface and
// writes into whichever the compositor has released. Each buffer was
// last written some frames ago; only the parts of the picture that changed
// since then need copying into it, and only the parts that changed since the
// last commit are damage (what the compositor must read again). Rectangles
// pile up while an output gets no frames (hidden, powered off): beyond
// MaxRects a list becomes its bounding rectangle, which holds all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/Bitmap.h"

namespace Kestrino {

class TBufferDamage {
 public:
  static constexpr size_t MaxRects = 64;

  // A surface of Width x Height: both buffers lack all of it, and all of it
  // is owed (the first commit shows the whole surface).
  TBufferDamage(int32_t Width, int32_t Height);

  // The picture changed in Rect (clipped to the surface; empty ones are
  // passed over).
  void Changed(const TRect& Rect);
  // Whether anything changed since the last commit.
  bool Owes() const { return !Owed.empty(); }

  // A buffer the compositor has released (or never had): 0 or 1, or -1
  // when both are held. Of two free ones, the one that lacks less.
  int FreeBuffer() const;

  struct TCommit {
    std::vector<TRect> Copy;    // what to copy from the picture into the buffer
    std::vector<TRect> Damage;  // what to declare damaged with the commit
  };
  // Buffer (free) is written and committed now: returns what to copy into
  // it and the damage; from then it lacks nothing and is held, and nothing
  // is owed.
  TCommit Commit(int Buffer);
  // The compositor released Buffer: it may be written again.
  void Released(int Buffer);

  const std::vector<TRect>& Lacks(int Buffer) const { return Buffers[Buffer].Lacks; }
  bool Held(int Buffer) const { return Buffers[Buffer].Held; }

 private:
  struct TBuffer {
    std::vector<TRect> Lacks;
    bool Held = false;
  };
  static void Add(std::vector<TRect>& Rects, const TRect& Rect);

  TRect Bounds;
  std::array<TBuffer, 2> Buffers;
  std::vector<TRect> Owed;
};

// Copies Rect of a surface from Picture into Buffer (a view of the
// surface's size): the picture's top-left lies at (PictureLeft, PictureTop)
// of the surface, and what of Rect the picture does not hold becomes black.
void CopyFromPicture(const TBitmapView& Buffer, const TRect& Rect, const TBitmapView& Picture,
                     int32_t PictureLeft, int32_t PictureTop);

}  // namespace Kestrino
