// A buffer of a surface's pixels in memory shared with the compositor
// (wl_shm), XRGB8888: the renderer's own 0x00RRGGBB pixels, so rows are
// copied as they are, byte 3 left 0.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

namespace Kestrino {

class TShmBuffer {
 public:
  // A zeroed Width x Height buffer from a memfd; Made() is false when the
  // memory or the compositor's buffer cannot be had. OnRelease(Data) is
  // called at the buffer's wl_buffer.release.
  TShmBuffer(wl_shm* Shm, int32_t AWidth, int32_t AHeight, void (*OnRelease)(void*, wl_buffer*),
             void* Data);
  ~TShmBuffer();
  TShmBuffer(const TShmBuffer&) = delete;
  TShmBuffer& operator=(const TShmBuffer&) = delete;

  bool Made() const { return Buffer != nullptr; }
  wl_buffer* Handle() const { return Buffer; }
  uint32_t* Pixels() const { return Memory; }
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }

 private:
  int32_t W, H;
  uint32_t* Memory = nullptr;
  size_t Bytes = 0;
  wl_buffer* Buffer = nullptr;
  wl_buffer_listener Listener{};  // lives as long as the buffer it listens to
};

}  // namespace Kestrino
