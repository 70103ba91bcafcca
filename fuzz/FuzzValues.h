// Drawing coordinates from fuzz input: mostly values near the target, where
// the fillers do real work, and sometimes any bit pattern at all (huge,
// tiny, infinite, NaN), where they must still stay inside it.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

namespace Kestrino {

inline float AnyFloat(FuzzedDataProvider& Input, float Near) {
  if (Input.ConsumeIntegral<uint8_t>() < 200) {
    return Input.ConsumeFloatingPointInRange<float>(-Near, 2 * Near);
  }
  const uint32_t Bits = Input.ConsumeIntegral<uint32_t>();
  float F;
  std::memcpy(&F, &Bits, sizeof F);
  return F;
}

inline double AnyDouble(FuzzedDataProvider& Input, double Near) {
  if (Input.ConsumeIntegral<uint8_t>() < 220) {
    return Input.ConsumeFloatingPointInRange<double>(-Near, Near);
  }
  const uint64_t Bits = Input.ConsumeIntegral<uint64_t>();
  double D;
  std::memcpy(&D, &Bits, sizeof D);
  return D;
}

}  // namespace Kestrino
