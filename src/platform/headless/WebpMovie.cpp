#include "platform/headless/WebpMovie.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <string_view>

#include "platform/files/TempFile.h"

namespace Kestrino {
namespace {

// Lossless at libwebp's effort level 1 of 9: the frames of a run are large
// surfaces of slowly changing colour, which even the quick search packs well,
// and a run of hundreds of frames stays a matter of seconds.
constexpr int LosslessLevel = 1;

// The picture libwebp encodes, freed with its owner.
struct TWebpPicture {
  WebPPicture Picture{};
  ~TWebpPicture() { WebPPictureFree(&Picture); }
};

// The assembled file, freed with its owner.
struct TWebpBytes {
  WebPData Data{};
  ~TWebpBytes() { WebPDataClear(&Data); }
};

}  // namespace

struct TWebpMovie::TState {
  int32_t Width, Height;
  WebPAnimEncoder* Encoder = nullptr;
  WebPConfig Config{};
  int32_t Pictures = 0;
  bool Ready = false;  // the encoder and its settings could be made
};

TWebpMovie::TWebpMovie(int32_t Width, int32_t Height) : State(new TState{Width, Height}) {
  WebPAnimEncoderOptions Options;
  if (!WebPAnimEncoderOptionsInit(&Options) || !WebPConfigInit(&State->Config) ||
      !WebPConfigLosslessPreset(&State->Config, LosslessLevel)) {
    return;
  }
  Options.anim_params.loop_count = 0;  // for ever
  // Every picture lossless: a mixed movie could make some lossy.
  Options.allow_mixed = 0;
  State->Config.exact = 1;
  State->Encoder = WebPAnimEncoderNew(Width, Height, &Options);
  State->Ready = State->Encoder != nullptr;
}

TWebpMovie::~TWebpMovie() {
  if (State->Encoder != nullptr) WebPAnimEncoderDelete(State->Encoder);
}

bool TWebpMovie::Add(const TBitmap& Picture, std::string& Error) {
  const auto Fail = [&](std::string_view Reason) {
    Error = "cannot make the WebP movie: ";
    Error += Reason;
    return false;
  };
  if (!State->Ready) return Fail("libwebp could not start");
  if (Picture.Width() != State->Width || Picture.Height() != State->Height) {
    return Fail("a picture of another size");
  }
  TWebpPicture P;
  if (!WebPPictureInit(&P.Picture)) return Fail("libwebp could not start");
  P.Picture.use_argb = 1;
  P.Picture.width = State->Width;
  P.Picture.height = State->Height;
  if (!WebPPictureAlloc(&P.Picture)) return Fail("out of memory");
  for (int32_t Y = 0; Y < State->Height; ++Y) {
    const uint32_t* In = Picture.Row(Y);
    uint32_t* Out = P.Picture.argb + static_cast<size_t>(P.Picture.argb_stride) * Y;
    for (int32_t X = 0; X < State->Width; ++X) Out[X] = In[X] | 0xFF000000u;
  }
  if (!WebPAnimEncoderAdd(State->Encoder, &P.Picture, State->Pictures * MovieFrameMilliseconds,
                          &State->Config)) {
    return Fail(WebPAnimEncoderGetError(State->Encoder));
  }
  ++State->Pictures;
  return true;
}

bool TWebpMovie::Write(const std::string& Path, std::string& Error) {
  const auto Fail = [&](std::string_view Reason) {
    Error = "cannot write WebP " + Path + ": ";
    Error += Reason;
    return false;
  };
  if (!State->Ready) return Fail("libwebp could not start");
  if (State->Pictures == 0) return Fail("the movie has no pictures");
  // The end of the last picture's time.
  TWebpBytes Bytes;
  if (!WebPAnimEncoderAdd(State->Encoder, nullptr, State->Pictures * MovieFrameMilliseconds,
                          nullptr) ||
      !WebPAnimEncoderAssemble(State->Encoder, &Bytes.Data)) {
    return Fail(WebPAnimEncoderGetError(State->Encoder));
  }
  std::string Reason;
  const std::string_view File(reinterpret_cast<const char*>(Bytes.Data.bytes), Bytes.Data.size);
  if (!TSyncedFileWriter().ReplaceFile(Path, File, Reason)) return Fail(Reason);
  return true;
}

}  // namespace Kestrino
