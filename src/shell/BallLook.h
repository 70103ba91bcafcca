// The look of the saver's balls, shared by the scene and the settings
// dialog's preview ball: the colours, the highlight and how the two halves
// are coloured. Colours are Windows colours (0x00BBGGRR).
#pragma once

#include <cstdint>

#include "geometry/Model3D.h"

namespace Kestrino {

inline constexpr uint32_t BallColor = 0xAAAAE8;           // the upper half's faces
inline constexpr uint32_t BallLowerColor = 0xFCDDDD;      // the lower half's faces
inline constexpr uint32_t BallLowerEdgeColor = 0xDD2222;  // the lower half's edges
inline constexpr uint32_t BallUpperEdgeColor = 0x2222DD;  // the other edges
inline constexpr uint32_t BallModelColor = 0xFF0000;      // T3DModel::Color; not drawn
inline constexpr uint8_t BallSpecularIntensity = 60;
inline constexpr uint8_t BallSpecularExponent = 40;

// Makes M a ball of Radius: a smooth geodesic sphere with edges, grown from
// the octahedron by Levels subdivisions, centred on the origin, with the
// ball's highlight and its lower half (y > 0, y pointing down) in the
// lighter colours. Not yet turned: the scene turns that half towards the
// camera, the dialog tilts it into view.
void BuildBall(T3DModel& M, uint8_t Levels, double Radius);

}  // namespace Kestrino
