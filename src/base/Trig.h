// Sine and cosine of our own, for pictures that are the same on every
// platform.
//
// C libraries round sin and cos differently in the last bit (glibc and the
// Windows runtimes do), and every rotation of the scene goes through them, so
// frames rendered on Linux and on Windows would drift apart. These use only
// additions, multiplications and one rounding to an integer, evaluated in
// the order written (the build forbids fused multiply-adds), so they give the
// same bits wherever IEEE double arithmetic runs. They are accurate to about
// one unit in the last place for |x| up to about 10^6; beyond that they stay
// deterministic but lose accuracy (the scene's angles are far smaller).
#pragma once

namespace Kestrino {

double Sine(double X);
double Cosine(double X);

}  // namespace Kestrino
