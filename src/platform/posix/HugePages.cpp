#include "platform/posix/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "render/Bitmap.h"

namespace Kestrino {
namespace {

constexpr size_t HugePage = size_t{2} << 20;

size_t RoundUp(size_t Bytes) { return (Bytes + HugePage - 1) / HugePage * HugePage; }

// Anonymous mappings arrive zeroed, as bitmaps expect. The mapping is made one
// huge page larger and trimmed, so that the block starts on a huge page.
void* Allocate(size_t Bytes, bool /*Scratch*/) {
  if (Bytes < HugePage) return std::calloc(Bytes, 1);
  const size_t Size = RoundUp(Bytes);
  void* Mapped =
      mmap(nullptr, Size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapped == MAP_FAILED) return nullptr;
  const uintptr_t Start = reinterpret_cast<uintptr_t>(Mapped);
  const uintptr_t Aligned = (Start + HugePage - 1) / HugePage * HugePage;
  if (Aligned > Start) munmap(Mapped, Aligned - Start);
  const uintptr_t End = Start + Size + HugePage;
  if (End > Aligned + Size) munmap(reinterpret_cast<void*>(Aligned + Size), End - (Aligned + Size));
  void* Block = reinterpret_cast<void*>(Aligned);
  madvise(Block, Size, MADV_HUGEPAGE);  // advice only: ordinary pages still work
  return Block;
}

void Release(void* Block, size_t Bytes, bool /*Scratch*/) {
  if (Bytes < HugePage) {
    std::free(Block);
  } else {
    munmap(Block, RoundUp(Bytes));
  }
}

}  // namespace

void UseHugePagesForPixels() { SetPixelMemory({Allocate, Release}); }

}  // namespace Kestrino
