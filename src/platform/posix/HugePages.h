// Pixels in huge pages, for the Linux front ends.
//
// Every bitmap of 2 MiB or more comes from an anonymous mapping the kernel
// is asked to back with huge pages. Setting up a scene writes its
// display-sized pictures for the first time (the render bitmap, the room
// background and the display's own picture: 33 MB each at 3840 x 2160): in
// 4 KiB pages each first touch is a page fault, and on this VM those faults
// alone took 90 to 110 ms for one such picture, against under 3 ms in 2 MiB
// pages. An earlier note found the frames up to twice as slow with the
// long-lived bitmaps in mappings of our own; measured again beside the
// banded room render, the frames at 1920 x 1080 and 3840 x 2160 stayed
// within the run-to-run spread (BENCHMARKS.md, "The room rendered in bands").
#pragma once

namespace Kestrino {

// Makes every bitmap allocated from now on that spans a 2 MiB page or more
// come from anonymous memory the kernel is asked to back with huge pages
// (where transparent huge pages are enabled at all; otherwise it is ordinary
// memory). Smaller ones come from calloc.
void UseHugePagesForPixels();

}  // namespace Kestrino
