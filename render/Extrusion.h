// Path extrusion: the area a path sweeps when pushed back along a vector,
// painted in bands whose colour steps from a near colour to a far colour.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// Colours with the top bit set are four 7-bit channels K, C, M, Y (bits 0-6,
// 7-13, 14-20, 21-27). Lengths in 24.8 device units. Fills the running
// channel values (far colour x steps) and increments (near - far); answers
// the step count, negated when the channels are K, C, M, Y.
std::int32_t DrawColorSteps(const DeviceINFO* device, std::uint32_t nearColour, std::uint32_t farColour,
                            std::int32_t lengthX, std::int32_t lengthY, std::int32_t* running,
                            std::int32_t* increments);
// The outlines swept by a quadratic piece (P0, C, E) moving by (dx, dy): 6 or
// 12 points (one or two closed outlines of 6). out holds 12 points.
std::int32_t SweepQuadratic(POINT* out, std::uint8_t* kinds, const POINT& p0, const POINT& c, const POINT& e,
                            std::int32_t dx, std::int32_t dy);
// The same for a cubic piece: 8, 16 or 24 points (outlines of 8). out holds 24.
std::int32_t SweepCubic(POINT* out, std::uint8_t* kinds, const POINT& p0, const POINT& c1, const POINT& c2,
                        const POINT& e, std::int32_t dx, std::int32_t dy);
