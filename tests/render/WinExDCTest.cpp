// The extended window device: its shapes come from the shared rasterizer
// exactly as a window device draws them, and a clip push it could not make
// still answers 1 without its pop taking away an outer clip path.
#include "render/WinExDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/ScratchArena.h"

namespace {

// Each test passes a captureless scene to Paint, which runs it on a device of the chosen type over
// a fresh surface and returns the pixels. One test compares the pictures two device types give for
// the same scene. The others check device state inside the scene, while the device still exists,
// and one also samples the returned pixels.
constexpr int W = 120, H = 60;
constexpr std::uint32_t kBack = 0x203040, kInk = 0xC0A080;

class WinExDCTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScratchArena(); }
  void TearDown() override { ResetWinDCShared(); }

  template <typename Device>
  std::vector<std::uint32_t> Paint(void (*scene)(WinDC&)) {
    GdiSurface surface;
    surface.Resize(W, H);
    std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
    HDC hdc = GdiCreateSurfaceDC(&surface);
    {
      // The inner block destroys the device before its handle is deleted below, and the surface
      // outlives both.
      Device dc(hdc, 1);
      dc.width = W;
      dc.height = H;
      dc.mappingActive = 0;
      dc.SetClipRect(RECT{0, 0, W - 1, H - 1});
      scene(dc);
    }
    GdiDeleteSurfaceDC(hdc);
    // The top byte is dropped so that pixels compare equal to the 24-bit kBack and kInk.
    for (auto& p : surface.pixels) p &= 0xFFFFFF;
    return surface.pixels;
  }
};

TEST_F(WinExDCTest, ShapesMatchTheWindowDevice) {
  const struct {
    const char* name;
    void (*scene)(WinDC&);
  } cases[] = {
      {"line", [](WinDC& dc) { dc.DrawLine(3, 4, 100, 50, kRopCopy, kInk, 0); }},
      {"polyline",
       [](WinDC& dc) {
         const POINT p[3] = {{5, 5}, {60, 40}, {110, 8}};
         dc.StrokePolyline(p, nullptr, 3, 3, 0, kRopCopy, kInk, 0);
       }},
      {"polygon",
       [](WinDC& dc) {
         const POINT p[4] = {{10, 5}, {90, 12}, {70, 55}, {15, 40}};
         dc.FillPolygon(p, nullptr, 4, kRopCopy, kInk, 0);
       }},
      {"ellipse outline",
       [](WinDC& dc) { dc.DrawEllipse(10, 5, 100, 55, 0, 3600000, 2, nullptr, 0, kRopCopy, kInk, 0); }},
      {"filled ellipse", [](WinDC& dc) { dc.FillEllipse(10, 5, 100, 55, kRopCopy, kInk); }},
  };
  for (const auto& c : cases) {
    const auto plain = Paint<WinDC>(c.scene);
    const auto extended = Paint<WinExDC>(c.scene);
    // Without this check, two pictures left blank would pass as equal.
    EXPECT_NE(std::count(extended.begin(), extended.end(), kInk), 0) << c.name;
    EXPECT_EQ(extended, plain) << c.name;
  }
}

TEST_F(WinExDCTest, RefusedClipPushAnswersOneAndItsPopKeepsTheOuterClip) {
  const auto pixels = Paint<WinExDC>([](WinDC& dc) {
    const POINT outer[4] = {{10, 10}, {40, 10}, {40, 30}, {10, 30}};
    // A failed ASSERT returns from the lambda only, so Paint still finishes and the pixel checks
    // below still run.
    ASSERT_EQ(dc.PushClipPath(outer, nullptr, 4, 0, nullptr), 1);
    ASSERT_EQ(dc.clipCount, 1);
    EXPECT_EQ(dc.PushClipPath(outer, nullptr, 0, 0, nullptr), 1) << "an empty path";
    EXPECT_EQ(dc.clipCount, 1);
    dc.PopClipPath();
    EXPECT_EQ(dc.clipCount, 1) << "the outer clip stays";
    // The fill spans the whole surface, so the pixels show whether the outer path still clips and
    // not just that the count says so.
    dc.DeviceINFO::FillRect(&dc, 0, 0, W - 1, H - 1, kRopCopy, kInk);
    dc.PopClipPath();
    EXPECT_EQ(dc.clipCount, 0);
    dc.PopClipPath();  // one pop too many changes nothing
    EXPECT_EQ(dc.clipCount, 0);
  });
  // Pixels are indexed as y * W + x: (20, 20) lies inside the outer path, (50, 20) right of its
  // edge at 40, and (20, 5) above its top at 10.
  EXPECT_EQ(pixels[20 * W + 20], kInk);
  EXPECT_EQ(pixels[20 * W + 50], kBack);
  EXPECT_EQ(pixels[5 * W + 20], kBack);
}

TEST_F(WinExDCTest, EmbedsTheTextHookOfTheWindowDevice) {
  Paint<WinExDC>([](WinDC& dc) {
    EXPECT_EQ(dc.textHook, &dc.textHooker);
    EXPECT_EQ(dc.textHooker.owner, &dc);
  });
}

}  // namespace
