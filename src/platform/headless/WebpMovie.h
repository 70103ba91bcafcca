// An animated, lossless WebP made of TBitmaps, one picture after another, a
// fixed time each: the headless renderer's run as one file to show or to put
// on a page. On libwebp's animation encoder.
//
// Every picture is kept exactly: lossless, fully opaque, the bitmap's unused
// fourth byte dropped. The encoder keeps only the compressed pictures, so a
// long run does not hold its frames. The animation loops forever.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/Bitmap.h"

namespace Kestrino {

// How long each picture of a movie is shown: 33 ms, about 30 a second.
inline constexpr int32_t MovieFrameMilliseconds = 33;

class TWebpMovie {
 public:
  // A movie of pictures of Width x Height pixels (each at least 1).
  TWebpMovie(int32_t Width, int32_t Height);
  ~TWebpMovie();
  TWebpMovie(const TWebpMovie&) = delete;
  TWebpMovie& operator=(const TWebpMovie&) = delete;

  // Adds Picture (an owning bitmap or a view, of the movie's size) as the
  // next picture. On failure returns false with a one-line message in Error.
  bool Add(const TBitmap& Picture, std::string& Error);

  // Writes the movie of the pictures added to Path, whole or not at all (as
  // the pictures are written: TempFile.h). A movie needs one picture at
  // least. On failure returns false with a one-line message, naming the
  // file, in Error.
  bool Write(const std::string& Path, std::string& Error);

 private:
  struct TState;
  std::unique_ptr<TState> State;
};

}  // namespace Kestrino
