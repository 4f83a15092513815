// Scaffolding of the adjustable-part tests: the fixture that registers the
// part classes, makers of parts in their drawn proportions, and the
// invariant every outline must keep.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shapes/parts/ExtrudedParts.h"
#include "shapes/parts/PartFrame.h"
#include "tests/shapes/ShapeTestDevices.h"

class PartsTest : public ShapeClassesTest {
 protected:
  void SetUp() override {
    ShapeClassesTest::SetUp();
    RegisterPartClasses();
  }
};

inline std::unique_ptr<DrawOBJ> MakePart(int n) {
  ScriptBASE* object = CreateTitleObject(PartCode(n));
  return std::unique_ptr<DrawOBJ>(object ? object->AsDrawObject() : nullptr);
}

// A part placed at pixel (x, y) and dragged out to w by h pixels with the
// bottom-right handle, so that its parameters take their proportions from
// the box as the editor gives them.
inline std::unique_ptr<DrawOBJ> DraggedPart(int n, int x, int y, int w, int h) {
  const POINT at{x, y};
  std::unique_ptr<DrawOBJ> part(CreateDrawPart(PartCode(n), &at)->AsDrawObject());
  part->DragHandle(4, w * 8, h * 8, 0);
  return part;
}

inline PartSHAPE* Shape(DrawOBJ& part) { return dynamic_cast<PartSHAPE*>(&part); }

// The unturned outline a part draws from, whatever its family.
inline int OwnOutline(DrawOBJ& part, PartOUTLINE& o) {
  o.out.Reset();
  o.index = -1;
  for (int& c : o.part) c = 0;
  if (auto* p = dynamic_cast<PartSHAPE*>(&part)) return p->BuildOwnOutline(o);
  if (auto* pie = dynamic_cast<DrawPART_13*>(&part))
    return pie->BuildFigure(o, pie->GetRect(), pie->StartAng, pie->EndAng, pie->_RoundH);
  return 0;
}

// Starts with a figure, uses only the kinds 6, 2 and 8, every run of curve
// points has a control point before its end point, and fits the buffer.
inline ::testing::AssertionResult WellFormedOutline(const POINT*, const std::uint8_t* kinds,
                                                    int count) {
  if (count < 0 || count > kOutlineCapacity)
    return ::testing::AssertionFailure() << "count " << count;
  if (count == 0) return ::testing::AssertionSuccess();
  if (kinds[0] != kPointStart) return ::testing::AssertionFailure() << "first kind " << int(kinds[0]);
  int run = 0;
  for (int i = 1; i <= count; ++i) {
    const int k = i < count ? kinds[i] : -1;
    if (k == kPointCurve) {
      ++run;
      continue;
    }
    if (run == 1) return ::testing::AssertionFailure() << "curve run of one point ending at " << i - 1;
    run = 0;
    if (i < count && k != kPointLine && k != kPointStart)
      return ::testing::AssertionFailure() << "kind " << k << " at " << i;
  }
  return ::testing::AssertionSuccess();
}

// "(x, y) k" for each point, for readable failures.
inline std::string Describe(const POINT* points, const std::uint8_t* kinds, int count) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += "(" + std::to_string(points[i].x) + "," + std::to_string(points[i].y) + ")" +
         std::to_string(kinds[i]) + " ";
  return s;
}

struct PT {
  std::int32_t x, y;
  int kind;
};

// The outline equals the expected points and kinds.
inline ::testing::AssertionResult OutlineIs(const PartOUTLINE& o, int count,
                                            const std::vector<PT>& expected) {
  if (count != static_cast<int>(expected.size()))
    return ::testing::AssertionFailure() << "count " << count << ": " << Describe(o.points, o.kinds, count);
  for (int i = 0; i < count; ++i)
    if (o.points[i].x != expected[i].x || o.points[i].y != expected[i].y || o.kinds[i] != expected[i].kind)
      return ::testing::AssertionFailure() << "point " << i << ": " << Describe(o.points, o.kinds, count);
  return ::testing::AssertionSuccess();
}
