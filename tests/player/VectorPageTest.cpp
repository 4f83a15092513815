// A page with vector pictures (a DXF drawing and an HP-GL/2 plot) played on
// the headless backend: the pictures come through the picture cache, drawn
// by the import filters, and must keep the page showing where they draw
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/PngFile.h"
#include "platform/user/Paint.h"
#include "player/PictureCache.h"
#include "shapes/MediaObjects.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/TitleWriter.h"

using namespace qztest;

namespace {

constexpr std::uint32_t kPage = 0xE0F0E0;

class VectorPageTEST : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    ResetPictureCaches();
    folder = MakeTempFolder("vector");
    std::filesystem::create_directory(folder + "/pics");
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    ResetPictureCaches();
    std::filesystem::remove_all(folder);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/pics/" + name, std::ios::binary) << bytes;
  }
  ShapeIMAGE* Picture(PageNODE* page, const char* file, RECT box, int transparent = 0) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = file;
    node->m_nClassCode = CLS_SHAPEIMAGE;
    auto* p = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
    node->SetObject(p);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    p->FileName = file;
    p->DispAttr = 1;
    p->Transparent = transparent;
    return p;
  }
  void Play(VelmoraDoc& doc) {
    doc.m_pTitleScript->ImageDir = "pics";
    doc.m_pTitleScript->WindowsStyle->DefBackColor = kPage;
    WriteAndPlay(doc, folder);
    TickAfter(500);
    if (const char* out = std::getenv("QZ_TEST_PNG_DIR"))
      if (const GdiSurface* s = UserWindowSurface(hwnd)) WritePngFile(std::string(out) + "/vector-page.png", *s);
  }
  // Pixels of a colour within a rectangle (inclusive).
  int Count(const RECT& r, std::uint32_t colour) const {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) n += Pixel(x, y) == colour;
    return n;
  }
  std::string folder;
};

TEST_F(VectorPageTEST, DrawingShowsItsLinesOverThePage) {
  // A black frame 0..10 x 0..8 (layer colour 7) with a red solid in its
  // lower left quarter.
  Write("d.dxf",
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLWPOLYLINE\n8\n0\n70\n1\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n8\n10\n0\n20\n8\n"
        "0\nSOLID\n8\n0\n62\n1\n10\n0\n20\n0\n11\n5\n21\n0\n12\n0\n22\n4\n13\n5\n23\n4\n"
        "0\nENDSEC\n0\nEOF\n");
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "Vector", kPage);
  Picture(page, "d.dxf", RECT{20, 20, 221, 181});
  Play(*doc);
  // The frame's sides are thin black lines along the box.
  EXPECT_GT(Count(RECT{20, 90, 30, 90}, 0), 0) << "left side";
  EXPECT_GT(Count(RECT{210, 90, 221, 90}, 0), 0) << "right side";
  EXPECT_GT(Count(RECT{120, 16, 120, 26}, 0), 0) << "top side";
  // Red in the lower left quarter, the page inside the frame elsewhere.
  EXPECT_EQ(Pixel(60, 150), 0xFF0000u);
  EXPECT_EQ(Pixel(160, 60), kPage);
  EXPECT_EQ(Pixel(160, 150), kPage);
  EXPECT_EQ(Pixel(60, 60), kPage);
  EXPECT_EQ(Pixel(300, 250), kPage);
}

TEST_F(VectorPageTEST, PlotFillsOnlyInsideItsPolygon) {
  // The demo's plot: a frame, a filled triangle, a circle and a polyline.
  Write("p.plt",
        "IN;SP1;PW0.5;PU0,0;PD2000,0,2000,1200,0,1200,0,0;"
        "SP2;PU400,300;PM0;PD800,900,1200,300;PM2;FP;"
        "SP5;PU1500,600;CI300;"
        "SP3;PU100,1100;PD300,1100;PR200,-200,200,200;PU;");
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "Plot", kPage);
  Picture(page, "p.plt", RECT{20, 20, 220, 140});
  Play(*doc);
  // Plotter units 0..2000 x 0..1200, y up, onto pixels 20..219 x 20..139.
  const auto at = [](double x, double y) { return POINT{20 + static_cast<LONG>(x * 199 / 2000), 139 - static_cast<LONG>(y * 119 / 1200)}; };
  const auto pixel = [&](double x, double y) { const POINT p = at(x, y); return Pixel(p.x, p.y); };
  EXPECT_EQ(pixel(800, 500), 0xFF0000u) << "inside the triangle";
  EXPECT_EQ(pixel(800, 250), kPage) << "below it";
  EXPECT_EQ(pixel(450, 850), kPage) << "beside its upper half";
  EXPECT_EQ(pixel(1150, 850), kPage);
  EXPECT_EQ(pixel(1500, 600), kPage) << "the circle is not filled";
  EXPECT_EQ(pixel(1000, 1000), kPage);
  // The frame's four sides and the circle's ring are drawn, thin.
  EXPECT_GT(Count(RECT{18, 80, 22, 80}, 0), 0) << "left";
  EXPECT_GT(Count(RECT{217, 80, 221, 80}, 0), 0) << "right";
  EXPECT_GT(Count(RECT{120, 18, 120, 22}, 0), 0) << "top";
  EXPECT_GT(Count(RECT{120, 137, 120, 141}, 0), 0) << "bottom";
  EXPECT_LT(Count(RECT{30, 80, 210, 80}, 0), 3) << "no line is wider than a few pixels";
  const POINT ring = at(1800, 600);
  EXPECT_GT(Count(RECT{ring.x - 2, ring.y, ring.x + 2, ring.y}, 0x0000FF), 0);
  EXPECT_EQ(Pixel(300, 250), kPage);
}

}  // namespace
