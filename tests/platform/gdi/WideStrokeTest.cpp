// Wide pens under a clip: only the part of a stroke over the clip is built,
// and what is drawn inside the clip must be exactly what the whole stroke
// draws there.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiCanvas.h"

namespace wide_stroke_test {

// The shapes and clips below are laid out against this surface: x up to 220 and y up to 170 are on
// it, so the clip reaching down to 400 hangs over the bottom edge and the one starting at 300
// misses it.
constexpr int kW = 220, kH = 170;
constexpr COLORREF kPen = RGB(200, 30, 60);
constexpr COLORREF kFill = RGB(20, 160, 40);

using qztest::GdiCanvas;

// Canvas pixels hold red in the high byte, while a COLORREF holds it in the low byte, so RGB(200,
// 30, 60) can't be compared with a pixel directly. White is the same in both orders.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kPenPixel = 0xC81E3C;  // kPen as 0x00RRGGBB

using Draw = std::function<void(HDC)>;

// A shape is drawn once unclipped and then once more for each clip, so its function must depend on
// nothing but the DC it is given.
struct Shape {
  const char* name;
  Draw draw;
};

// Shapes drawn with the DC's pen and brush; logical coordinates, the DC's
// viewport origin moves them.
std::vector<Shape> Shapes() {
  return {
      {"polyline",
       [](HDC dc) {
         // The last segment is about 5 pixels long, shorter than the narrowest pen of 9, so its
         // end and the joint before it overlap.
         const POINT pts[] = {{10, 20}, {120, 40}, {60, 130}, {190, 110}, {185, 112}};
         Polyline(dc, pts, 5);
       }},
      {"polyline leaving the surface",
       [](HDC dc) {
         const POINT pts[] = {{-400, 60}, {100, 80}, {900, -300}};
         Polyline(dc, pts, 3);
       }},
      {"polygon",
       [](HDC dc) {
         const POINT pts[] = {{30, 30}, {170, 50}, {150, 140}, {40, 120}, {90, 80}};
         Polygon(dc, pts, 5);
       }},
      {"two polygons",
       [](HDC dc) {
         // The points lie end to end for both polygons: counts of 3 and 3 use up the six of them.
         const POINT pts[] = {{20, 20}, {100, 20}, {60, 90}, {110, 70}, {200, 80}, {150, 160}};
         const INT counts[] = {3, 3};
         PolyPolygon(dc, pts, counts, 2);
       }},
      {"arc",
       [](HDC dc) { Arc(dc, 20, 10, 200, 150, 200, 80, 20, 20); }},
      {"chord", [](HDC dc) { Chord(dc, 30, 20, 190, 140, 190, 30, 30, 140); }},
      {"pie", [](HDC dc) { Pie(dc, 30, 20, 190, 140, 30, 30, 190, 80); }},
      {"ellipse", [](HDC dc) { Ellipse(dc, 25, 15, 195, 150); }},
      {"round rectangle", [](HDC dc) { RoundRect(dc, 25, 15, 195, 150, 70, 50); }},
  };
}

struct Clip {
  const char* name;
  // Right and bottom edges are exclusive: {101, 64, 102, 65} is the single pixel (101, 64).
  std::vector<RECT> rects;  // device coordinates, united
};

std::vector<Clip> Clips() {
  return {
      {"inside", {{40, 30, 140, 100}}},
      {"thin row band", {{0, 77, kW, 79}}},
      {"over the bottom edge", {{90, 120, 260, 400}}},
      {"two pieces", {{5, 5, 60, 40}, {120, 90, 215, 165}}},
      {"one pixel", {{101, 64, 102, 65}}},
      {"off the surface", {{300, 300, 400, 400}}},
  };
}

HRGN RegionOf(const std::vector<RECT>& rects) {
  // Starts empty and grows by union, so an empty list would give an empty region. The caller owns
  // the result and must delete it.
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : rects) {
    HRGN one = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    CombineRgn(all, all, one, RGN_OR);
    DeleteObject(one);
  }
  return all;
}

