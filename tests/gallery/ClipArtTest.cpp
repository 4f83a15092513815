// The gallery's clip art and charts: pictures of every kind an author
// places (Windows and enhanced metafiles, DXF, HP-GL, EPS, BMP, JPEG, TIFF,
// GIF), then shapes filled with gradients, a pattern and a picture, then
// adjustable parts with their adjust values moved off the new part's.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "media/import/RasterImport.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "shapes/parts/PartFrame.h"
#include "tests/gallery/Gallery.h"
#include "tests/gallery/GalleryPages.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/TitleObjects.h"

namespace fs = std::filesystem;

namespace gallery {
namespace {

const fs::path kDemoImages = fs::path(QZ_BINARY_DIR) / "demo" / "image";
const fs::path kOwnMedia = fs::path(QZ_SOURCE_DIR) / "tests" / "gallery" / "media";

void AddPicture(PageNODE* page, const char* file, RECT box) {
  auto* picture = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
  picture->FileName = file;
  picture->DispAttr = 1;  // stretched to the box
  qztest::AddObject(page, file, CLS_SHAPEIMAGE, picture);
}

// A box of the fill type (gradient angle in 1/10000 degree, or the pattern
// number) between two colours, outlined.
ShapeRECT* AddFilled(PageNODE* page, const char* name, RECT box, int type, int parameter, int rgb1, int rgb2) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = Stored(rgb1);
  rect->BrushColor2 = Stored(rgb2);
  rect->PenColor = Stored(0x202020);
  rect->PenLineType = 1;
  rect->Fill->Type = type;
  if (type == FILL_PATTERN) rect->Fill->PatternNo = parameter;
  else rect->Fill->Angle = parameter;
  qztest::AddObject(page, name, CLS_SHAPERECT, rect);
  return rect;
}

// A chart as office programs write one: a hollow frame (null brush), bars
// filled without outline (null pen) and a label, 1440 units an inch.
qztest::MetaBytes WindowsChart() {
  qztest::WmfWriter w(8);
  w.WindowOrg(0, 0).WindowExt(2880, 1920);
  w.Record(0x02FC, {1, 0, 0, 0}).Select(0);  // hollow brush
  w.Pen(0, 20, 0x404040).Select(1).Rect(100, 100, 2780, 1820);
  w.Pen(5, 0, 0).Select(2);                   // null pen
  const std::uint32_t colours[] = {0x3030D0, 0x30A040, 0xD07030};
  for (int i = 0; i < 3; ++i) {
    w.SolidBrush(colours[i]).Select(3 + i);
    w.Rect(400 + i * 800, 1600 - 400 * (i + 1), 900 + i * 800, 1600);
  }
  qztest::MetaBytes label;
  const std::string text = "Sales 1-3";
  qztest::Put16(label, static_cast<unsigned>(text.size()));
  label.insert(label.end(), text.begin(), text.end());
  if (label.size() % 2) label.push_back(0);
  qztest::Put16(label, 250);  // y
  qztest::Put16(label, 400);  // x
  w.Raw(0x0521, label);        // TEXTOUT
  return w.Placeable(0, 0, 2880, 1920, 1440);
}

// The same kind of chart as an enhanced metafile of 300 x 200 units.
qztest::MetaBytes EnhancedChart() {
  qztest::EmfWriter w(0, 0, 300, 200, 8);
  w.Record(39, {1, 1, 0, 0}).Select(1);  // hollow brush
  w.Pen(2, 0, 2, 0x404040).Select(2).Rect(10, 10, 290, 190);
  w.Pen(3, 5, 0, 0).Select(3);  // null pen
  w.SolidBrush(4, 0x30A0F0).Select(4).Record(42, {40, 40, 160, 160});  // ELLIPSE
  w.SolidBrush(5, 0x8040C0).Select(5).Rect(190, 60, 260, 160);
  return w.Bytes();
}

// An adjustable part as an author leaves it: its box (pixels) and its
// adjust values as stored (1/8 pixel, a count or a selector), in the order
// of the part's properties.
struct PART {
  int n;
  const char* name;
  RECT box;
  int rgb;
  std::initializer_list<std::int32_t> values;
};

void AddPart(PageNODE* page, const PART& d) {
  ScriptBASE* object = CreateDrawPart(PartCode(d.n), nullptr);
  auto* part = static_cast<PartSHAPE*>(object->AsDrawObject());
  part->_Left = d.box.left * 8;
  part->_Top = d.box.top * 8;
  part->_Right = d.box.right * 8;
  part->_Bottom = d.box.bottom * 8;
  int i = 0;
  for (const std::int32_t v : d.values) part->Param[i++] = v;
  part->BrushColor1 = Stored(d.rgb);
  part->PenColor = Stored(0x202020);
  part->PenLineType = 2;
  qztest::AddObject(page, d.name, PartCode(d.n), object);
}

fs::path WriteClipArt(const fs::path& folder) {
  RegisterShapeClasses();
  std::error_code ec;
  for (const char* file : {"scene.wmf", "chart.emf", "house.dxf", "plot.plt", "badge.bmp", "landscape.bmp"})
    if (!fs::copy_file(kDemoImages / file, folder / file, ec)) return {};
  for (const char* file : {"landscape.jpg", "landscape.tif", "badge.eps"})
    if (!fs::copy_file(kOwnMedia / file, folder / file, ec)) return {};
  if (!fs::copy_file(fs::path(QZ_BINARY_DIR) / "demo" / "anim" / "disc.gif", folder / "disc.gif", ec)) return {};

  const qztest::MetaBytes wmf = WindowsChart(), emf = EnhancedChart();
  if (!WriteBytes(folder / "bars.wmf", {wmf.begin(), wmf.end()}) || !WriteBytes(folder / "shapes.emf", {emf.begin(), emf.end()}))
    return {};

  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  PageNODE* charts = AddPage(doc, "Charts", 0xFFFFFF, "Vector");
  AddPicture(charts, "bars.wmf", RECT{20, 20, 310, 230});
  AddPicture(charts, "shapes.emf", RECT{330, 20, 620, 230});
  PageNODE* vector = AddPage(doc, "Vector", 0xFFFFFF, "Raster");
  AddPicture(vector, "scene.wmf", RECT{20, 20, 310, 230});
  AddPicture(vector, "chart.emf", RECT{330, 20, 620, 230});
  AddPicture(vector, "house.dxf", RECT{20, 250, 310, 460});
  AddPicture(vector, "plot.plt", RECT{330, 250, 620, 460});
  PageNODE* raster = AddPage(doc, "Raster", 0xFFFFFF, "Fills");
  AddPicture(raster, "landscape.bmp", RECT{20, 20, 200, 132});
  AddPicture(raster, "landscape.jpg", RECT{230, 20, 410, 132});
  AddPicture(raster, "landscape.tif", RECT{440, 20, 620, 132});
  AddPicture(raster, "disc.gif", RECT{20, 160, 200, 340});
  AddPicture(raster, "badge.eps", RECT{230, 160, 530, 340});
  PageNODE* fills = AddPage(doc, "Fills", 0xFFFFFF, "Parts");
  AddFilled(fills, "Linear", RECT{20, 20, 200, 140}, FILL_LINEAR, 0, 0x2050C0, 0xF0F0FF);
  AddFilled(fills, "Slanted", RECT{230, 20, 410, 140}, FILL_LINEAR, 450000, 0xC03020, 0xFFE060);
  AddFilled(fills, "Radial", RECT{440, 20, 620, 140}, FILL_RADIAL, 0, 0xFFFFFF, 0x208040);
  AddFilled(fills, "Conical", RECT{20, 170, 200, 290}, FILL_CONICAL, 0, 0x802080, 0xF0D0F0);
  AddFilled(fills, "Square", RECT{230, 170, 410, 290}, FILL_SQUARE, 0, 0xF08020, 0x402010);
  AddFilled(fills, "Pattern", RECT{440, 170, 620, 290}, FILL_PATTERN, 5, 0x204080, 0xFFFFFF);
  ShapeRECT* tiled = AddFilled(fills, "Tiled", RECT{20, 320, 620, 460}, FILL_PICTURE, 0, 0, 0);
  tiled->Fill->Name = "landscape.bmp";
  tiled->Fill->ImageType = kBmpKind;
  tiled->Fill->Cell->W = 80;
  tiled->Fill->Cell->H = 50;
  PageNODE* parts = AddPage(doc, "Parts", 0xFFFFFF, nullptr);
  const PART shapes[] = {
      // A ring whose hole is 80 by 50 pixels.
      {0, "Ring", {20, 30, 160, 170}, 0x3080D0, {320, 200}},
      // A star of eight points, its inner points 30 pixels from the centre.
      {100, "Star", {180, 30, 320, 170}, 0xF0C020, {8, 240, 240}},
      // An arrow to the right: a head 40 pixels long, a shaft 40 high.
      {55, "Arrow", {340, 50, 480, 150}, 0x40B060, {-240, 160}},
      // A box 30 pixels deep.
      {12, "Box", {500, 30, 620, 170}, 0xD06040, {240}},
      // A rounded callout whose tip is below its right half, at (200, 420).
      {157, "Note", {30, 250, 190, 330}, 0xFFF4C0, {720, 1040, 0}},
      // A cloud whose bubbles trail down to (230, 450).
      {159, "Thought", {220, 240, 380, 340}, 0xFFFFFF, {-560, 1280, 0}},
      // A bent arrow: barbs 15 pixels out, a head 40 long and 60 wide.
      {71, "Bent", {390, 260, 510, 420}, 0xC050C0, {120, 320, 480}},
      // A banner leaning 15 pixels, its waves 12 pixels high.
      {103, "Banner", {525, 280, 630, 380}, 0x50A0E0, {120, 96}},
  };
  for (const PART& d : shapes) AddPart(parts, d);
  return SaveTitle(doc, folder / "clipart.qzr");
}

TEST(Gallery, ClipArt) {
  CheckTitle({"clipart", WriteClipArt, "t=1500 key RIGHT\nt=2500 key RIGHT\nt=3500 key RIGHT\nt=4500 key RIGHT\n", 5500, 500,
              {{1, "charts: hollow frames, null pens, a label"},
               {3, "metafiles, DXF and HP-GL"},
               {5, "BMP, JPEG, TIFF, GIF and EPS"},
               {7, "gradients, a pattern, a picture fill"},
               {9, "adjustable parts: ring, star, arrows, box, callouts, banner"}}});
}

}  // namespace
}  // namespace gallery
