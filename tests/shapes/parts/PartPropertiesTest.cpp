// Properties every member keeps, checked over all 55 of them: outlines are
// well formed, painted pixels stay inside the bound rectangle at any turn,
// the mask pass paints in colour 0, and hostile stored values neither crash
// nor overrun anything.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "shapes/OutlinePaint.h"
#include "tests/shapes/parts/PartTestSupport.h"

namespace {

class PartProperties : public PartsTest {};

// -v kept to 32 bits (the negation of the smallest value is itself).
std::int32_t Neg(std::int32_t v) { return static_cast<std::int32_t>(-static_cast<std::int64_t>(v)); }

// A part in the proportions the editor gives it, at a box away from the origin.
std::unique_ptr<DrawOBJ> Typical(int n, int x = 130, int y = 140, int w = 120, int h = 90) {
  auto part = DraggedPart(n, x, y, w, h);
  part->PenColor = 0x102030;
  part->BrushColor1 = 0x40A0F0;
  part->BrushColor2 = 0x2060C0;
  part->PenLineType = 2;
  if (auto* pie = dynamic_cast<DrawPART_13*>(part.get())) pie->EndAng = 2.0;
  if (n >= 156) {
    // The tip well outside the body, down and to the left.
    Shape(*part)->Param[0] = -900;
    Shape(*part)->Param[1] = 700;
  }
  return part;
}

TEST_F(PartProperties, EveryDrawnOutlineIsWellFormed) {
  for (const int n : kPartNumbers) {
    for (const auto& [angle, lean] : std::vector<std::pair<double, double>>{{0, 0}, {0.7, 0}, {-2.1, 0.3}}) {
      auto part = Typical(n);
      part->Angle = angle;
      part->LeanAng = lean;
      ShapeRecordingDC dc;
      part->Draw(&dc, 0, 0);
      ASSERT_FALSE(dc.strokes.empty()) << n;
      for (const auto& calls : {&dc.strokes, &dc.fills})
        for (const auto& c : *calls)
          EXPECT_TRUE(WellFormedOutline(c.points.data(), c.kinds.data(), static_cast<int>(c.points.size())))
              << "member " << n;
      // The ghosts stroke the same kind of outline.
      ShapeRecordingDC ghosts;
      part->DrawMoveGhost(&ghosts, 40, -24, 1, kRopCopy);
      for (int h = 1; h <= part->GetHandleCount(0); ++h) part->DrawResizeGhost(&ghosts, h, 16, 24, 0);
      ASSERT_FALSE(ghosts.strokes.empty()) << n;
      for (const auto& c : ghosts.strokes)
        EXPECT_TRUE(WellFormedOutline(c.points.data(), c.kinds.data(), static_cast<int>(c.points.size())))
            << "ghost of " << n;
    }
  }
}

TEST_F(PartProperties, TheMaskPassPaintsEverythingInColourZero) {
  for (const int n : kPartNumbers) {
    auto part = Typical(n);
    ShapeRecordingDC dc;
    SetMaskPass(1);
    part->Draw(&dc, 1, 0);
    SetMaskPass(0);
    for (const auto& c : dc.strokes) EXPECT_EQ(c.colour & 0xFFFFFF, 0u) << n;
  }
}

// Every pixel a member paints, at any turn or lean, lies within its bound
// rectangle (right and bottom inclusive, as the mask bitmaps are sized).
TEST_F(PartProperties, PaintedPixelsStayInsideTheBoundRectangle) {
  const std::pair<double, double> turns[] = {{0.0, 0.0}, {0.5, 0.0}, {1.3, 0.0}, {2.9, 0.0}, {0.4, 0.3}, {0.0, 5.9}};
  for (const int n : kPartNumbers) {
    for (const int lineType : {1, 5}) {
      for (const auto& [angle, lean] : turns) {
        auto part = Typical(n);
        part->PenLineType = lineType;
        part->Angle = angle;
        part->LeanAng = lean;
        const RECT b = part->GetBoundRect();
        ShapeSurfaceDC s(420, 420, 0xFFFFFF);
        SetMaskPass(1);
        part->Draw(s.dc.get(), 1, 0);
        SetMaskPass(0);
        int painted = 0, outside = 0;
        for (int y = 0; y < 420; ++y)
          for (int x = 0; x < 420; ++x) {
            if (s.Px(x, y) == 0xFFFFFF) continue;
            ++painted;
            if (x < b.left || x > b.right || y < b.top || y > b.bottom) ++outside;
          }
        EXPECT_GT(painted, 0) << n;
        EXPECT_EQ(outside, 0) << "member " << n << " type " << lineType << " angle " << angle
                              << " lean " << lean << " bound " << b.left << "," << b.top << ","
                              << b.right << "," << b.bottom;
      }
    }
  }
}

// Stored values that the editor never gives (from a damaged title or a
// script) are survived: no crash, no overrun, no division by zero, under the
// sanitizers.
TEST_F(PartProperties, HostileValuesAreSurvived) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t values[] = {kMin, -100000, -1, 0, 1, 7, 600, 100000, kMax};
  const RECT boxes[] = {{0, 0, 0, 0}, {800, 800, 800, 1600}, {1600, 1600, 800, 800},
                        {-40, -40, 1200, -8}, {kMin, kMin, kMax, kMax}, {100, 100, 108, 2000}};
  const double nan = std::nan("");
  for (const int n : kPartNumbers) {
    for (const RECT& box : boxes) {
      for (const std::int32_t v : values) {
        for (int variant = 0; variant < 2; ++variant) {
          auto part = MakePart(n);
          auto* shape = static_cast<ShapeRECT*>(part.get());
          SetBox(*shape, box.left, box.top, box.right, box.bottom);
          if (PartSHAPE* s = Shape(*part)) {
            for (int i = 0; i < kPartParamCount; ++i)
              s->Param[i] = variant ? v : (i % 2 ? Neg(v) : v);
          }
          if (auto* pie = dynamic_cast<DrawPART_13*>(part.get())) {
            pie->_RoundH = v;
            pie->StartAng = variant ? nan : static_cast<double>(v);
            pie->EndAng = variant ? 1e300 : -static_cast<double>(v) / 3;
          }
          part->Angle = variant ? 0.6 : 0.0;
          part->PenLineType = variant ? 99 : 3;
          ShapeRecordingDC dc;
          part->Draw(&dc, 0, 0);
          part->Draw(&dc, 1, 0);
          for (const auto& c : dc.strokes)
            ASSERT_TRUE(WellFormedOutline(c.points.data(), c.kinds.data(), static_cast<int>(c.points.size())))
                << n;
          (void)part->GetBoundRect();
          (void)part->TouchesRect(RECT{0, 0, 8, 8});
          (void)part->TouchesRect(RECT{box.left, box.top, box.left + 8, box.top + 8});
          POINT handles[16];
          part->GetHandles(1, part->GetHandleCount(0), handles, 0);
          for (int h = 1; h <= part->GetHandleCount(0); ++h) {
            std::int32_t dx = v, dy = Neg(v);
            part->ConstrainHandle(h, dx, dy);
            part->DrawResizeGhost(&dc, h, v, v, 0);
          }
          part->DrawMoveGhost(&dc, v, v, 0, kRopCopy);
          part->DragHandle(9, v, v, 0);
          part->DragHandle(4, v, Neg(v), 0);
          part->ScaleAbout(0, 0, v, 3, 2, v);
          GeometryRECORD g;
          part->GetGeometry(g);
          g.PointCount = v;
          part->SetGeometry(g);
          (void)part->TouchesRect(RECT{-8, -8, 0, 0});
        }
      }
    }
  }
}

// Counts no outline can hold draw nothing and hit nothing, rather than run
// past the buffer: a sun with a thousand rays, stars beyond 512 points.
TEST_F(PartProperties, CountsBeyondTheBufferDrawAndHitNothing) {
  struct CASE {
    int n;
    std::int32_t count;
    bool draws;
  };
  const CASE cases[] = {{1, 5, true}, {1, 332, true}, {1, 333, false}, {1, 1000, false}, {1, 0, false},
                        {1, -3, false}, {100, 512, true}, {100, 513, false}, {100, 0, false}, {100, -7, false}};
  for (const CASE& c : cases) {
    auto part = DraggedPart(c.n, 10, 10, 200, 200);
    Shape(*part)->Param[0] = c.count;
    ShapeRecordingDC dc;
    part->Draw(&dc, 0, 0);
    EXPECT_EQ(!dc.strokes.empty(), c.draws) << c.n << " " << c.count;
    EXPECT_EQ(part->TouchesRect(RECT{880, 880, 888, 888}), c.draws) << c.n << " " << c.count;
  }
}

}  // namespace
