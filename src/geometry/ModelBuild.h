// Builders that fill an existing, empty model with generated geometry.
//
// Colours are Windows colours (0x00BBGGRR); every face gets
// RGBToHSL(SwapRedBlue(AColor)). Each builder traps: on a fault it reports
// "Exception in <Builder> Method" and returns with the model as far as it
// got. Faults inside the model operations it calls are reported by those
// operations, and the builder goes on.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Model3D.h"

namespace Kestrino {

using TFloatArray = std::vector<double>;
using T2DFloatArray = std::vector<TFloatArray>;  // [row][column]

// A surface of R x C vertices from a grid of R rows of C heights: vertex
// (row j, column i) sits at (j * ASpacingX, i * ASpacingY, height * AHeightScale),
// numbered column by column. Faces are smooth quadrilaterals whose normal is
// +z for a flat grid with positive spacings. Every row must hold at least as
// many values as row 0; a grid with no rows, or with a shorter row, is a fault.
void BuildSurface(T3DModel& AModel, const T2DFloatArray& AHeights, uint32_t AColor,
                  double ASpacingX, double ASpacingY, double AHeightScale);

// The regular solid ASolid (0 tetrahedron, 1 octahedron, 2 cube,
// 3 icosahedron, 4 and above dodecahedron) centred on the origin, its
// coordinates times ASize, with flat faces wound counter-clockwise from
// outside. Vertex normals stay (0, 0, 0).
void BuildPlatonicSolid(T3DModel& AModel, uint8_t ASolid, uint32_t AColor, double ASize,
                        bool AMakeEdges);

// A geodesic sphere: the start solid (0, 1 or 3: triangular faces only) on the
// unit sphere, each triangle split into four ALevels times with every new
// corner pushed out to the sphere, then scaled to ARadius. A level turns
// V, E, F into V + E vertices, 2E + 3F edges and 4F faces.
void BuildGeoSphere(T3DModel& AModel, uint8_t AStartPlatonic, uint8_t ALevels, double ARadius,
                    uint32_t AColor, bool ASmooth, bool AMakeEdges);

}  // namespace Kestrino
