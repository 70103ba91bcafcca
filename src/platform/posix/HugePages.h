// Pixels in huge pages, for the Linux front ends.
//
// Building the scene renders the room once into a supersampled scratch
// bitmap: 132 MB at 3840 x 2160. In 4 KiB pages each first touch of it is a
// page fault and each of its rows a TLB entry; in 2 MiB pages building that
// scene took 0.1 s instead of 0.6 to 0.8 s here. The bitmaps that live on
// through the frames stay in ordinary memory: in mappings of our own the
// frames ran up to twice as slow on this machine, for reasons not pinned
// down, so only scratch bitmaps move.
#pragma once

namespace Kestrino {

// Makes every scratch bitmap allocated from now on that spans a 2 MiB page
// or more come from anonymous memory the kernel is asked to back with huge
// pages (where transparent huge pages are enabled at all; otherwise it is
// ordinary memory).
void UseHugePagesForPixels();

}  // namespace Kestrino
