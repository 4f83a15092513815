// Mirrored shapes: a shape flipped left to right, top to bottom or both (its
// box stored with right < left or bottom < top and its parameters scaled by
// the negative factor, as a group scaled across itself or a box handle
// dragged past the opposite edge leaves it) draws the mirror image of what
// it drew before, for every kind of shape and adjustable part.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "shapes/LineShapes.h"
#include "shapes/RoundShapes.h"
#include "tests/shapes/parts/PartTestSupport.h"

namespace part_mirror_test {

constexpr double kPi = std::numbers::pi;

// The page: the shape's box sits in its middle, so that a flip about the
// box centre is a flip of the page.
constexpr int kPageW = 280, kPageH = 280;
constexpr std::int32_t kAxisX = kPageW * 4, kAxisY = kPageH * 4;  // 1/8 pixel
// The box, w by h pixels about the page centre.
constexpr int kBoxW = 120, kBoxH = 80;
constexpr int kBoxX = kPageW / 2 - kBoxW / 2, kBoxY = kPageH / 2 - kBoxH / 2;

struct FLIP {
  const char* name;
  int sx, sy;  // -1 flips that axis
};
constexpr FLIP kFlips[] = {{"left to right", -1, 1}, {"top to bottom", 1, -1}, {"both ways", -1, -1}};

using PICTURE = std::vector<std::uint32_t>;

// What is compared: the fill alone (no pen) or the stroke alone (no fill).
// A pixel is filled when its centre lies inside, so a flipped fill covers
// the flipped pixels; a thin stroke covers the pixels below and right of
// its line, so a flipped stroke lands one pixel further along the flipped
// axis.
enum class PASS { fill, stroke };

PICTURE Render(DrawOBJ& shape, PASS pass) {
  if (pass == PASS::fill) shape.PenLineType = 0;
  if (pass == PASS::stroke && shape.GetFill()) shape.GetFill()->Type = FILL_NONE;
  ShapeSurfaceDC s(kPageW, kPageH, 0xFFFFFF);
  shape.Draw(s.dc.get(), 0, 0);
  PICTURE p(static_cast<std::size_t>(kPageW) * kPageH);
  for (int y = 0; y < kPageH; ++y)
    for (int x = 0; x < kPageW; ++x) p[static_cast<std::size_t>(y) * kPageW + x] = s.Px(x, y);
  return p;
}

PICTURE Flipped(const PICTURE& p, const FLIP& f, PASS) {
  const int shift = 1;
  PICTURE q(p.size(), 0xFFFFFF);
  for (int y = 0; y < kPageH; ++y)
    for (int x = 0; x < kPageW; ++x) {
      const int fx = f.sx < 0 ? kPageW - 1 - x + shift : x, fy = f.sy < 0 ? kPageH - 1 - y + shift : y;
      if (fx < kPageW && fy < kPageH)
        q[static_cast<std::size_t>(y) * kPageW + x] = p[static_cast<std::size_t>(fy) * kPageW + fx];
    }
  return q;
}

std::uint32_t At(const PICTURE& p, int x, int y) {
  x = std::clamp(x, 0, kPageW - 1);
  y = std::clamp(y, 0, kPageH - 1);
  return p[static_cast<std::size_t>(y) * kPageW + x];
}

// Pixels of `got` whose colour shows nowhere within one pixel of the same
// place in `want`, and the other way round: edges that a flipped scan
// converter rounds the other way are allowed, a face, hole or bar out of
// place is not.
struct DIFF {
  int outliers = 0;
  int firstX = -1, firstY = -1;
};
DIFF Compare(const PICTURE& got, const PICTURE& want) {
  DIFF d;
  auto near = [](const PICTURE& p, int x, int y, std::uint32_t c) {
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (At(p, x + i, y + j) == c) return true;
    return false;
  };
  for (int y = 0; y < kPageH; ++y)
    for (int x = 0; x < kPageW; ++x)
      if (!near(want, x, y, At(got, x, y)) || !near(got, x, y, At(want, x, y))) {
        if (d.outliers++ == 0) {
          d.firstX = x;
          d.firstY = y;
        }
      }
  return d;
}

int Painted(const PICTURE& p) {
  int n = 0;
  for (const std::uint32_t c : p) n += c != 0xFFFFFF;
  return n;
}

// One kind of shape as a page shows it: made and placed by `make`.
struct KIND {
  std::string name;
  std::function<std::unique_ptr<DrawOBJ>()> make;
  // For a kind whose figure does not mirror by design: how its unflipped
  // copy changes to show what the flipped one draws (null: it mirrors).
  std::function<void(DrawOBJ&, const FLIP&)> asFlipped = {};
};

void Style(DrawOBJ& o) {
  o.PenColor = 0x000000;
  o.PenLineType = 1;
  o.BrushColor1 = 0x0000FF;
  o.BrushColor2 = 0x00FF00;
}

// A part dragged out over the box, so its parameters take the proportions
// the editor gives them.
KIND Part(int n, std::function<void(DrawOBJ&)> adjust = {}, std::string note = "") {
  return {"part " + std::to_string(n) + note, [n, adjust] {
            auto p = DraggedPart(n, kBoxX, kBoxY, kBoxW, kBoxH);
            Style(*p);
            if (adjust) adjust(*p);
            return p;
          }};
}

std::unique_ptr<DrawOBJ> BoxShape(int code) {
  ScriptBASE* object = CreateTitleObject(code);
  std::unique_ptr<DrawOBJ> shape(object ? object->AsDrawObject() : nullptr);
  if (auto* box = dynamic_cast<ShapeRECT*>(shape.get()))
    SetBox(*box, kBoxX * 8, kBoxY * 8, (kBoxX + kBoxW) * 8, (kBoxY + kBoxH) * 8);
  if (shape) Style(*shape);
  return shape;
}

void Angles(DrawOBJ& o, double startDeg, double endDeg) {
  auto* pie = dynamic_cast<ShapePIE*>(&o);
  pie->StartAng = startDeg * kPi / 180;
  pie->EndAng = endDeg * kPi / 180;
}

std::vector<KIND> Kinds() {
  std::vector<KIND> kinds;
  kinds.push_back({"rectangle", [] { return BoxShape(CLS_SHAPERECT); }});
  kinds.push_back({"rounded rectangle", [] {
                     auto s = BoxShape(CLS_SHAPEROUNDRECT);
                     dynamic_cast<ShapeRoundRECT*>(s.get())->_Round = 320;
                     return s;
                   }});
  kinds.push_back({"pie", [] {
                     auto s = BoxShape(CLS_SHAPEPIE);
                     Angles(*s, 20, 130);
                     return s;
                   }});
  kinds.push_back({"arc", [] {
                     auto s = BoxShape(CLS_SHAPEARC);
                     Angles(*s, 20, 230);
                     return s;
                   }});
  kinds.push_back({"ellipse", [] { return BoxShape(CLS_SHAPEELLIPSE); }});
  kinds.push_back({"line with both arrowheads", [] {
                     ScriptBASE* object = CreateTitleObject(CLS_SHAPELINE);
                     std::unique_ptr<DrawOBJ> s(object->AsDrawObject());
                     auto* line = dynamic_cast<ShapeLINE*>(s.get());
                     line->_X1 = (kBoxX + 10) * 8;
                     line->_Y1 = (kBoxY + 15) * 8;
                     line->_X2 = (kBoxX + kBoxW - 20) * 8;
                     line->_Y2 = (kBoxY + kBoxH - 5) * 8;
                     line->SetEnd(3);
                     Style(*s);
                     return s;
                   }});
  for (const int n : kPartNumbers) {
    if (n >= 6 && n <= 9) {
      // The brackets and braces with both arrowheads.
      kinds.push_back(Part(n, [](DrawOBJ& o) { o.SetEnd(3); }));
    } else if (n == 13 || n == 15) {
      // The extruded pies: the default slice, and slices whose side faces
      // are cut by the other radius, shallow and deep, and with rims.
      const struct {
        double s, e;
        std::int32_t depth;
      } slices[] = {{45, 135, 100},  {300, 60, 120},  {20, 10, 120}, {20, 10, 600},
                    {170, 160, 120}, {170, 160, 600}, {200, 340, 160}, {100, 290, 120},
                    {330, 300, 120}, {330, 300, 600}, {60, 200, 120},  {250, 80, 200}};
      for (const auto& sl : slices)
        kinds.push_back(Part(
            n,
            [sl](DrawOBJ& o) {
              Angles(o, sl.s, sl.e);
              dynamic_cast<DrawPART_13*>(&o)->_RoundH = sl.depth;
            },
            " from " + std::to_string(static_cast<int>(sl.s)) + " to " +
                std::to_string(static_cast<int>(sl.e)) + " deep " + std::to_string(sl.depth)));
    } else if (n == 159) {
      // The cloud is drawn in its ordered box, so its bumps keep their
      // places; only the tip, and the bubbles leading to it, flip.
      KIND cloud = Part(n);
      cloud.asFlipped = [](DrawOBJ& o, const FLIP& f) {
        Shape(o)->Param[0] *= f.sx;
        Shape(o)->Param[1] *= f.sy;
      };
      kinds.push_back(cloud);
    } else {
      kinds.push_back(Part(n));
    }
  }
  // A few members again with their adjust parameters away from the
  // defaults the drag gives them.
  kinds.push_back(Part(
      4, [](DrawOBJ& o) { Shape(o)->Param[0] = 360; }, " with a wide bar"));
  kinds.push_back(Part(
      0, [](DrawOBJ& o) { Shape(o)->Param[1] = -120; }, " with its hole off centre"));
  kinds.push_back(Part(
      3, [](DrawOBJ& o) {
        Shape(o)->Param[0] = 200;
        Shape(o)->Param[1] = -100;
      },
      " with its inner arc through a point right of and below the centre"));
  return kinds;
}

class PartMirror : public PartsTest {};

// How a shape comes to be flipped: a group scaled across itself (ScaleAbout
// by -1 on the flipped axes), or, for a shape of its own, a box handle
// dragged past the opposite edge (the box then moved back over its place).
enum class ROUTE { group, handle };

void FlipShape(DrawOBJ& shape, const FLIP& f, ROUTE route) {
  if (route == ROUTE::group) {
    shape.ScaleAbout(kAxisX, kAxisY, f.sx, 1, f.sy, 1);
    return;
  }
  const std::int32_t w = kBoxW * 8, h = kBoxH * 8;
  const int handle = f.sx < 0 && f.sy < 0 ? 4 : f.sx < 0 ? 6 : 7;
  shape.DragHandle(handle, f.sx < 0 ? -2 * w : 0, f.sy < 0 ? -2 * h : 0, 0);
  shape.Offset(f.sx < 0 ? w : 0, f.sy < 0 ? h : 0);
}

TEST_F(PartMirror, EveryKindFlippedDrawsTheMirrorImage) {
  for (const KIND& kind : Kinds()) {
    for (const double degrees : {0.0, 30.0}) {
      for (const ROUTE route : {ROUTE::group, ROUTE::handle}) {
        // A handle drag flips a turned shape across its own axes, not the
        // page's.
        if (route == ROUTE::handle && degrees != 0.0) continue;
        if (kind.asFlipped && degrees != 0.0) continue;
        for (const PASS pass : {PASS::fill, PASS::stroke}) {
          const std::string what = std::string(pass == PASS::fill ? " (fill)" : " (stroke)") +
                                   (degrees != 0.0 ? " turned" : "") +
                                   (route == ROUTE::group ? " in a group" : " by a handle");
          auto shape = kind.make();
          ASSERT_TRUE(shape) << kind.name;
          if (route == ROUTE::handle && !dynamic_cast<ShapeRECT*>(shape.get())) continue;
          shape->Angle = degrees * kPi / 180;
          const PICTURE upright = Render(*shape, pass);
          if (pass == PASS::stroke) {
            ASSERT_GT(Painted(upright), 100) << kind.name << what;
          }
          for (const FLIP& f : kFlips) {
            auto flipped = kind.make();
            flipped->Angle = degrees * kPi / 180;
            FlipShape(*flipped, f, route);
            const PICTURE got = Render(*flipped, pass);
            PICTURE want;
            if (kind.asFlipped) {
              auto same = kind.make();
              kind.asFlipped(*same, f);
              want = Render(*same, pass);
            } else {
              want = Flipped(upright, f, pass);
            }
            const DIFF d = Compare(got, want);
            // A turned box is re-fitted from its mapped corners in whole
            // units, which may move a pixel at a thin tip.
            EXPECT_LE(d.outliers, degrees != 0.0 ? 2 : 0) << kind.name << " flipped " << f.name << what << ": first at ("
                                     << d.firstX << ", " << d.firstY << ")";
          }
        }
      }
    }
  }
}

}  // namespace part_mirror_test
