// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "geometry/Global.h"

namespace Kestrino {

// VectorNear streams both vectors through this operator, so a failed check shows their components.
inline std::ostream& operator<<(std::ostream& Out, const TVector& V) {
  return Out << '(' << V.x << ", " << V.y << ", " << V.z << ')';
}

// The tolerance is absolute, inclusive and applied to each axis separately. A NaN component fails
// the check, because its comparison is false.
inline ::testing::AssertionResult VectorNear(const TVector& Actual, const TVector& Expected,
                                             double Tolerance = 1e-12) {
  if (std::abs(Actual.x - Expected.x) <= Tolerance &&
      std::abs(Actual.y - Expected.y) <= Tolerance &&
      std::abs(Actual.z - Expected.z) <= Tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << Actual << " is not within " << Tolerance << " of " << Expected;
}

}  // namespace Kestrino
