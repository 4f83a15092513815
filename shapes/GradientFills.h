// Gradient fills: the four gradient painters (linear, radial, conical,
// square) in their raster and request forms, and their device-free pieces
// (ramp of levels, ramp length, centre of the gradient in the box, exact
// sine and cosine of fill angles, blend table).
#pragma once

#include <cstdint>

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

// ---- the painters ----

struct DeviceCONTEXT;
class FillSTRUCT;

// Blend table of 256 colours (0x00RRGGBB) from colour 1 (entry 0) to colour
// 2 (entry 255), each channel (c1 * 255 + i * (c2 - c1)) / 255, built in the
// work area (256 entries) and mapped into colourTable through the device's
// colour mapping (copied as they are for a device without one, or one whose
// mapping needs more room than the fill painter's colour table has).
void BuildBlendTable(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, std::uint32_t* colourTable,
                     DWORD* work);

// The fill's Angle turned back by the device's quarter turns, 0..3599999.
int TurnedFillAngle(int angle, int quarterTurns);

// Raster painters: the gradient computed pixel by pixel and handed to the
// device in bands of an 8-bit indexed image. box is the figure's bounding
// box, visible the part of it to paint (device pixels, corners inclusive).
void PaintLinearGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                         const RECT* box, const RECT* visible);
void PaintRadialGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                         const RECT* box, const RECT* visible);
void PaintConicalGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                          const RECT* box, const RECT* visible);
void PaintSquareGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                         const RECT* box, const RECT* visible);

// One stop of the list a gradient request carries: the length to the next
// stop in 8.24 and the stop's level (0 colour 1 .. 0x4000 colour 2).
struct GradientHookSTOP {
  std::int32_t length;
  std::uint16_t reserved;
  std::uint16_t level;
};

// A gradient handed whole to a device that paints fills itself: kind 0
// linear, 1 radial, 2 conical, 3 square; two axis vectors and the centre in
// device pixels; the gradient's length in pixels; count stop spans in stops.
struct GradientHOOK {
  DWORD colours[2];
  std::int32_t kind;
  float record[6];
  std::int32_t length;
  std::int32_t count;
  const GradientHookSTOP* stops;
};

// Writes the stop list of fill into the fill painter's scratch table and
// hands the request to the device's gradient hook (its rectangle is the
// visible part, its second argument the GradientHOOK).
void CallDeviceGradientFill(DeviceCONTEXT* device, int kind, DWORD colour1, DWORD colour2,
                            const float record[6], int length, const FillSTRUCT* fill,
                            const RECT* visible);

void HookLinearGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                        const RECT* box, const RECT* visible);
void HookRadialGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                        const RECT* box, const RECT* visible);
void HookConicalGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                         const RECT* box, const RECT* visible);
void HookSquareGradient(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                        const RECT* box, const RECT* visible);
