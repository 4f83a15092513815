// qz_shapegallery [out.png [parts.png]]: draws every shape class of the
// drawing objects (plain, then turned and leaned), every fill type, the 45
// built-in patterns and the four gradients with and without colour stops into
// one picture, headless, and writes it as a PNG (default shapegallery.png);
// the 55 adjustable shape parts go on a sheet of their own (default
// shapegallery-parts.png).
#include "shapes/FillRecords.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/LineShapes.h"
#include "shapes/OutlinePaint.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeGroup.h"
#include "title/PageTree.h"
#include "tools/shapegallery/PartsSheet.h"

namespace {

// Builds three rows of mixed shapes, then fills, gradients, patterns and one group into a single
// list, draws the list into an in-memory surface and saves that surface as a PNG. The parts sheet
// then goes through the same cycle with its own surface and device context. Layout is reckoned in
// pixels by Cell, while shape fields hold eighths of a pixel, so Box and AddPoint multiply by 8.
// Each context must be torn down before its surface is written out.
constexpr double kPi = std::numbers::pi;
constexpr int kWidth = 1240;
constexpr int kHeight = 1000;
constexpr int kCell = 110;  // pixels per gallery cell

// A colour as the drawing objects store it: red in the low byte, blue in the
// high one (0x00BBGGRR); drawing swaps it into the device's order.
constexpr int StoredColour(int red, int green, int blue) { return red | green << 8 | blue << 16; }

// Returns false when the file can't be opened, written or closed; a file begun before the failure
// stays on disk.
bool WritePng(const char* path, const GdiSurface& surface) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error handler given, libpng reports errors by jumping back to this setjmp, so a
  // failure in a later png call lands in this cleanup. The null tests come first because
  // png_jmpbuf needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width),
               static_cast<png_uint_32>(surface.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(surface.width) * 3);
  for (int y = 0; y < surface.height; ++y) {
    const std::uint32_t* src = surface.Row(y);
    for (int x = 0; x < surface.width; ++x) {
      // A surface pixel has red in bits 16 to 23 and blue in the low byte, the reverse of
      // StoredColour: 0xF0C040 gives the bytes F0, C0, 40.
      row[3 * x] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what is still buffered, so a full disk may only show up here.
  return std::fclose(file) == 0;
}

// The box of gallery cell (column, row), in pixels, with a margin.
RECT Cell(int column, int row) {
  // Cell (1, 0) starts at x = 120, y = 10 and gives the box 128 to 222 by 18 to 112, 94 pixels
  // each way.
  const int x = 10 + column * kCell, y = 10 + row * kCell;
  return {x + 8, y + 8, x + kCell - 8, y + kCell - 8};
}

// Takes pixels and stores eighths: a left edge of 128 becomes 1024.
void Box(ShapeRECT& s, const RECT& px) {
  s._Left = px.left * 8;
  s._Top = px.top * 8;
  s._Right = px.right * 8;
  s._Bottom = px.bottom * 8;
}

// Path gets two entries per point, x then y, and CurveFlag one; the two lists must grow together
// or flags would belong to the wrong points.
void AddPoint(ShapePolyLINE& s, int x, int y, int curved) {
  s.Path->Add(static_cast<DWORD>(x * 8));
  s.Path->Add(static_cast<DWORD>(y * 8));
  s.CurveFlag->Add(static_cast<DWORD>(curved));
}

void Style(DrawOBJ& s, int pen, int type, int brush1, int brush2) {
  s.PenColor = pen;
  s.PenLineType = type;
  s.BrushColor1 = brush1;
  s.BrushColor2 = brush2;
}

// Makes eleven shapes, one each for columns 0 to 10, and passes their ownership to the caller.
std::vector<std::unique_ptr<DrawOBJ>> ShapeRow(int row, double angle, double lean) {
  std::vector<std::unique_ptr<DrawOBJ>> out;
  auto rect = std::make_unique<ShapeRECT>();
  Box(*rect, Cell(0, row));
  out.push_back(std::move(rect));

  auto rr = std::make_unique<ShapeRoundRECT>();
  Box(*rr, Cell(1, row));
  rr->_Round = 40 * 8;
  out.push_back(std::move(rr));

  auto ellipse = std::make_unique<ShapeELLIPSE>();
  Box(*ellipse, Cell(2, row));
  out.push_back(std::move(ellipse));

  auto pie = std::make_unique<ShapePIE>();
  Box(*pie, Cell(3, row));
  out.push_back(std::move(pie));

  auto wrapped = std::make_unique<ShapePIE>();
  Box(*wrapped, Cell(4, row));
  // The start (300 degrees) is larger than the end (60 degrees), so this pie covers the case of a
  // sweep that passes through zero. Angles are in radians.
  wrapped->StartAng = 300 * kPi / 180;
  wrapped->EndAng = 60 * kPi / 180;
  out.push_back(std::move(wrapped));

  auto arc = std::make_unique<ShapeARC>();
  Box(*arc, Cell(5, row));
  arc->StartAng = 0.2;
  arc->EndAng = 4.5;
  out.push_back(std::move(arc));

  const RECT l = Cell(6, row);
  auto line = std::make_unique<ShapeLINE>(l.left + 6, l.bottom - 6, l.right - 6, l.top + 6);
  line->End = kEndBoth;
  out.push_back(std::move(line));

  const RECT p = Cell(7, row);
  auto poly = std::make_unique<ShapePolyLINE>();
  AddPoint(*poly, p.left, p.bottom, 0);
  AddPoint(*poly, p.left + 20, p.top, 1);
  AddPoint(*poly, p.left + 50, p.bottom, 1);
  AddPoint(*poly, p.right, p.top + 10, 0);
  poly->End = kEndAtEnd;
  out.push_back(std::move(poly));

  // Column 8 gets the star with IsWinding 1, column 9 the same star with 0.
  for (int winding : {1, 0}) {
    const RECT s = Cell(8 + (winding ? 0 : 1), row);
    auto star = std::make_unique<ShapePOLYGON>();
    const int cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2, r = (s.right - s.left) / 2;
    for (int k = 0; k < 5; ++k) {
      // Each corner lies 144 degrees after the last (90, 234, 378 and so on), so the outline
      // crosses itself and encloses the middle twice. That is where the two fill rules differ. The
      // sine is subtracted below because y grows downwards.
      const double a = kPi / 2 + k * 4 * kPi / 5;
      AddPoint(*star, cx + static_cast<int>(r * std::cos(a)), cy - static_cast<int>(r * std::sin(a)), 0);
    }
    star->IsWinding = winding;
    out.push_back(std::move(star));
  }

  const RECT c = Cell(10, row);
  // All four points carry the curve flag here, whereas the polyline above has plain end points.
  auto blob = std::make_unique<ShapePOLYGON>();
  AddPoint(*blob, c.left, c.top, 1);
  AddPoint(*blob, c.right, c.top + 20, 1);
  AddPoint(*blob, c.right - 10, c.bottom, 1);
  AddPoint(*blob, c.left + 10, c.bottom - 10, 1);
  out.push_back(std::move(blob));

  // Style and tilt are set in one place, after all the shapes exist, so the rows differ only in
  // position, angle and lean.
  for (auto& s : out) {
    Style(*s, StoredColour(0x20, 0x20, 0x80), 3, StoredColour(0xF0, 0xC0, 0x40),
          StoredColour(0x40, 0x60, 0xE0));
    s->Angle = angle;
    s->LeanAng = lean;
  }
  return out;
}

// The stop list is created with the first stop, so a fill that never comes here keeps the
// CustomColor it was built with. The Color field receives a level, which main gives on the same 0
// to kFillUnit scale as the position, and not an RGB value.
void AddStop(FillSTRUCT& fill, int pos, int level) {
  if (!fill.CustomColor) fill.CustomColor.reset(new ScriptARRAY(CLS_CUSTOMCOLORSTRUCT));
  auto* stop = new CustomColorStruct;
  stop->Pos = pos;
  stop->Color = level;
  fill.CustomColor->Add(stop);
}

// Callers add the pattern number, angle, centre or stops that their fill type needs.
std::unique_ptr<ShapeRECT> FilledBox(const RECT& px, int type) {
  auto s = std::make_unique<ShapeRECT>();
  Box(*s, px);
  Style(*s, 0, 1, StoredColour(0xE0, 0x30, 0x20), StoredColour(0x20, 0x40, 0xC0));
  s->Fill->Type = type;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "shapegallery.png";
  ResetScratchArena();
  GdiSurface surface;
  surface.Resize(kWidth, kHeight);
  std::fill(surface.pixels.begin(), surface.pixels.end(), 0xFFFFFFu);
  HDC hdc = GdiCreateSurfaceDC(&surface);
  auto dc = std::make_unique<WinDC>(hdc, 1);
  dc->width = kWidth;
  dc->height = kHeight;
  dc->SetClipRect(RECT{0, 0, kWidth - 1, kHeight - 1});

  std::vector<std::unique_ptr<DrawOBJ>> shapes;
  for (auto& s : ShapeRow(0, 0.0, 0.0)) shapes.push_back(std::move(s));
  for (auto& s : ShapeRow(1, 0.5, 0.0)) shapes.push_back(std::move(s));
  for (auto& s : ShapeRow(2, -0.3, 0.35)) shapes.push_back(std::move(s));

  // Row 3: the fill types 0 to 8 (3, a picture tile, needs a picture file).
  for (int type = 0; type <= 8; ++type) {
    // The type is also the column. Pattern number and angle are set whatever the type, which lets
    // one loop serve all nine boxes.
    auto s = FilledBox(Cell(type, 3), type);
    s->Fill->PatternNo = 7;
    s->Fill->Angle = 300000;
    shapes.push_back(std::move(s));
  }
  // Row 4: gradients with three stops, turned and off centre.
  for (int type = FILL_LINEAR; type <= FILL_SQUARE; ++type) {
    auto s = FilledBox(Cell(type - FILL_LINEAR, 4), type);
    s->Fill->Angle = 450000;
    s->Fill->OX = 4000;
    s->Fill->OY = -3000;
    // The level rises from 0 to kFillUnit at the middle and falls back to 0, so both ends of the
    // gradient match.
    AddStop(*s->Fill.get(), 0, 0);
    AddStop(*s->Fill.get(), kFillUnit / 2, kFillUnit);
    AddStop(*s->Fill.get(), kFillUnit, 0);
    shapes.push_back(std::move(s));
  }
  // Rows 5 to 7: the 45 patterns, in cells of half size.
  for (int n = 0; n < 45; ++n) {
    // Twenty patterns fit in a row: n = 44 falls in the third row at x = 10 + 4 * 55 = 230, y =
    // 560 + 110 = 670.
    const int x = 10 + (n % 20) * 55, y = 10 + 5 * kCell + (n / 20) * 55;
    auto s = FilledBox(RECT{x + 4, y + 4, x + 51, y + 51}, FILL_PATTERN);
    s->Fill->PatternNo = n;
    shapes.push_back(std::move(s));
  }

  // Row 4, right: a group of an ellipse and a line, turned as one.
  {
    auto* members = new ObjectLIST;
    const RECT g = Cell(5, 4);
    auto ellipse = std::make_unique<ShapeELLIPSE>(g.left, g.top + 20, g.right, g.bottom - 20);
    Style(*ellipse, StoredColour(0x20, 0x60, 0x20), 2, StoredColour(0x80, 0xE0, 0x80), 0);
    auto line = std::make_unique<ShapeLINE>(g.left, g.top, g.right, g.bottom);
    line->End = kEndAtEnd;
    // Each object is paired with its class code, which must name the object's real class because
    // the node stores both.
    std::pair<int, std::unique_ptr<DrawOBJ>> parts[] = {{CLS_SHAPEELLIPSE, std::move(ellipse)},
                                                        {CLS_SHAPELINE, std::move(line)}};
    for (auto& [code, object] : parts) {
      auto* node = new ObjectNODE;
      node->m_nClassCode = static_cast<WORD>(code);
      // release() gives up the unique_ptr's hold, so from here the object is reached through the
      // node.
      node->SetObject(object.release());
      members->Append(node);
    }
    auto group = std::make_unique<ShapeGROUP>(members);
    // The turn is applied to the finished group, once both members are in its list.
    group->RotateAboutCenter(0.6, 0.0);
    shapes.push_back(std::move(group));
  }

  // Drawing follows list order, with the group last.
  for (auto& s : shapes) s->Draw(dc.get(), 0, 0);

  // The WinDC was built on hdc, so it goes before the handle is deleted. The pixels belong to
  // surface, which outlives both and is read by WritePng.
  dc.reset();
  GdiDeleteSurfaceDC(hdc);
  ResetWinDCShared();
  if (!WritePng(out, surface)) {
    std::fprintf(stderr, "qz_shapegallery: cannot write %s\n", out);
    // A failure here ends the program before the parts sheet is drawn.
    return 1;
  }
  std::printf("%s: %d shapes\n", out, static_cast<int>(shapes.size()));

  const char* partsOut = argc > 2 ? argv[2] : "shapegallery-parts.png";
  GdiSurface sheet;
  // The sheet's size comes from its own layout: 20 + 10 * 110 = 1120 wide and 20 + 8 * 110 = 900
  // high.
  sheet.Resize(PartsSheetWidth(), PartsSheetHeight());
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), 0xFFFFFFu);
  HDC sheetDc = GdiCreateSurfaceDC(&sheet);
  auto partsDc = std::make_unique<WinDC>(sheetDc, 1);
  partsDc->width = sheet.width;
  partsDc->height = sheet.height;
  partsDc->SetClipRect(RECT{0, 0, sheet.width - 1, sheet.height - 1});
  // The count is 74: 55 upright parts plus every third one again, turned, which makes 19.
  const int parts = DrawPartsSheet(partsDc.get());
  partsDc.reset();
  GdiDeleteSurfaceDC(sheetDc);
  ResetWinDCShared();
  if (!WritePng(partsOut, sheet)) {
    std::fprintf(stderr, "qz_shapegallery: cannot write %s\n", partsOut);
    return 1;
  }
  std::printf("%s: %d parts\n", partsOut, parts);
  return 0;
}
