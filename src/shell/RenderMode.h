// The four render modes, and the one place where a mode becomes the
// renderer's switches.
//
// The settings keep the mode as a byte (RenderMode, 0 to 255) and write it
// back as the byte it was; RenderModeOf reads that byte the way the saver
// has always drawn it: 0 flat, 2 Phong, 3 wireframe, and every other value
// (1, but also 7 or 255) Gouraud.
#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrino {

enum TRenderMode : uint8_t {
  mdFlat = 0,       // one lightness per face
  mdGouraud = 1,    // lightness interpolated between the corners
  mdPhong = 2,      // per-pixel highlights where the light heads for the eye
  mdWireframe = 3,  // anti-aliased edges only
};

// The modes' names on the command lines, in the order of their values.
inline constexpr std::string_view RenderModeNames[] = {"flat", "gouraud", "phong", "wireframe"};

// The mode a settings byte stands for.
constexpr TRenderMode RenderModeOf(uint8_t Byte) {
  return Byte <= mdWireframe ? static_cast<TRenderMode>(Byte) : mdGouraud;
}

// What a mode asks of the renderer: T3DWorld's Wireframe and PhongShading,
// the faces' Smooth flag, and whether the picture may be supersampled (the
// wireframe's lines are anti-aliased themselves, and never are).
struct TRenderSwitches {
  bool Wireframe;
  bool PhongShading;
  bool Smooth;
  bool SuperSampled;
};

constexpr TRenderSwitches RenderSwitches(TRenderMode Mode) {
  return {Mode == mdWireframe, Mode == mdPhong, Mode != mdFlat, Mode != mdWireframe};
}

// The supersampling level of a picture drawn in Mode: Shaded in the shaded
// modes, 0 in wireframe.
constexpr uint8_t SuperSampleLevel(TRenderMode Mode, uint8_t Shaded) {
  return RenderSwitches(Mode).SuperSampled ? Shaded : 0;
}

}  // namespace Kestrino
