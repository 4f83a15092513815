// Gradient fills: the device-free pieces of the four gradient painters (ramp
// of levels, ramp length, centre of the gradient in the box, exact sine and
// cosine of fill angles).
#pragma once

#include "platform/win32/Types.h"

class ScriptARRAY;

// The longest ramp a gradient builds.
constexpr int kMaxRampLength = 2048;

// Ramp entries for stopCount stops when the figure's extent wants `wanted`:
// 256 for up to two stops, 256 more for each further stop, never more than
// 2048 or than wanted, at least 1.
int GradientRampLength(int stopCount, int wanted);

// Writes n levels (0 colour 1 .. 255 colour 2) to ramp. Without stops the
// ramp runs evenly from 0 to 255; with stops it runs from stop to stop in
// array order, the first stop at the start whatever its position. Entries
// past the last stop keep its level, and a single stop gives its level
// everywhere. n of at most 1 gives the one level 128.
void BuildGradientRamp(int stopCount, const ScriptARRAY* stops, int n, BYTE* ramp);

// The gradient centre as fractions of 16384 of the box from its left and top
// edges, for a device turned by q quarter turns; OY counts upward.
void FillCentreFraction(int q, int ox, int oy, int& fx, int& fy);

// Sine and cosine of an angle in 1/10000 degree, exact at the quarter turns.
void AngleSinCos(double& sine, double& cosine, int angle);
