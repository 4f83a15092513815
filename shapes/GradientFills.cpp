#include "shapes/GradientFills.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "shapes/FillRecords.h"

int GradientRampLength(int stopCount, int wanted) {
  int byStops = stopCount < 3 ? 256 : std::min(stopCount - 2, kMaxRampLength / 256) * 256;
  return std::max(1, std::min({byStops, kMaxRampLength, wanted}));
}

namespace {

struct RampSTOP {
  int position;
  int level;
};

// A stop of the array as the ramp uses it. Entries that are no stops (a
// damaged file's other objects) count as a default stop; positions and
// levels outside their ranges are taken at the nearest end so that every
// stop lands inside the ramp.
RampSTOP StopAt(const ScriptARRAY* stops, int i, int n) {
  int pos = 0, color = 0;
  if (auto* stop = dynamic_cast<const CustomColorStruct*>(stops->GetObjectAt(i))) {
    pos = std::clamp(stop->Pos, 0, kFillUnit);
    color = std::clamp(stop->Color, 0, kFillUnit);
  }
  return {i == 0 ? 0 : pos * (n - 1) >> 14, color * 255 >> 14};
}

}  // namespace

void BuildGradientRamp(int stopCount, const ScriptARRAY* stops, int n, BYTE* ramp) {
  if (n <= 1) {
    ramp[0] = 128;
    return;
  }
  if (stops) stopCount = std::min(stopCount, static_cast<int>(stops->GetSize()));
  if (!stops || stopCount <= 0) {
    for (int i = 0; i < n; ++i) ramp[i] = static_cast<BYTE>(i * 255 / (n - 1));
    return;
  }
  RampSTOP prev = StopAt(stops, 0, n);
  ramp[0] = static_cast<BYTE>(prev.level);
  int reached = 0;  // the highest entry written
  for (int i = 1; i < stopCount; ++i) {
    RampSTOP next = StopAt(stops, i, n);
    for (int j = prev.position; j < next.position; ++j)
      ramp[j] = static_cast<BYTE>(prev.level + (j - prev.position) * (next.level - prev.level) /
                                                   (next.position - prev.position));
    ramp[next.position] = static_cast<BYTE>(next.level);
    reached = std::max(reached, next.position);
    prev = next;
  }
  for (int j = reached + 1; j < n; ++j) ramp[j] = static_cast<BYTE>(prev.level);
}

namespace {

// Offsets come from title files as any 32-bit value; the centre saturates
// instead of wrapping.
int CentreFraction(long long offset) {
  return static_cast<int>(std::clamp<long long>(8192 + offset, INT_MIN, INT_MAX));
}

}  // namespace

void FillCentreFraction(int q, int ox, int oy, int& fx, int& fy) {
  const long long x = ox, y = oy;
  switch (q & 3) {
    case 0: fx = CentreFraction(x); fy = CentreFraction(-y); break;
    case 1: fx = CentreFraction(y); fy = CentreFraction(x); break;
    case 2: fx = CentreFraction(-x); fy = CentreFraction(y); break;
    default: fx = CentreFraction(-y); fy = CentreFraction(-x); break;
  }
}

void AngleSinCos(double& sine, double& cosine, int angle) {
  angle %= 3600000;
  if (angle < 0) angle += 3600000;
  switch (angle) {
    case 0: sine = 0; cosine = 1; return;
    case 900000: sine = 1; cosine = 0; return;
    case 1800000: sine = 0; cosine = -1; return;
    case 2700000: sine = -1; cosine = 0; return;
    default: break;
  }
  double radians = angle * std::numbers::pi / 1800000;
  sine = std::sin(radians);
  cosine = std::cos(radians);
}