void Prepare(HDC dc, HPEN pen, HBRUSH brush, POINT origin) {
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  // Moves the shapes but not the clip, since a region selected with SelectClipRgn is in device
  // coordinates. The clip rectangles can therefore be compared with canvas pixels unshifted.
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

TEST(WideStroke, ClippedStrokesMatchTheWholeStrokeInsideTheClip) {
  GdiResetForTests();
  const POINT origins[] = {{7, -5}, {-13, 9}};
  // The widest pen, 301, is wider than the surface itself.
  for (int width : {9, 24, 301}) {
    HPEN pen = CreatePen(PS_SOLID, width, kPen);
    HBRUSH brush = CreateSolidBrush(kFill);
    for (const POINT origin : origins) {
      for (const Shape& shape : Shapes()) {
        // The reference picture is drawn once for each shape, width and origin, then shared by the
        // clips in the inner loop.
        GdiCanvas whole(kW, kH);
        Prepare(whole.dc, pen, brush, origin);
        shape.draw(whole.dc);
        for (const Clip& clip : Clips()) {
          SCOPED_TRACE(std::string(shape.name) + " / " + clip.name + " / width " + std::to_string(width) +
                       " / origin " + std::to_string(origin.x) + "," + std::to_string(origin.y));
          GdiCanvas part(kW, kH);
          Prepare(part.dc, pen, brush, origin);
          HRGN rgn = RegionOf(clip.rects);
          // The DC takes a copy of the region, so the handle stays this loop's to delete.
          SelectClipRgn(part.dc, rgn);
          shape.draw(part.dc);
          int wrong = 0;
          // Both loops stop after three wrong pixels, which keeps a broken shape from flooding the
          // log while the remaining clips still run.
          for (int y = 0; y < kH && wrong < 3; ++y) {
            for (int x = 0; x < kW && wrong < 3; ++x) {
              bool inside = false;
              for (const RECT& r : clip.rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
              // Outside the clip the canvas must still be white. For the clip off the surface no
              // pixel is inside, so the whole canvas must be.
              const std::uint32_t want = inside ? whole.At(x, y) : kWhite;
              if (part.At(x, y) != want) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << part.At(x, y) << ", not "
                              << want;
                ++wrong;
              }
            }
          }
          DeleteObject(rgn);
          SelectClipRgn(part.dc, nullptr);
        }
      }
    }
    // The canvases that had the pen and brush selected went out of scope with the inner loops.
    DeleteObject(pen);
    DeleteObject(brush);
  }
  GdiResetForTests();
}

TEST(WideStroke, PenWiderThanAnySurfaceCoversTheClipAlone) {
  GdiResetForTests();
  // Hundreds of points with a pen of 32767 pixels: every pixel of a small
  // clip is the pen's, and nothing outside the clip is touched.
  GdiCanvas c(kW, kH);
  HPEN pen = CreatePen(PS_SOLID, 32767, kPen);
  SelectObject(c.dc, pen);
  // Without a brush the polygons' interiors paint nothing, so whatever reaches the clip comes from
  // the pen.
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  std::vector<POINT> pts;
  // The points have x from -50 to 149 and y from 1000 to 1149, while the clip ends at y 60. The
  // outline passes roughly a thousand pixels below it, well within half the pen's width, 16383.
  for (int i = 0; i < 600; ++i) pts.push_back(POINT{(i * 37) % 200 - 50, (i * 53) % 150 + 1000});
  const INT counts[] = {300, 300};
  // Takes logical coordinates, which equal device coordinates here because this test leaves the
  // origin alone.
  IntersectClipRect(c.dc, 30, 20, 90, 60);
  ASSERT_TRUE(PolyPolygon(c.dc, pts.data(), counts, 2));
  ASSERT_TRUE(Polyline(c.dc, pts.data(), 600));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 30 && x < 90 && y >= 20 && y < 60;
      ASSERT_EQ(c.At(x, y), inside ? kPenPixel : kWhite) << x << ", " << y;
    }
  }
  // The canvas is still alive here, so the pen must be swapped out first: GDI does not delete a
  // pen that is selected into a DC.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  GdiResetForTests();
}

}  // namespace wide_stroke_test
