// The box that another drawing object takes from the wrap bands.
#include <algorithm>
#include <climits>
#include <cmath>

#include "render/DeviceContext.h"
#include "shapes/DrawOBJ.h"
#include "text/layout/WrapBands.h"

// Sends each corner through the transform in doubles and widens a running minimum and maximum, so
// a turned rectangle still yields an upright box. A null object gives an all-zero box.
RECT ObjectBoxBounds(DrawOBJ* object, const WorldXFORM* transform) {
  if (!object) return RECT{0, 0, 0, 0};
  RECT r = object->GetRect();
  if (!transform) return r;
  const double xs[2] = {static_cast<double>(r.left), static_cast<double>(r.right)};
  const double ys[2] = {static_cast<double>(r.top), static_cast<double>(r.bottom)};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks left or right, bit 1 top or bottom: i = 2 is the left bottom corner.
    const double x = xs[i & 1], y = ys[i >> 1];
    const double tx = x * transform->m11 + y * transform->m21 + transform->dx;
    const double ty = x * transform->m12 + y * transform->m22 + transform->dy;
    if (i == 0 || tx < x0) x0 = tx;
    if (i == 0 || tx > x1) x1 = tx;
    if (i == 0 || ty < y0) y0 = ty;
    if (i == 0 || ty > y1) y1 = ty;
  }
  // Converting a double outside the 32-bit range to LONG is undefined, hence the limits first.
  auto clamp = [](double v) {
    return static_cast<LONG>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
  };
  return RECT{clamp(std::floor(x0)), clamp(std::floor(y0)), clamp(std::ceil(x1)), clamp(std::ceil(y1))};
}
