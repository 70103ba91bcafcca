/*
 * Allocates a memfd, maps it and wraps it as a wl_buffer; a failed step leaves Buffer null, which
 * is how callers learn of it.
 */
#include "platform/wayland/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>

namespace Kestrino {

TShmBuffer::TShmBuffer(wl_shm* Shm, int32_t AWidth, int32_t AHeight,
                       void (*OnRelease)(void*, wl_buffer*), void* Data)
    : W(AWidth), H(AHeight) {
  // The pool size and offsets are signed 32-bit in wl_shm, so the byte count must fit.
  if (W <= 0 || H <= 0 || int64_t{W} * H * 4 > INT32_MAX) return;
  Bytes = size_t(W) * size_t(H) * 4;
  const int Fd = memfd_create("kestrino-buffer", MFD_CLOEXEC);
  if (Fd < 0) return;
  // A fresh file reads as zeros: the buffer starts black.
  if (ftruncate(Fd, static_cast<off_t>(Bytes)) == 0) {
    void* Map = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    if (Map != MAP_FAILED) {
      Memory = static_cast<uint32_t*>(Map);
      wl_shm_pool* Pool = wl_shm_create_pool(Shm, Fd, static_cast<int32_t>(Bytes));
      Buffer = wl_shm_pool_create_buffer(Pool, 0, W, H, W * 4, WL_SHM_FORMAT_XRGB8888);
      // The buffer keeps the pool's memory alive, so the pool object can go at once.
      wl_shm_pool_destroy(Pool);
      Listener.release = OnRelease;
      wl_buffer_add_listener(Buffer, &Listener, Data);
    }
  }
  // The mapping outlives the descriptor, and libwayland duplicates it for sending.
  close(Fd);
}

TShmBuffer::~TShmBuffer() {
  if (Buffer != nullptr) wl_buffer_destroy(Buffer);
  if (Memory != nullptr) munmap(Memory, Bytes);
}

}  // namespace Kestrino
