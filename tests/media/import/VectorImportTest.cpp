/*
 * Checks the import of vector pictures from the filter host down to the parsers. The host tests
 * write small HPGL, DXF and EPS files, pass them through loading, opening and drawing, and inspect
 * either the calls captured by a recording device or the pixels of a bitmap surface. The parser
 * tests skip the host and compare the steps, colours and bounding box produced from text in
 * memory. The resident filter, the import options and the search directory outlive a single call,
 * so the order of the set-up calls inside a test matters. The closing tests cover the function
 * tables given to filters and the per-file data cache.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/import/NativeFilter.h"
#include "media/import/RasterImport.h"
#include "media/import/VectorImport.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "render/BitmapDC.h"
#include "render/FixedPoint.h"
#include "render/ImageDraw.h"
#include "render/ModuleLoader.h"
#include "render/ScanConverter.h"
#include "render/WinDC.h"
#include "shapes/ColorRecords.h"
#include "tests/media/import/ImportTestSurface.h"
#include "tests/media/import/PictureFixtures.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Records the wide lines and fills handed to it, each with the world
// transform in force.
class LineRecorder : public DeviceCONTEXT {
 public:
  // Coordinates and width stay in the units of the call; world is a copy taken at that moment,
  // because the transform is put back once drawing ends.
  struct LINE {
    std::int32_t x1, y1, x2, y2, width;
    std::uint32_t colour;
    WorldXFORM world;
  };
  // The rectangles used with the recorder fit within 1000 by 1000, including the one that is
  // turned and moved.
  LineRecorder() {
    width = 1000;
    height = 1000;
  }
  void DrawWideLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t w,
                    const std::int32_t*, std::uint32_t, int, std::uint32_t colour) override {
    WorldXFORM xf;
    GetWorldTransform(&xf);
    lines.push_back(LINE{x1, y1, x2, y2, w, colour, xf});
  }
  void FillPolygon(const POINT* points, const std::uint8_t*, std::int32_t count, int, std::uint32_t colour,
                   int) override {
    // The points are copied, so the record does not depend on the caller's array. fills and
    // fillColours grow together and share an index.
    fills.emplace_back(points, points + count);
    fillColours.push_back(colour);
  }
  std::vector<LINE> lines;
  std::vector<std::vector<POINT>> fills;
  std::vector<std::uint32_t> fillColours;
};

// Maps a recorded point to device pixels, treating it as a row vector: m21 feeds y into the new x,
// and m12 feeds x into the new y. Rounding is to the nearest pixel, with halves going away from
// zero.
POINT Apply(const WorldXFORM& w, double x, double y) {
  return POINT{static_cast<LONG>(std::lround(x * w.m11 + y * w.m21 + w.dx)),
               static_cast<LONG>(std::lround(x * w.m12 + y * w.m22 + w.dy))};
}

class VectorImportTest : public ImportSurfaceTest {
 protected:
  // Creates the file under its host path and returns the path the import code is given. The
  // temporary stream is destroyed at the end of its statement, so the bytes are flushed and the
  // file is closed before a test opens it. Binary mode keeps line ends and preview data unchanged.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Host(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // Pixels of a colour within a rectangle (inclusive).
  int Count(const RECT& r, COLORREF colour) const {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) n += At(x, y) == colour;
    return n;
  }

};

// ---- the host -------------------------------------------------------------------

TEST_F(VectorImportTest, OneFilterStaysResident) {
  EXPECT_EQ(LoadImportFilter(kEpsFilterKind), 0);
  EXPECT_EQ(ResidentFilterKind(), kEpsFilterKind);
  EXPECT_EQ(LoadImportFilter(kDxfFilterKind), 0);
  EXPECT_EQ(ResidentFilterKind(), kDxfFilterKind);
  // Asking again for the resident kind succeeds without a load, which is why three calls give a
  // count of 2.
  EXPECT_EQ(LoadImportFilter(kDxfFilterKind), 0);
  EXPECT_EQ(FilterLoadCount(), 2);
  ImportFILTER* f = CurrentImportFilter();
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->Strings, nullptr);
  EXPECT_NE(f->Services, nullptr);
  EXPECT_EQ(f->Palette, ImportPaletteBuffer());
  EXPECT_EQ(f->Services->end, 0xFFFFFFFFu);
  // Kinds past the filters load nothing; the plotter format has no filter.
  EXPECT_EQ(LoadImportFilter(0x10004), 1);
  EXPECT_EQ(LoadImportFilter(0xFFFF), 1);
  EXPECT_EQ(FilterLoadCount(), 2);
  // This refusal also empties the slot: the DXF filter loaded earlier is gone and the resident
  // kind becomes -1.
  EXPECT_EQ(LoadImportFilter(kPlotFilterKind), 1);
  EXPECT_EQ(ResidentFilterKind(), -1);
  EXPECT_STREQ(ImportFilterName(kHpglFilterKind), "HPGL2.LDR");
  EXPECT_EQ(ImportFilterName(0x10004), nullptr);
}

TEST_F(VectorImportTest, RunResetsThePenToTheResolution) {
  const std::string path = Write("a.plt", "IN;SP1;PD100,100;");
  // OpenImportFile may rewrite the string it is given, so it gets a copy, and the filter is then
  // run with the name that was actually opened.
  std::string opened = path;
  std::FILE* f = OpenImportFile(&opened);
  ASSERT_NE(f, nullptr);
  ResetImportOptions();
  EXPECT_EQ(RunImportFilter(nullptr, kHpglFilterKind, opened.c_str(), f, 0), 0);
  EXPECT_EQ(FilterPenWidth(), 847);
  EXPECT_EQ(FilterPenColour(), 0u);
  // Widths given by the filter are scaled by resolution / units per inch.
  FilterServices()->SetPen(1016, 0x123456);
  // HPGL has 1016 units to the inch, so at a resolution of 254000 one unit is 254000 / 1016 = 250.
  // A width of 1016 units therefore gives 254000, and a width of 1 gives 250.
  EXPECT_EQ(FilterPenWidth(), 254000);
  FilterServices()->SetPen(1, 0);
  EXPECT_EQ(FilterPenWidth(), 250);
  SetImportOptions(0, 300, nullptr, 1, 0);
  FilterServices()->SetPen(1, 0);
  EXPECT_EQ(FilterPenWidth(), 1);  // 300 / 1016 truncates to 0, held at 1
  // A separation plate maps the pen colour.
  SetImportOptions(1, 254000, nullptr, 1, 0);
  FilterServices()->SetPen(0, 0xFF0000);
  // The expected colour comes from the separation table itself, at the index passed as the first
  // import option, so the check follows the table and not a fixed colour.
  EXPECT_EQ(FilterPenColour(), SeparateColorWord[1](0xFF0000));
  // After a successful run the filter is still open on the picture, so it is closed here before
  // the file it was given.
  CurrentImportFilter()->Close(CurrentImportFilter());
  std::fclose(f);
}

// A filter that reports no units per inch is refused (and closed).
TEST_F(VectorImportTest, FilterWithoutUnitsIsRefused) {
  const std::string path = Write("u.plt", "IN;SP1;PD100,100;");
  // The filter is loaded first so that its entry points can be replaced. DrawImportedPicture then
  // asks for the same kind, which does not reload, and so meets the replaced functions.
  ASSERT_EQ(LoadImportFilter(kHpglFilterKind), 0);
  ImportFILTER* f = CurrentImportFilter();
  // A lambda converts to a plain function pointer only if it captures nothing. The real functions
  // and the counter are static so that the wrappers can still reach them.
  static FilterOpenFn real;
  static int closes;
  static FilterCloseFn realClose;
  real = f->Open;
  realClose = f->Close;
  closes = 0;
  f->Open = [](ImportFILTER* self, int reserved, int mode) {
    const int answer = real(self, reserved, mode);
    // The real open has already done its work; just the reported scale is wiped, so the refusal
    // must come from the host's own check.
    self->UnitsPerInch = 0;
    return answer;
  };
  f->Close = [](ImportFILTER* self) {
    ++closes;
    realClose(self);
  };
  LineRecorder rec;
  const RECT rect{0, 0, 99, 99};
  // The refusal has to come before anything is drawn, and the opened filter must still be closed
  // exactly once.
  EXPECT_EQ(DrawImportedPicture(&rec, &rect, kHpglFilterKind, path.c_str(), nullptr), kReadDamaged);
  EXPECT_TRUE(rec.lines.empty());
  EXPECT_EQ(closes, 1);
  // The filter stays resident, so the real entry points go back for whoever uses it next. The
  // checks above are EXPECTs, so a failure there still reaches these lines.
  f->Open = real;
  f->Close = realClose;
}

TEST_F(VectorImportTest, SearchDirectoryFindsTheFileAndNamesIt) {
  const std::string path = Write("b.dxf", "0\nEOF\n");
  std::string missing = "c:\\nowhere\\b.dxf";
  EXPECT_EQ(OpenImportFile(&missing), nullptr);
  // The search directory is set from the full path of a file, and the lookup must still work from
  // the folder that holds it.
  SetImportSearchDir(path.c_str());
  std::FILE* f = OpenImportFile(&missing);
  ASSERT_NE(f, nullptr);
  // The caller's string now names the file that was found, so later steps see the real location.
  EXPECT_EQ(missing, path);
  std::fclose(f);
  std::string none = "c:\\nowhere\\c.dxf";
  EXPECT_EQ(OpenImportFile(&none), nullptr);
}

// A picture whose y axis points up is mapped upright: its top (largest y)
// lands on the rectangle's top, and x runs left to right.
TEST_F(VectorImportTest, UpwardYAxisIsFlippedOntoTheRectangle) {
  const std::string path = Write("up.plt", "IN;SP1;PU0,0;PD1015,0;PU0,2031;PD1015,2031;");
  LineRecorder rec;
  // The rectangle is inclusive, 100 by 200 pixels, and the picture spans 1016 by 2032 units, so
  // both axes scale by about 10.16 units a pixel and there is no distortion to allow for.
  const RECT rect{40, 60, 139, 259};
  ASSERT_EQ(DrawImportedPicture(&rec, &rect, kHpglFilterKind, path.c_str(), nullptr), 0);
  ASSERT_EQ(rec.lines.size(), 2u);
  const LineRecorder::LINE& bottom = rec.lines[0];
  const LineRecorder::LINE& top = rec.lines[1];
  EXPECT_EQ(Apply(bottom.world, bottom.x1, bottom.y1).x, 40);
  EXPECT_NEAR(Apply(bottom.world, bottom.x2, bottom.y2).x, 139, 1);
  EXPECT_NEAR(Apply(top.world, top.x1, top.y1).y, 60, 1);
  EXPECT_NEAR(Apply(bottom.world, bottom.x1, bottom.y1).y, 259, 1);
  // The flip is carried by the transform: the recorded coordinates keep y pointing up, and a
  // negative m22 turns them over.
  EXPECT_LT(bottom.world.m22, 0);
  // The transform is restored after drawing.
  WorldXFORM after;
  rec.GetWorldTransform(&after);
  EXPECT_EQ(after.m22, 1);
  EXPECT_EQ(rec.transformState, 0);
}

TEST_F(VectorImportTest, PointTransformCarriesTheTopLeftCorner) {
  // DXF, y up: box (0, 0) to (10, 5) drawing units.
  const std::string path = Write(
      "t.dxf",
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n5\n11\n10\n21\n5\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
      "0\nENDSEC\n0\nEOF\n");
  LineRecorder rec;
  const RECT rect{100, 200, 199, 249};
  FixedXFORM xf;  // a quarter turn about (100, 200), then moved by (500, 0)
  xf.srcX = 100;
  xf.srcY = 200;
  xf.dstX = 600;
  xf.dstY = 200;
  // With these terms x' = 600 - (y - 200) and y' = 200 + (x - 100). The corner (100, 200) goes to
  // (600, 200), and the rectangle's top right (199, 200) goes to (600, 299), the two points
  // checked below.
  xf.m[0] = 0;
  xf.m[1] = -kFixOne24;
  xf.m[2] = kFixOne24;
  xf.m[3] = 0;
  ASSERT_EQ(DrawImportedPicture(&rec, &rect, kDxfFilterKind, path.c_str(), &xf), 0);
  ASSERT_EQ(rec.lines.size(), 2u);
  // The picture's top left (0, 5 units) lands where the rectangle's top left goes.
  const LineRecorder::LINE& topLine = rec.lines[0];
  const POINT p = Apply(topLine.world, topLine.x1, topLine.y1);
  EXPECT_NEAR(p.x, 600, 1);
  EXPECT_NEAR(p.y, 200, 1);
  // Along the picture's x axis the turn moves down the page.
  const POINT q = Apply(topLine.world, topLine.x2, topLine.y2);
  EXPECT_NEAR(q.x, 600, 1);
  EXPECT_NEAR(q.y, 299, 2);
}

TEST_F(VectorImportTest, PlotterPictureDrawsUprightInPixels) {
  // A filled square in the picture's lower left, a thin frame around the box.
  const std::string path = Write("sq.plt", "IN;SP1;PA0,0;PD1000,0,1000,1000,0,1000,0,0;PU;PA0,0;RA500,500;");
  WinDC* dev = Surface(120, 120);
  const RECT rect{10, 10, 109, 109};
  ResetImportOptions();
  SetImportOptions(0, 96, nullptr, 1, 0);
  ASSERT_EQ(DrawImportedPicture(dev, &rect, kHpglFilterKind, path.c_str(), nullptr), 0);
  // The filled quarter is at the bottom left of the rectangle.
  EXPECT_EQ(At(25, 95), 0u);
  // Ten units make a pixel, so the 500-unit square covers about x 10 to 60 and y 60 to 110. The
  // probes take one point in each quarter of the rectangle; a picture left unflipped would blacken
  // (25, 25) instead of (25, 95).
  EXPECT_EQ(At(90, 25), kWhite);
  EXPECT_EQ(At(25, 25), kWhite);
  EXPECT_EQ(At(90, 95), kWhite);
  EXPECT_EQ(At(5, 5), kWhite);
}

TEST_F(VectorImportTest, FillTilesAFlippedPictureUpright) {
  // The red block fills just the lower 500 units. The line at y = 1000 stretches the box to twice
  // that height; without it the box would be the block alone and red would fill the whole cell.
  const std::string path = Write("tile.plt", "IN;SP2;PA0,0;RA1000,500;SP1;PA0,1000;PD1000,1000;");
  WinDC* dev = Surface(100, 100);
  SetImportOptions(0, 96, nullptr, 1, 0);
  const RECT box{0, 0, 79, 79};
  ASSERT_EQ(DrawImportedPictureFill(dev, &box, 0, 0, 40, 40, 0, 0, kHpglFilterKind, path.c_str()), 0);
  // In every cell the red half is the lower one.
  for (int cell = 0; cell < 2; ++cell) {
    // The probes are at x = 20 and 60 in the upper row of 40-pixel cells. Row 34 lies in a cell's
    // lower half and row 12 in its upper half.
    EXPECT_EQ(At(cell * 40 + 20, 34), RGB(255, 0, 0)) << cell;
    EXPECT_EQ(At(cell * 40 + 20, 12), kWhite) << cell;
  }
  EXPECT_EQ(ResidentFilterKind(), kHpglFilterKind);
}

// Binary EPS with a TIFF preview: the filter answers -44 and the host draws
// the preview through the TIFF reader.
TEST_F(VectorImportTest, EpsWithTiffPreviewIsDrawnAsRaster) {
  const std::string tiffHost = folder + "/p.tif";
  ASSERT_TRUE(qztest::Convert({"-size", "8x4", "xc:blue", "-type", "TrueColor", "-compress", "none", tiffHost}));
  std::ifstream in(tiffHost, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string tiff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\nshowpage\n";
  const std::string path = Write("pic.eps", qztest::BinaryEps(ps, "", tiff));

  std::string opened = path;
  std::FILE* f = OpenImportFile(&opened);
  ASSERT_NE(f, nullptr);
  // The result is a request, not a failure: the filter cannot draw the picture itself and tells
  // the host to use the preview.
  EXPECT_EQ(RunImportFilter(nullptr, kEpsFilterKind, opened.c_str(), f, 0), kFilterDrawAsRaster);
  std::fclose(f);

  PictureINFO info;
  ASSERT_EQ(GetPictureFileInfo(&info, path.c_str(), kEpsFilterKind, nullptr), 0);
  EXPECT_EQ(info.type, 0x10000);
  // An inch by half an inch on the 96 dots-per-inch screen.
  EXPECT_EQ(info.width, 97);
  EXPECT_EQ(info.height, 49);

  WinDC* dev = Surface(60, 40);
  const RECT rect{10, 10, 49, 29};
  EXPECT_EQ(DrawImportedPicture(dev, &rect, kEpsFilterKind, path.c_str(), nullptr), 0);
  EXPECT_EQ(At(30, 20), RGB(0, 0, 255));
  EXPECT_EQ(At(5, 5), kWhite);
  EXPECT_EQ(At(55, 35), kWhite);
}

TEST_F(VectorImportTest, PlainEpsReportsItsBoxInScreenPixels) {
  const std::string path = Write("plain.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 154 92\n0 0 moveto\n");
  PictureINFO info;
  ASSERT_EQ(GetPictureFileInfo(&info, path.c_str(), kEpsFilterKind, nullptr), 0);
  // The box need not start at the origin: 154 - 10 = 144 points make 192 pixels, plus one, and 92
  // - 20 = 72 points make 96, plus one.
  EXPECT_EQ(info.width, 193);
  EXPECT_EQ(info.height, 97);
  const std::string bad = Write("bad.eps", "%!PS-Adobe-3.0\nno box\n");
  // An EPS header without a bounding box counts as damage, while a file that cannot be found gives
  // -1, so callers can tell the two apart.
  EXPECT_EQ(GetPictureFileInfo(&info, bad.c_str(), kEpsFilterKind, nullptr), kReadDamaged);
  EXPECT_EQ(GetPictureFileInfo(&info, (folder + "\\none.eps").c_str(), kEpsFilterKind, nullptr), -1);
}

// DXF lines reach the pixels (hairlines), in their colours, upright.
TEST_F(VectorImportTest, DrawingLinesShowInPixels) {
  const std::string path = Write(
      "h.dxf",
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n5\n10\n0\n20\n0\n11\n10\n21\n0\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n10\n"
      "11\n10\n21\n10\n0\nLINE\n8\n0\n62\n3\n10\n5\n20\n2\n11\n5\n21\n8\n0\nENDSEC\n0\nEOF\n");
  WinDC* dev = Surface(120, 120);
  SetImportOptions(0, 96, nullptr, 1, 0);
  const RECT rect{10, 10, 109, 109};
  ASSERT_EQ(DrawImportedPicture(dev, &rect, kDxfFilterKind, path.c_str(), nullptr), 0);
  // The hairlines are counted inside bands several pixels deep, because the exact row or column
  // depends on rounding. Ten drawing units span 100 pixels, which puts blue near y = 109, red near
  // y = 10 and green near x = 60, from about y = 30 to 90.
  int blue = 0, red = 0, green = 0;
  for (int x = 20; x < 100; ++x) {
    for (int y = 100; y < 112; ++y) blue += At(x, y) == RGB(0, 0, 255);  // y = 0: the bottom
    for (int y = 6; y < 16; ++y) red += At(x, y) == RGB(255, 0, 0);      // y = 10: the top
  }
  for (int y = 30; y < 90; ++y)
    for (int x = 55; x < 66; ++x) green += At(x, y) == RGB(0, 255, 0);
  // The scan covers 80 columns for the level lines and 60 rows for the upright one; the limits
  // leave some slack but still demand a nearly unbroken line.
  EXPECT_GT(blue, 60);
  EXPECT_GT(red, 60);
  EXPECT_GT(green, 40);
  EXPECT_EQ(At(30, 60), kWhite);
}

// ---- the parsers ------------------------------------------------------------------

std::vector<VectorSTEP::Kind> Kinds(const VectorDRAWING& d) {
  std::vector<VectorSTEP::Kind> k;
  for (const VectorSTEP& s : d.steps) k.push_back(s.kind);
  return k;
}

// The length is passed along with the bytes, so the parser works from a count and even an empty
// string is a proper input.
int Parse(VectorPARSER parser, const std::string& text, VectorDRAWING& d) {
  return ParseVector(parser, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), d);
}

TEST(HpglParser, PenMovesAbsoluteAndRelative) {
  VectorDRAWING d;
  ASSERT_EQ(Parse(ParseHpgl, "\x1B%-1BIN;SP2;PW0.5;PU100,200;PD300,200;PR0,100,-50,0;PA;PU;", d),
            0);
  // SP2 and PW0.5 merge into one pen step ahead of the drawing. The pen is still down at PR, so
  // its two pairs add lines to (300, 300) and (250, 300). The closing PA and PU leave no step.
  ASSERT_EQ(Kinds(d), (std::vector<VectorSTEP::Kind>{VectorSTEP::kPen, VectorSTEP::kMove, VectorSTEP::kLine,
                                                     VectorSTEP::kLine, VectorSTEP::kLine}));
  // A millimetre is 1016 / 25.4 = 40 units, so 0.5 mm gives 20.
  EXPECT_EQ(d.steps[0].v[0], 20);              // 0.5 mm
  // Step colours hold red in the high byte, the reverse of a COLORREF, where red is the low byte.
  EXPECT_EQ(d.steps[0].v[1], 0xFF0000);        // pen 2 red
  EXPECT_EQ(d.steps[1].v[0], 100);
  EXPECT_EQ(d.steps[1].v[1], 200);
  EXPECT_EQ(d.steps[3].v[0], 300);
  EXPECT_EQ(d.steps[3].v[1], 300);
  EXPECT_EQ(d.steps[4].v[0], 250);
  EXPECT_EQ(d.box.left, 100);
  EXPECT_EQ(d.box.right, 300);
  // top is the smallest y and bottom the largest, even though yUp is set; the flip is left to the
  // drawing side.
  EXPECT_EQ(d.box.top, 200);
  EXPECT_EQ(d.box.bottom, 300);
  EXPECT_TRUE(d.yUp);
  EXPECT_EQ(d.unitsPerInch, 1016);
}

TEST(HpglParser, PolygonsColoursAndCircles) {
  VectorDRAWING d;
  ASSERT_EQ(Parse(ParseHpgl, "IN;PC3,10,20,30;SP3;PA0,0;PM0;PD100,0,100,100;PM1;PU200,0;PD300,0,300,50;PM2;FP;", d), 0);
  // Pen movements between PM0 and PM2 are gathered as polygon points, so the fill is the sole step
  // and no moves or lines appear.
  ASSERT_EQ(d.steps.size(), 1u);
  EXPECT_EQ(d.steps[0].kind, VectorSTEP::kFill);
  EXPECT_EQ(d.steps[0].colour, 0x0A141Eu);
  // Two outlines of three points share one run: (0,0), (100,0), (100,100), then (200,0), (300,0),
  // (300,50). The start marks at offsets 0 and 3 keep them from being joined.
  EXPECT_EQ(d.steps[0].count, 6u);
  EXPECT_EQ(d.kinds[d.steps[0].first], kPtStart);
  EXPECT_EQ(d.kinds[d.steps[0].first + 3], kPtStart);
  VectorDRAWING c;
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;PA500,500;CI100;", c), 0);
  // A radius of 100 about (500, 500) reaches from 400 to 600 on both axes; the tolerance of one
  // unit allows for rounding of the points on the curve.
  EXPECT_NEAR(c.box.left, 400, 1);
  EXPECT_NEAR(c.box.right, 600, 1);
  EXPECT_NEAR(c.box.top, 400, 1);
  EXPECT_NEAR(c.box.bottom, 600, 1);
}

TEST(HpglParser, DamagedOrForeignInputIsRefused) {
  VectorDRAWING d;
  EXPECT_EQ(Parse(ParseHpgl, "", d), kReadNotFormat);
  EXPECT_EQ(Parse(ParseHpgl, "hello world", d), kReadNotFormat);
  // These commands are valid but draw nothing, and a drawing without any marks is refused as well.
  EXPECT_EQ(Parse(ParseHpgl, "IN;SP1;", d), kReadNotFormat);
  // Huge values and stray bytes neither crash nor leave the coordinate range.
  EXPECT_EQ(Parse(ParseHpgl, std::string("IN;PD1e300,-1e300;AA0,0,1e308;CI-5;\x1B\x1B;PW1e9;SP99999;PD1,1"), d), 0);
  for (const VectorSTEP& s : d.steps)
    if (s.kind == VectorSTEP::kLine) {
      // Line ends must be held within 2 to the power 30 either way, so 1e300 cannot reach the
      // integer coordinates unchecked.
      EXPECT_LE(std::abs(s.v[0]), 1 << 30);
    }
  // Pen numbers far past any int pick the last pen or the first.
  VectorDRAWING p;
  // Converting a double that does not fit in an int is undefined in C++, so the pen number has to
  // be limited before it is converted.
  EXPECT_EQ(Parse(ParseHpgl, "IN;PC1e300,255,0,0;PW1,-1e300;SP1e300;PD1,1;SP-1e300;PD2,2", p), 0);
}

TEST(DxfParser, EntitiesLayersAndColours) {
  const std::string dxf =
      "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nWALLS\n62\n5\n0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\nWALLS\n10\n1\n20\n2\n11\n3\n21\n4\n"
      "0\nLWPOLYLINE\n8\n0\n62\n1\n90\n3\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n"
      "0\nCIRCLE\n8\n0\n10\n10\n20\n10\n40\n2\n"
      "0\nSOLID\n8\n0\n62\n3\n10\n0\n20\n0\n11\n1\n21\n0\n12\n0\n22\n1\n13\n1\n23\n1\n"
      "0\nPOLYLINE\n8\n0\n70\n0\n0\nVERTEX\n10\n5\n20\n5\n0\nVERTEX\n10\n6\n20\n5\n0\nSEQEND\n"
      "0\nENDSEC\n0\nEOF\n";
  VectorDRAWING d;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, dxf, d), 0);
  // The header's $INSUNITS of 4 means millimetres: 25.4 to the inch, times the parser's
  // thousandfold scale.
  EXPECT_EQ(d.unitsPerInch, 25400);
  // The checks below index steps 0 to 3, so a shorter list has to stop the test here.
  ASSERT_GE(d.steps.size(), 4u);
  EXPECT_EQ(d.steps[0].kind, VectorSTEP::kPen);
  // The LINE has no colour group of its own, so it takes the colour of its layer, WALLS.
  EXPECT_EQ(d.steps[0].v[1], 0x0000FF);  // layer colour 5
  EXPECT_EQ(d.steps[1].v[0], 1000);
  EXPECT_EQ(d.steps[1].v[1], 2000);
  EXPECT_EQ(d.steps[2].v[0], 3000);
  // The closed light polyline returns to its start, in red.
  EXPECT_EQ(d.steps[3].v[1], 0xFF0000);
  int fills = 0, moves = 0;
  for (const VectorSTEP& s : d.steps) {
    fills += s.kind == VectorSTEP::kFill;
    moves += s.kind == VectorSTEP::kMove;
    if (s.kind == VectorSTEP::kFill) {
      EXPECT_EQ(s.colour, 0x00FF00u);
    }
  }
  EXPECT_EQ(fills, 1);
  // The line, the light polyline, the circle and the old-style polyline start with one move each;
  // the solid becomes a fill and adds none.
  EXPECT_EQ(moves, 4);
  EXPECT_EQ(d.box.left, 0);
  // The circle sets the far edge: centre 10 plus radius 2 is 12 units, or 12000 thousandths.
  EXPECT_EQ(d.box.right, 12000);
  EXPECT_EQ(d.box.bottom, 12000);
}

TEST(DxfParser, DamagedOrForeignInputIsRefused) {
  VectorDRAWING d;
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, "", d), kReadNotFormat);
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, "0\nEOF\n", d), kReadNotFormat);
  // Once a section is recognised the text counts as DXF, so having no entities, or ending between
  // a group code and its value, is reported as damage and not as a foreign format.
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", d), kReadDamaged);
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n", d), kReadDamaged);
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, "zero\nSECTION\n", d), kReadDamaged);
  // Numbers that overflow or are not numbers do not fail the parse; the entity is accepted.
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1e999\n20\nnan\n11\n-1e308\n21\n0\n0\nEOF\n", d), 0);
}

TEST(FilterRuntime, TablesKeepTheLibraryMeaning) {
  const char* list[] = {"alpha", "Beta", "gamma", nullptr};
  // The match ignores case and returns the position in the list, whose end is marked by the null
  // entry.
  EXPECT_EQ(FindStringInList("BETA", list), 1);
  EXPECT_EQ(FindStringInList("delta", list), -1);
  char buffer[40];
  EXPECT_STREQ(FilterStringTable()->itoa(-255, buffer, 10), "-255");
  EXPECT_STREQ(FilterStringTable()->itoa(255, buffer, 16), "ff");
  // Base 10 keeps the sign, but other bases print the 32-bit pattern as unsigned, so -1 in
  // hexadecimal is eight f digits.
  EXPECT_STREQ(FilterStringTable()->itoa(-1, buffer, 16), "ffffffff");
  EXPECT_EQ(FilterMemoryTable()->memicmp("AbC", "aBc", 3), 0);
  EXPECT_DOUBLE_EQ(FilterMathTable()->atan2(1, 1), std::atan2(1.0, 1.0));
  int n = 0;
  EXPECT_EQ(FilterFileTable()->sscanf("12 x", "%d", &n), 1);
  EXPECT_EQ(n, 12);
}

TEST_F(VectorImportTest, FileDataCacheLooksUpOrCreates) {
  auto* a = static_cast<std::uint8_t*>(LookupFilterData("A.DXF", 7, 100, 16));
  ASSERT_NE(a, nullptr);
  // A new block arrives zeroed, so a filter can tell a fresh entry from one it has already filled.
  EXPECT_EQ(a[15], 0);
  a[0] = 9;
  // Names match without regard to case and yield the same block; a different second argument, as
  // below, makes a separate entry.
  EXPECT_EQ(LookupFilterData("a.dxf", 7, 100, 16), a);
  EXPECT_NE(LookupFilterData("a.dxf", 8, 100, 16), a);
  for (int i = 0; i < 300; ++i) LookupFilterData(("f" + std::to_string(i)).c_str(), 0, 0, 4);
  // The cache has a fixed limit that the 300 extra names exceed. A new name then gets null, so
  // callers must test the result; freeing the cache makes room again.
  EXPECT_EQ(LookupFilterData("one more", 0, 0, 4), nullptr);
  FreeFilterData();
  EXPECT_NE(LookupFilterData("one more", 0, 0, 4), nullptr);
}

}  // namespace
