// Windows and enhanced metafiles on a page of a title written by the test
// writer and played by the program headless: each picture in its own box,
// its last frame probed. What a picture's records paint shows, and nothing
// else: hollow brushes and null pens leave the page showing, mirrored
// bitmaps show mirrored.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "media/metafile/MetaBits.h"
#include "platform/backend/PngFile.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;
using qztest::EmfWriter;
using qztest::MetaBytes;
using qztest::WmfWriter;

// Named, as the tests of this folder are built together.
namespace metafile_play {

constexpr std::uint32_t kPage = 0xE0F0E0;
// Colours as the frames hold them (0xRRGGBB) and as the records give them
// (0x00BBGGRR).
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kYellow = 0xFFFF00;
constexpr std::int32_t Ref(std::uint32_t rgb) {
  return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

constexpr int kCell = 80;  // every picture is 80 by 80 units, shown 80 by 80 pixels

class MetafilePLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    fs::current_path(fs::temp_directory_path());
    folder = fs::temp_directory_path() / ("qz-metafile-play-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "pics");
    qztest::SetPlainWindow(doc, 800, 600, kPage);
    doc.m_pTitleScript->ImageDir = "pics";
    page = qztest::AddTopPage(doc, "P");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }
  // The picture stretched over the box (else at its natural size from its
  // corner).
  void Picture(const std::string& file, const MetaBytes& bytes, RECT box, bool stretched = true) {
    std::ofstream(folder / "pics" / file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Image(file, box, stretched);
  }
  void Image(const std::string& file, RECT box, bool stretched) {
    auto* p = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
    p->FileName = file.c_str();
    p->DispAttr = stretched ? 1 : 0;
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = file.c_str();
    node->m_nClassCode = static_cast<WORD>(CLS_SHAPEIMAGE);
    node->SetObject(p);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  }
  bool Play() {
    if (!qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string())) return false;
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    const int rc = qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "1500", "--out",
                                                 (folder / "frames").string(), (folder / "t.qzr").string()});
    EXPECT_EQ(rc, 0);
    fs::path last;
    if (fs::exists(folder / "frames"))
      for (const auto& entry : fs::directory_iterator(folder / "frames"))
        if (entry.path() > last) last = entry.path();
    return rc == 0 && !last.empty() && ReadPngFile(last.string(), frame);
  }
  std::uint32_t Pixel(int x, int y) const {
    return x >= 0 && y >= 0 && x < frame.width && y < frame.height ? frame.Row(y)[x] & 0xFFFFFF : 0xDEADBEEF;
  }

  // The pixels of an area off the page's colour, from its top left corner,
  // and how many of two such sets' pixels the other lacks.
  using INK = std::set<std::pair<int, int>>;
  INK InkOff(const RECT& area) const {
    INK ink;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (Pixel(x, y) != kPage) ink.insert({x - area.left, y - area.top});
    return ink;
  }
  // The same pixels counted from their own top left corner.
  static INK FromCorner(const INK& ink) {
    int left = INT32_MAX, top = INT32_MAX;
    for (const auto& [x, y] : ink) left = std::min(left, x), top = std::min(top, y);
    INK moved;
    for (const auto& [x, y] : ink) moved.insert({x - left, y - top});
    return moved;
  }
  static std::size_t Apart(const INK& a, const INK& b) {
    std::size_t differ = 0;
    for (const auto& at : a) differ += b.count(at) == 0 ? 1 : 0;
    for (const auto& at : b) differ += a.count(at) == 0 ? 1 : 0;
    return differ;
  }

  // The box of the pixels of a colour in an area (empty: none).
  RECT Ink(const RECT& area, std::uint32_t colour) const {
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (Pixel(x, y) == colour)
          box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                     std::max<LONG>(box.bottom, y + 1)};
    return box;
  }
  // pics/lines.emf, made by pstoedit from a drawing of 100 by 50 points: two
  // blue lines 2 points wide from corner to corner of (10, 10)-(90, 40).
  bool CrossedLinesFromPstoedit() {
    return PstoeditPicture("lines", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                                    "2 setlinewidth 0 0 1 setrgbcolor 10 10 moveto 90 40 lineto stroke "
                                    "10 40 moveto 90 10 lineto stroke\nshowpage\n");
  }
  // pics/NAME.emf, made by pstoedit from the EPS text (kept as NAME.eps).
  bool PstoeditPicture(const std::string& name, const std::string& eps) {
    std::ofstream(folder / (name + ".eps")) << eps;
    return qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf", (folder / (name + ".eps")).string(),
                                         (folder / "pics" / (name + ".emf")).string()}) == 0;
  }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
  GdiSurface frame;
};

// An enhanced metafile of 80 by 80 units whose header tells the truth: its
// reference device has 1000 pixels of 0.26 mm, the frame is the bounds in
// those pixels.
EmfWriter Emf() { return std::move(EmfWriter(0, 0, kCell, kCell).Device(1000, 1000, 260, 260)); }
// A Windows metafile whose window is the 80 by 80 units.
WmfWriter Wmf() { return std::move(WmfWriter().WindowOrg(0, 0).WindowExt(kCell, kCell)); }

void PutRgb(MetaBytes& b, std::uint32_t rgb) { qztest::Put32(b, rgb); }  // a 32-bit pixel (B, G, R, 0)

// A packed bitmap of 32-bit pixels, rows bottom first.
MetaBytes Dib(int w, int h, const std::vector<std::uint32_t>& bottomUp) {
  MetaBytes b;
  for (std::uint32_t v : {40u, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}) qztest::Put32(b, v);
  qztest::Put16(b, 1);
  qztest::Put16(b, 32);
  for (int i = 0; i < 6; ++i) qztest::Put32(b, 0);
  for (std::uint32_t p : bottomUp) PutRgb(b, p);
  return b;
}

// An 8 by 8 checker of two colours, 1 bit a pixel.
MetaBytes CheckerDib(std::uint32_t a, std::uint32_t b) {
  MetaBytes d;
  for (std::uint32_t v : {40u, 8u, 8u}) qztest::Put32(d, v);
  qztest::Put16(d, 1);
  qztest::Put16(d, 1);
  for (int i = 0; i < 6; ++i) qztest::Put32(d, 0);
  PutRgb(d, a);
  PutRgb(d, b);
  for (int row = 0; row < 8; ++row) qztest::Put32(d, row % 2 ? 0xAAu : 0x55u);
  return d;
}

void Append(MetaBytes& to, const MetaBytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// STRETCHDIBITS of a bitmap to (x, y, w, h); either size may be negative.
EmfWriter& EmfStretchDib(EmfWriter& w, int x, int y, int cw, int ch, int bw, int bh, const MetaBytes& dib) {
  MetaBytes body;
  for (std::int32_t v : {0, 0, kCell, kCell, x, y, 0, 0, bw, bh, 80, 40, 120,
                         static_cast<std::int32_t>(dib.size() - 40), 0, 0x00CC0020, cw, ch})
    qztest::Put32(body, static_cast<std::uint32_t>(v));
  Append(body, dib);
  return w.Raw(81, body);
}
WmfWriter& WmfStretchDib(WmfWriter& w, int x, int y, int cw, int ch, int bw, int bh, const MetaBytes& dib) {
  MetaBytes body;
  for (int v : {0x0020, 0x00CC, 0, bh, bw, 0, 0, ch, cw, y, x}) qztest::Put16(body, static_cast<unsigned>(v) & 0xFFFF);
  Append(body, dib);
  return w.Raw(0x0F43, body);
}

// The figure records, each over (10, 10)-(70, 70), with the brush and pen
// selected before.
enum Figure { kRectangle, kEllipse, kRoundRect, kChord, kPie, kPolygon, kPolyPolygon, kPolygon16, kPolyPolygon16, kPath };

void EmfFigure(EmfWriter& w, Figure f) {
  switch (f) {
    case kRectangle: w.Rect(10, 10, 70, 70); break;
    case kEllipse: w.Record(42, {10, 10, 70, 70}); break;
    case kRoundRect: w.Record(44, {10, 10, 70, 70, 16, 16}); break;
    case kChord: w.Record(46, {10, 10, 70, 70, 40, 10, 40, 70}); break;  // the left half
    case kPie: w.Record(47, {10, 10, 70, 70, 40, 10, 40, 70}); break;
    case kPolygon: w.Record(3, {10, 10, 70, 70, 4, 10, 10, 70, 10, 70, 70, 10, 70}); break;
    case kPolyPolygon: w.Record(8, {10, 10, 70, 70, 1, 4, 4, 10, 10, 70, 10, 70, 70, 10, 70}); break;
    case kPolygon16: {
      MetaBytes body;
      for (std::int32_t v : {10, 10, 70, 70, 4}) qztest::Put32(body, static_cast<std::uint32_t>(v));
      for (int v : {10, 10, 70, 10, 70, 70, 10, 70}) qztest::Put16(body, static_cast<unsigned>(v));
      w.Raw(86, body);
      break;
    }
    case kPolyPolygon16: {  // as pstoedit writes filled figures
      MetaBytes body;
      for (std::int32_t v : {10, 10, 70, 70, 1, 4, 4}) qztest::Put32(body, static_cast<std::uint32_t>(v));
      for (int v : {10, 10, 70, 10, 70, 70, 10, 70}) qztest::Put16(body, static_cast<unsigned>(v));
      w.Raw(91, body);
      break;
    }
    case kPath:
      w.Record(59, {}).Record(27, {10, 10}).Record(54, {70, 10}).Record(54, {70, 70}).Record(54, {10, 70});
      w.Record(61, {}).Record(60, {}).Record(63, {10, 10, 70, 70});
      break;
  }
}

void WmfFigure(WmfWriter& w, Figure f) {
  switch (f) {
    case kRectangle: w.Rect(10, 10, 70, 70); break;
    case kEllipse: w.Record(0x0418, {70, 70, 10, 10}); break;
    case kRoundRect: w.Record(0x061C, {16, 16, 70, 70, 10, 10}); break;
    case kChord: w.Record(0x0830, {70, 40, 10, 40, 70, 70, 10, 10}); break;
    case kPie: w.Record(0x081A, {70, 40, 10, 40, 70, 70, 10, 10}); break;
    case kPolyPolygon: w.Record(0x0538, {1, 4, 10, 10, 70, 10, 70, 70, 10, 70}); break;
    default: w.Record(0x0324, {4, 10, 10, 70, 10, 70, 70, 10, 70}); break;
  }
}

struct PaintCASE {
  std::string name;
  MetaBytes bytes;
  bool wmf;
  std::uint32_t inside;  // inside the figure, at (25, 40); 0: not probed
  std::uint32_t edge;    // on its left side, at (10, 40) under a pen, else (13, 40)
  std::set<std::uint32_t> colours;  // every colour the box may show
};

std::vector<PaintCASE> PaintCases() {
  std::vector<PaintCASE> cases;
  const std::set<std::uint32_t> redOnPage{kPage, kRed}, blueOnPage{kPage, kBlue};
  // Hollow brushes, stock and created, under a red pen: only the outline.
  const struct {
    const char* name;
    Figure figure;
  } figures[] = {{"rectangle", kRectangle}, {"ellipse", kEllipse}, {"roundrect", kRoundRect},
                 {"chord", kChord},         {"pie", kPie},         {"polygon", kPolygon},
                 {"polypolygon", kPolyPolygon}, {"polygon16", kPolygon16}, {"polypolygon16", kPolyPolygon16},
                 {"path", kPath}};
  for (const auto& f : figures) {
    for (const bool stock : {true, false}) {
      EmfWriter e = Emf();
      e.Pen(1, PS_SOLID, 3, Ref(kRed)).Select(1);
      if (stock) e.Select(0x80000000u | NULL_BRUSH);
      else e.Record(39, {2, BS_NULL, Ref(kBlue), 0}).Select(2);
      EmfFigure(e, f.figure);
      cases.push_back({std::string("emf-hollow-") + (stock ? "stock-" : "") + f.name, e.Bytes(), false, kPage,
                       kRed, redOnPage});
    }
    if (f.figure == kPolygon16 || f.figure == kPolyPolygon16 || f.figure == kPath) continue;
    WmfWriter m = Wmf();
    m.Pen(PS_SOLID, 3, Ref(kRed)).Select(0).Record(0x02FC, {BS_NULL, 0, 0, 0}).Select(1);
    WmfFigure(m, f.figure);
    cases.push_back({std::string("wmf-hollow-") + f.name, m.Bytes(), true, kPage, kRed, redOnPage});
  }
  // Null pens, stock, created and extended, under a blue brush: the fill
  // alone, no outline, no dark last row or column.
  for (const int pen : {0, 1, 2}) {
    for (const Figure f : {kRectangle, kEllipse, kPolygon, kRoundRect, kChord, kPie, kPolyPolygon16, kPath}) {
      if (pen != 0 && f > kPolygon) continue;
      EmfWriter e = Emf();
      e.SolidBrush(1, Ref(kBlue)).Select(1);
      if (pen == 0) e.Select(0x80000000u | NULL_PEN);
      else if (pen == 1) e.Pen(2, PS_NULL, 0, 0).Select(2);
      else e.Record(95, {2, 0, 0, 0, 0, PS_GEOMETRIC | PS_NULL, 4, BS_SOLID, 0, 0, 0}).Select(2);
      EmfFigure(e, f);
      cases.push_back({"emf-nullpen" + std::to_string(pen) + "-" + std::to_string(f), e.Bytes(), false, kBlue,
                       kBlue, blueOnPage});
    }
  }
  for (const Figure f : {kRectangle, kEllipse, kPolygon, kRoundRect, kChord, kPie, kPolyPolygon}) {
    WmfWriter m = Wmf();
    m.SolidBrush(Ref(kBlue)).Select(0).Pen(PS_NULL, 0, 0).Select(1);
    WmfFigure(m, f);
    cases.push_back({"wmf-nullpen-" + std::to_string(f), m.Bytes(), true, kBlue, kBlue, blueOnPage});
  }
  // Hatched brushes over an opaque background: the background colour
  // between the lines; over a transparent one, the page.
  for (const bool opaque : {true, false}) {
    EmfWriter e = Emf();
    e.Select(0x80000000u | NULL_PEN).Record(18, {opaque ? OPAQUE : TRANSPARENT}).Record(25, {Ref(kYellow)});
    e.Record(39, {1, BS_HATCHED, Ref(kBlue), HS_CROSS}).Select(1).Rect(10, 10, 70, 70);
    const std::set<std::uint32_t> hatch{kPage, kBlue, opaque ? kYellow : kPage};
    cases.push_back({std::string("emf-hatch-") + (opaque ? "opaque" : "clear"), e.Bytes(), false, 0, 0, hatch});
    WmfWriter m = Wmf();
    m.Pen(PS_NULL, 0, 0).Select(0).Record(0x0102, {opaque ? OPAQUE : TRANSPARENT});
    m.Record(0x0201, {Ref(kYellow) & 0xFFFF, Ref(kYellow) >> 16});
    m.Record(0x02FC, {BS_HATCHED, Ref(kBlue) & 0xFFFF, Ref(kBlue) >> 16, HS_CROSS}).Select(1).Rect(10, 10, 70, 70);
    cases.push_back({std::string("wmf-hatch-") + (opaque ? "opaque" : "clear"), m.Bytes(), true, 0, 0, hatch});
  }
  // An opaque hatch in the picture's starting background colour (no
  // SETBKCOLOR): white between the lines, the colour the picture's device
  // starts with.
  {
    EmfWriter e = Emf();
    e.Select(0x80000000u | NULL_PEN).Record(18, {OPAQUE});
    e.Record(39, {1, BS_HATCHED, Ref(kBlue), HS_CROSS}).Select(1).Rect(10, 10, 70, 70);
    cases.push_back({"emf-hatch-starting-background", e.Bytes(), false, 0, 0, {kPage, kBlue, 0xFFFFFF}});
    WmfWriter m = Wmf();
    m.Pen(PS_NULL, 0, 0).Select(0).Record(0x0102, {OPAQUE});
    m.Record(0x02FC, {BS_HATCHED, Ref(kBlue) & 0xFFFF, Ref(kBlue) >> 16, HS_CROSS}).Select(1).Rect(10, 10, 70, 70);
    cases.push_back({"wmf-hatch-starting-background", m.Bytes(), true, 0, 0, {kPage, kBlue, 0xFFFFFF}});
  }
  // A geometric extended pen with a hatched brush strokes its width with
  // the hatch: blue lines, yellow gaps; the hollow inside shows the page.
  for (const int width : {4, 12}) {
    EmfWriter e = Emf();
    e.Record(18, {OPAQUE}).Record(25, {Ref(kYellow)}).Select(0x80000000u | NULL_BRUSH);
    e.Record(95, {2, 0, 0, 0, 0, PS_GEOMETRIC | PS_SOLID, width, BS_HATCHED, Ref(kBlue), HS_CROSS, 0}).Select(2);
    e.Rect(10, 10, 70, 70);
    cases.push_back({"emf-hatched-pen-" + std::to_string(width), e.Bytes(), false, kPage, 0, {kPage, kBlue, kYellow}});
  }
  // A block transfer whose box is larger than its bitmap: a 20 by 20 red
  // bitmap copied to a 60 by 60 box shows red where the bitmap reaches and
  // the page beyond it.
  {
    std::vector<std::uint32_t> red(20 * 20, kRed);
    const MetaBytes dib = Dib(20, 20, red);
    MetaBytes body;
    for (std::int32_t v : {10, 10, 70, 70, 10, 10, 60, 60, 0x00CC0020, 0, 0})
      qztest::Put32(body, static_cast<std::uint32_t>(v));
    for (std::uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u}) qztest::Put32(body, v);  // identity
    for (std::uint32_t v : {0xFFFFFFu, 0u, 100u, 40u, 140u, static_cast<std::uint32_t>(dib.size() - 40)})
      qztest::Put32(body, v);
    Append(body, dib);
    EmfWriter e = Emf();
    e.Raw(76, body);
    cases.push_back({"emf-bitblt-past-bitmap", e.Bytes(), false, kPage, 0, {kPage, kRed}});
    MetaBytes params;
    for (int v : {0x0020, 0x00CC, 0, 0, 60, 60, 10, 10}) qztest::Put16(params, static_cast<unsigned>(v));
    Append(params, dib);
    WmfWriter m = Wmf();
    m.Raw(0x0940, params);
    cases.push_back({"wmf-dibbitblt-past-bitmap", m.Bytes(), true, kPage, 0, {kPage, kRed}});
  }
  // The other bitmap records whose source runs past their 20 by 20 red
  // bitmap over a 60 by 60 box: red where the bitmap reaches, the page
  // beyond (one to one, so nothing is stretched).
  {
    const MetaBytes dib = Dib(20, 20, std::vector<std::uint32_t>(20 * 20, kRed));
    const std::uint32_t bits = static_cast<std::uint32_t>(dib.size() - 40);
    // An EMF of one record: its fields, then the bitmap.
    const auto emf = [&](std::uint32_t type, std::initializer_list<std::uint32_t> fields) {
      MetaBytes body;
      for (std::uint32_t v : fields) qztest::Put32(body, v);
      Append(body, dib);
      EmfWriter e = Emf();
      e.Raw(type, body);
      return e.Bytes();
    };
    // SETDIBITSTODEVICE, all 20 rows given.
    cases.push_back({"emf-setdibits-past-bitmap",
                     emf(80, {10, 10, 70, 70, 10, 10, 0, 0, 60, 60, 76, 40, 116, bits, 0, 0, 20}), false, 0, 0,
                     {kPage, kRed}});
    EmfWriter s = Emf();
    EmfStretchDib(s, 10, 10, 60, 60, 60, 60, dib);
    cases.push_back({"emf-stretchdibits-past-bitmap", s.Bytes(), false, 0, 0, {kPage, kRed}});
    // PLGBLT onto the box's corners through the identity transform, no mask.
    cases.push_back({"emf-plgblt-past-bitmap",
                     emf(79, {10, 10, 70, 70, 10, 10, 70, 10, 10, 70, 0, 0, 60, 60, 0x3F800000u, 0, 0, 0x3F800000u, 0,
                              0, 0xFFFFFFu, 0, 140, 40, 180, bits, 0, 0, 0, 0, 0, 0, 0}),
                     false, 0, 0, {kPage, kRed}});
    MetaBytes dev;  // SETDIBTODEV: usage, scans, first scan, source y and x, size, place
    for (int v : {0, 20, 0, 0, 0, 60, 60, 10, 10}) qztest::Put16(dev, static_cast<unsigned>(v));
    Append(dev, dib);
    WmfWriter m = Wmf();
    m.Raw(0x0D33, dev);
    cases.push_back({"wmf-setdibtodev-past-bitmap", m.Bytes(), true, 0, 0, {kPage, kRed}});
    WmfWriter t = Wmf();
    WmfStretchDib(t, 10, 10, 60, 60, 60, 60, dib);
    cases.push_back({"wmf-stretchdib-past-bitmap", t.Bytes(), true, 0, 0, {kPage, kRed}});
  }
  // Pattern brushes and stock brushes paint all of the figure.
  {
    const MetaBytes checker = CheckerDib(kRed, kBlue);
    MetaBytes body;
    for (std::uint32_t v : {1u, 0u, 32u, 48u, 80u, 32u}) qztest::Put32(body, v);
    Append(body, checker);
    EmfWriter e = Emf();
    e.Select(0x80000000u | NULL_PEN).Raw(94, body).Select(1).Record(42, {10, 10, 70, 70});
    cases.push_back({"emf-pattern", e.Bytes(), false, 0, 0, {kPage, kRed, kBlue}});
    MetaBytes params;
    qztest::Put16(params, BS_DIBPATTERN);
    qztest::Put16(params, DIB_RGB_COLORS);
    Append(params, checker);
    WmfWriter m = Wmf();
    m.Pen(PS_NULL, 0, 0).Select(0).Raw(0x0142, params).Select(1).Record(0x0418, {70, 70, 10, 10});
    cases.push_back({"wmf-pattern", m.Bytes(), true, 0, 0, {kPage, kRed, kBlue}});
    for (const int stock : {WHITE_BRUSH, GRAY_BRUSH}) {
      EmfWriter s = Emf();
      s.Select(0x80000000u | NULL_PEN).Select(0x80000000u | stock).Rect(10, 10, 70, 70);
      const std::uint32_t c = stock == WHITE_BRUSH ? 0xFFFFFFu : 0x808080u;
      cases.push_back({"emf-stock-brush-" + std::to_string(stock), s.Bytes(), false, c, c, {kPage, c}});
    }
  }
  // Drawing modes: one that paints the same whatever lies under it paints
  // all it covers (white, or the inverse of the pen and brush); the mode
  // that leaves the destination alone paints nothing.
  for (const int mode : {R2_WHITE, R2_NOTCOPYPEN, R2_NOP}) {
    const std::uint32_t fill = mode == R2_WHITE ? 0xFFFFFFu : 0xFFFF00u, line = mode == R2_WHITE ? 0xFFFFFFu : 0x00FFFFu;
    const std::set<std::uint32_t> shown = mode == R2_NOP ? std::set<std::uint32_t>{kPage}
                                                         : std::set<std::uint32_t>{kPage, fill, line};
    const std::uint32_t inside = mode == R2_NOP ? kPage : fill;
    EmfWriter e = Emf();
    e.Record(20, {mode}).Pen(1, PS_SOLID, 3, Ref(kRed)).Select(1).SolidBrush(2, Ref(kBlue)).Select(2);
    e.Rect(10, 10, 70, 70);
    cases.push_back({"emf-rop2-" + std::to_string(mode), e.Bytes(), false, inside, inside, shown});
    if (mode == R2_NOP) continue;
    WmfWriter m = Wmf();
    m.Record(0x0104, {mode}).Pen(PS_SOLID, 3, Ref(kRed)).Select(0).SolidBrush(Ref(kBlue)).Select(1);
    m.Rect(10, 10, 70, 70);
    cases.push_back({"wmf-rop2-" + std::to_string(mode), m.Bytes(), true, inside, inside, shown});
  }
  // More brush and pen kinds: a monochrome pattern brush, a Windows
  // metafile's bitmap pattern brushes, the DC's own brush and pen, an
  // extended pen whose brush is hollow, regions filled with no brush.
  {
    const MetaBytes checker = CheckerDib(kRed, kBlue);
    MetaBytes body;
    for (std::uint32_t v : {1u, 0u, 32u, 48u, 80u, 32u}) qztest::Put32(body, v);
    Append(body, checker);
    EmfWriter e = Emf();
    e.Record(24, {Ref(kRed)}).Record(25, {Ref(kBlue)}).Select(0x80000000u | NULL_PEN).Raw(93, body).Select(1);
    e.Record(42, {10, 10, 70, 70});
    cases.push_back({"emf-monobrush", e.Bytes(), false, 0, 0, {kPage, kRed, kBlue}});
    MetaBytes params;
    qztest::Put16(params, BS_PATTERN);
    qztest::Put16(params, DIB_RGB_COLORS);
    Append(params, checker);
    WmfWriter m = Wmf();
    m.Pen(PS_NULL, 0, 0).Select(0).Raw(0x0142, params).Select(1).Record(0x0418, {70, 70, 10, 10});
    cases.push_back({"wmf-dib-bs-pattern", m.Bytes(), true, 0, 0, {kPage, kRed, kBlue}});
    // CREATEPATTERNBRUSH: a 16-bit bitmap of 8 by 8, one bit a pixel.
    MetaBytes bm;
    for (int v : {0, 8, 8, 2}) qztest::Put16(bm, static_cast<unsigned>(v));
    bm.push_back(1);
    bm.push_back(1);
    while (bm.size() < 32) bm.push_back(0);
    for (int row = 0; row < 8; ++row) qztest::Put16(bm, row % 2 ? 0x55u : 0xAAu);
    WmfWriter q = Wmf();
    q.Record(0x0209, {Ref(kRed) & 0xFFFF, Ref(kRed) >> 16}).Record(0x0201, {Ref(kBlue) & 0xFFFF, Ref(kBlue) >> 16});
    q.Pen(PS_NULL, 0, 0).Select(0).Raw(0x01F9, bm).Select(1).Rect(10, 10, 70, 70);
    cases.push_back({"wmf-patternbrush", q.Bytes(), true, 0, 0, {kPage, kRed, kBlue}});
  }
  {
    EmfWriter e = Emf();
    e.Select(0x80000000u | DC_PEN).Select(0x80000000u | DC_BRUSH).Rect(10, 10, 70, 70);
    cases.push_back({"emf-dc-pen-brush", e.Bytes(), false, 0xFFFFFF, 0, {kPage, 0xFFFFFF, 0}});
    EmfWriter n = Emf();
    n.SolidBrush(1, Ref(kBlue)).Select(1);
    n.Record(95, {2, 0, 0, 0, 0, PS_GEOMETRIC | PS_SOLID, 6, BS_NULL, Ref(kRed), 0, 0}).Select(2).Rect(10, 10, 70, 70);
    cases.push_back({"emf-pen-hollow-brush", n.Bytes(), false, kBlue, 0, {kPage, kBlue}});
    EmfWriter c = Emf();
    c.Pen(1, PS_COSMETIC | PS_NULL, 0, Ref(kRed)).Select(1).SolidBrush(2, Ref(kBlue)).Select(2).Rect(10, 10, 70, 70);
    cases.push_back({"emf-pen-cosmetic-null", c.Bytes(), false, kBlue, kBlue, {kPage, kBlue}});
    // FILLRGN with the hollow stock brush, PAINTRGN with a hollow brush selected.
    MetaBytes rgn;
    for (std::uint32_t v : {32u, 1u, 1u, 16u, 10u, 10u, 70u, 70u, 10u, 10u, 70u, 70u}) qztest::Put32(rgn, v);
    MetaBytes fill;
    for (std::uint32_t v : {10u, 10u, 70u, 70u, 48u, 0x80000000u | NULL_BRUSH}) qztest::Put32(fill, v);
    Append(fill, rgn);
    EmfWriter f = Emf();
    f.Raw(71, fill);
    cases.push_back({"emf-fillrgn-hollow", f.Bytes(), false, kPage, 0, {kPage}});
    MetaBytes paint;
    for (std::uint32_t v : {10u, 10u, 70u, 70u, 48u}) qztest::Put32(paint, v);
    Append(paint, rgn);
    EmfWriter g = Emf();
    g.Select(0x80000000u | NULL_BRUSH).Raw(74, paint);
    cases.push_back({"emf-paintrgn-hollow", g.Bytes(), false, kPage, 0, {kPage}});
  }
  return cases;
}

// Hollow figures, null pens, hatches and patterns in both kinds of metafile:
// every pixel of a box is the page or a colour the picture paints (no dark
// inside, no dark last row or column), the middle and the left side show
// what the records put there. The table is played a screenful at a time,
// one screen a test.
class MetafilePAINT : public MetafilePLAY, public ::testing::WithParamInterface<int> {};
constexpr std::size_t kScreens = 2;

TEST_P(MetafilePAINT, PicturesPaintWhatTheirBrushesAndPensPaint) {
  constexpr int kColumns = 9, kStep = kCell + 8;
  constexpr std::size_t kPerScreen = kColumns * 6;
  const std::vector<PaintCASE> table = PaintCases();
  ASSERT_LE(table.size(), kPerScreen * kScreens) << "more screens are needed";
  const std::size_t first = kPerScreen * static_cast<std::size_t>(GetParam());
  const std::vector<PaintCASE> cases(table.begin() + static_cast<std::ptrdiff_t>(std::min(first, table.size())),
                                     table.begin() + static_cast<std::ptrdiff_t>(std::min(first + kPerScreen, table.size())));
  ASSERT_FALSE(cases.empty());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int x = 8 + static_cast<int>(i % kColumns) * kStep, y = 8 + static_cast<int>(i / kColumns) * kStep;
    Picture("p" + std::to_string(i) + (cases[i].wmf ? ".wmf" : ".emf"), cases[i].bytes,
            RECT{x, y, x + kCell, y + kCell});
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PaintCASE& c = cases[i];
    SCOPED_TRACE(c.name);
    const int x = 8 + static_cast<int>(i % kColumns) * kStep, y = 8 + static_cast<int>(i / kColumns) * kStep;
    int strays = 0;
    std::uint32_t stray = 0;
    std::set<std::uint32_t> seen;
    for (int py = y - 4; py < y + kCell + 4; ++py)
      for (int px = x - 4; px < x + kCell + 4; ++px) {
        const std::uint32_t p = Pixel(px, py);
        seen.insert(p);
        if (!c.colours.count(p)) ++strays, stray = p;
      }
    EXPECT_EQ(strays, 0) << std::hex << "e.g. " << stray;
    if (c.inside) {
      EXPECT_EQ(Pixel(x + 25, y + 40), c.inside);
    }
    if (c.edge) {
      EXPECT_EQ(Pixel(x + (c.edge == kRed ? 10 : 13), y + 40), c.edge);
    }
    EXPECT_EQ(seen, c.colours) << "every colour of the picture shows";
  }
}
INSTANTIATE_TEST_SUITE_P(Screens, MetafilePAINT, ::testing::Range(0, static_cast<int>(kScreens)));

// Bitmaps drawn with a negative width or height show mirrored, in both
// kinds of metafile: red and blue side by side (or one above the other)
// come out swapped over the figure's box. So do the other stretching
// records with a negative width (EMF STRETCHBLT, WMF DIBSTRETCHBLT) and a
// bitmap whose source runs backwards (a negative source width).
TEST_F(MetafilePLAY, MirroredBitmapsShowMirrored) {
  const MetaBytes across = Dib(2, 1, {kRed, kBlue});      // red left of blue
  const MetaBytes down = Dib(1, 2, {kBlue, kRed});        // red above blue (rows bottom first)
  struct {
    const char* name;
    MetaBytes bytes;
    bool wmf, flipAcross;
  } cases[7];
  {
    EmfWriter a = Emf(), b = Emf();
    EmfStretchDib(a, 70, 10, -60, 60, 2, 1, across);
    EmfStretchDib(b, 10, 70, 60, -60, 1, 2, down);
    WmfWriter c = Wmf(), d = Wmf();
    WmfStretchDib(c, 70, 10, -60, 60, 2, 1, across);
    WmfStretchDib(d, 10, 70, 60, -60, 1, 2, down);
    cases[0] = {"emf-across", a.Bytes(), false, true};
    cases[1] = {"emf-down", b.Bytes(), false, false};
    cases[2] = {"wmf-across", c.Bytes(), true, true};
    cases[3] = {"wmf-down", d.Bytes(), true, false};
    // STRETCHBLT: box, destination (70, 10) 60 wide to the left, SRCCOPY
    // from (0, 0), the identity source transform, white background, the
    // bitmap's header and bits, its 2 by 1 source.
    MetaBytes blt;
    for (std::int32_t v : {10, 10, 70, 70, 70, 10, -60, 60, 0x00CC0020, 0, 0})
      qztest::Put32(blt, static_cast<std::uint32_t>(v));
    for (std::uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u}) qztest::Put32(blt, v);
    for (std::uint32_t v : {0xFFFFFFu, 0u, 108u, 40u, 148u, static_cast<std::uint32_t>(across.size() - 40), 2u, 1u})
      qztest::Put32(blt, v);
    Append(blt, across);
    EmfWriter e = Emf();
    e.Raw(77, blt);
    cases[4] = {"emf-stretchblt-across", e.Bytes(), false, true};
    // DIBSTRETCHBLT: SRCCOPY, source 2 by 1 from (0, 0), destination (70, 10)
    // 60 wide to the left.
    MetaBytes dib;
    for (int v : {0x0020, 0x00CC, 1, 2, 0, 0, 60, -60, 10, 70}) qztest::Put16(dib, static_cast<unsigned>(v) & 0xFFFF);
    Append(dib, across);
    WmfWriter f = Wmf();
    f.Raw(0x0B41, dib);
    cases[5] = {"wmf-dibstretchblt-across", f.Bytes(), true, true};
    // STRETCHDIBITS from source x 2 two columns backwards onto (10, 10) 60
    // wide.
    MetaBytes back;
    for (std::int32_t v : {0, 0, kCell, kCell, 10, 10, 2, 0, -2, 1, 80, 40, 120,
                           static_cast<std::int32_t>(across.size() - 40), 0, 0x00CC0020, 60, 60})
      qztest::Put32(back, static_cast<std::uint32_t>(v));
    Append(back, across);
    EmfWriter g = Emf();
    g.Raw(81, back);
    cases[6] = {"emf-source-backwards", g.Bytes(), false, true};
  }
  for (int i = 0; i < 7; ++i)
    Picture(std::string("m") + std::to_string(i) + (cases[i].wmf ? ".wmf" : ".emf"), cases[i].bytes,
            RECT{20 + 100 * i, 20, 20 + 100 * i + kCell, 20 + kCell});
  ASSERT_TRUE(Play());
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(cases[i].name);
    const int x = 20 + 100 * i, y = 20;
    const auto at = [&](int u, int v) { return cases[i].flipAcross ? Pixel(x + u, y + v) : Pixel(x + v, y + u); };
    EXPECT_EQ(at(20, 40), kBlue) << "the first half shows the bitmap's last";
    EXPECT_EQ(at(60, 40), kRed) << "the second half its first";
    EXPECT_EQ(at(11, 40), kBlue);
    EXPECT_EQ(at(68, 40), kRed);
    EXPECT_EQ(at(5, 40), kPage) << "nothing before the box";
    EXPECT_EQ(at(75, 40), kPage) << "nothing after it";
  }
}

// Bitmaps copied unstretched (EMF BITBLT and SETDIBITSTODEVICE, WMF
// DIBBITBLT and SETDIBTODEV) show at their own size and upright whichever
// way the picture's mapping runs, at the corner the mapping puts them: the
// same record over logical (10, 10)-(50, 50) lands at 10 from the box's
// edge along an axis that runs forwards and at 30 along one turned over.
TEST_F(MetafilePLAY, UnstretchedBitmapsShowUprightWhicheverWayTheMappingRuns) {
  constexpr std::uint32_t kGreen = 0x00FF00;
  constexpr int kSide = 40, kHalf = kSide / 2;
  std::vector<std::uint32_t> quarters;  // red, blue over yellow, green; rows bottom first
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col)
      quarters.push_back(row < kHalf ? (col < kHalf ? kYellow : kGreen) : (col < kHalf ? kRed : kBlue));
  const MetaBytes dib = Dib(kSide, kSide, quarters);
  const auto bitsSize = static_cast<std::int32_t>(dib.size() - 40);
  enum Record { kEmfBitBlt, kEmfSetDib, kWmfDibBitBlt, kWmfSetDib };
  const char* const names[] = {"EMF BITBLT", "EMF SETDIBITSTODEVICE", "WMF DIBBITBLT", "WMF SETDIBTODEV"};
  const auto picture = [&](Record record, bool flipX, bool flipY) {
    // A turned-over axis runs from 80 back to 0 over the same box.
    const int orgX = flipX ? kCell : 0, orgY = flipY ? kCell : 0;
    const int extX = flipX ? -kCell : kCell, extY = flipY ? -kCell : kCell;
    if (record == kWmfDibBitBlt || record == kWmfSetDib) {
      WmfWriter w = std::move(WmfWriter().WindowOrg(orgX, orgY).WindowExt(extX, extY));
      MetaBytes body;
      const std::vector<int> words = record == kWmfDibBitBlt
                                         ? std::vector<int>{0x0020, 0x00CC, 0, 0, kSide, kSide, 10, 10}
                                         : std::vector<int>{DIB_RGB_COLORS, kSide, 0, 0, 0, kSide, kSide, 10, 10};
      for (int v : words) qztest::Put16(body, static_cast<unsigned>(v) & 0xFFFF);
      Append(body, dib);
      return w.Raw(record == kWmfDibBitBlt ? 0x0940 : 0x0D33, body).Bytes();
    }
    EmfWriter e = Emf();
    e.Record(17, {MM_ANISOTROPIC}).Record(10, {orgX, orgY}).Record(9, {extX, extY}).Record(11, {kCell, kCell});
    MetaBytes body;
    if (record == kEmfBitBlt) {
      // Box, destination, SRCCOPY from (0, 0), the identity source
      // transform, white background, the bitmap's header and bits.
      for (std::int32_t v : {0, 0, kCell, kCell, 10, 10, kSide, kSide, 0x00CC0020, 0, 0})
        qztest::Put32(body, static_cast<std::uint32_t>(v));
      for (std::uint32_t v : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u}) qztest::Put32(body, v);
      for (std::int32_t v : {0xFFFFFF, 0, 100, 40, 140, bitsSize}) qztest::Put32(body, static_cast<std::uint32_t>(v));
    } else {
      // Box, destination, the whole bitmap from (0, 0), every scan.
      for (std::int32_t v : {0, 0, kCell, kCell, 10, 10, 0, 0, kSide, kSide, 76, 40, 116, bitsSize, DIB_RGB_COLORS,
                             0, kSide})
        qztest::Put32(body, static_cast<std::uint32_t>(v));
    }
    Append(body, dib);
    return e.Raw(record == kEmfBitBlt ? 76 : 80, body).Bytes();
  };
  const auto boxAt = [](int record, int sign) {
    return RECT{20 + 100 * sign, 20 + 100 * record, 20 + 100 * sign + kCell, 20 + 100 * record + kCell};
  };
  for (int record = 0; record < 4; ++record)
    for (int sign = 0; sign < 4; ++sign) {
      const std::string ext = record >= kWmfDibBitBlt ? ".wmf" : ".emf";
      Picture("u" + std::to_string(record) + std::to_string(sign) + ext,
              picture(static_cast<Record>(record), sign & 1, sign & 2), boxAt(record, sign));
    }
  ASSERT_TRUE(Play());
  for (int record = 0; record < 4; ++record)
    for (int sign = 0; sign < 4; ++sign) {
      const bool flipX = sign & 1, flipY = sign & 2;
      SCOPED_TRACE(std::string(names[record]) + (flipX ? ", x turned over" : "") + (flipY ? ", y turned over" : ""));
      const RECT box = boxAt(record, sign);
      const LONG left = box.left + (flipX ? 30 : 10), top = box.top + (flipY ? 30 : 10);
      const RECT area{box.left - 10, box.top - 10, box.right + 10, box.bottom + 10};
      for (const auto& [colour, dx, dy] : std::vector<std::tuple<std::uint32_t, int, int>>{
               {kRed, 0, 0}, {kBlue, kHalf, 0}, {kYellow, 0, kHalf}, {kGreen, kHalf, kHalf}}) {
        const RECT got = Ink(area, colour);
        EXPECT_NEAR(got.left, left + dx, 1) << std::hex << colour;
        EXPECT_NEAR(got.top, top + dy, 1) << std::hex << colour;
        EXPECT_EQ(got.right - got.left, kHalf) << std::hex << colour;
        EXPECT_EQ(got.bottom - got.top, kHalf) << std::hex << colour;
      }
    }
}

// Red and blue ink, antialiased edges included.
bool IsRedInk(std::uint32_t p) {
  const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  return r > g + 60 && r > b + 60;
}
bool IsBlueInk(std::uint32_t p) {
  const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  return b > r + 60 && b > g + 60;
}
// The box of the pixels of a surface's area that are ink (empty: none).
template <typename IS>
RECT InkBox(const GdiSurface& s, const RECT& area, IS&& is) {
  RECT box{area.right, area.bottom, area.left, area.top};
  for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, s.height); ++y)
    for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, s.width); ++x)
      if (is(s.Row(y)[x] & 0xFFFFFF))
        box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                   std::max<LONG>(box.bottom, y + 1)};
  return box;
}

// EXTCREATEFONTINDIRECTW of a face at a cell height (logical units).
void EmfFont(EmfWriter& w, int entry, int height, const char* face, int charset = ANSI_CHARSET, int width = 0,
             int weight = FW_NORMAL, bool italic = false) {
  MetaBytes body;
  for (std::int32_t v : {entry, height, width, 0, 0, weight, charset << 24 | (italic ? 1 : 0), 0})
    qztest::Put32(body, static_cast<std::uint32_t>(v));
  for (int i = 0; i < 32; ++i) qztest::Put16(body, i < static_cast<int>(std::strlen(face)) ? face[i] : 0);
  w.Raw(82, body);
}
// EXTTEXTOUTW of 16-bit characters (or EXTTEXTOUTA of bytes, when narrow)
// at (x, y) with an advance for each.
void EmfUnits(EmfWriter& w, int x, int y, const std::vector<unsigned>& units, const std::vector<int>& dx,
              bool narrow = false, std::int32_t options = 0) {
  MetaBytes body;
  for (std::int32_t v : {0, 0, 0, 0, 1, 0, 0}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  const auto n = static_cast<std::int32_t>(units.size());
  const std::int32_t dxAt = dx.empty() ? 0 : 76 + (((narrow ? 1 : 2) * n + 3) / 4) * 4;
  for (std::int32_t v : {x, y, n, 76, options, 0, 0, 0, 0, dxAt}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  for (unsigned u : units) narrow ? body.push_back(static_cast<std::uint8_t>(u)) : qztest::Put16(body, u);
  while (body.size() % 4) body.push_back(0);
  for (int d : dx) qztest::Put32(body, static_cast<std::uint32_t>(d));
  w.Raw(narrow ? 83 : 84, body);
}
// EXTTEXTOUTW of the text at (x, y) with an advance for each character.
void EmfText(EmfWriter& w, int x, int y, const std::string& text, const std::vector<int>& dx) {
  EmfUnits(w, x, y, std::vector<unsigned>(text.begin(), text.end()), dx);
}
// CREATEFONTINDIRECT and EXTTEXTOUT with advances.
void WmfFont(WmfWriter& w, int height, const char* face, int charset = ANSI_CHARSET, int width = 0,
             int weight = FW_NORMAL, bool italic = false) {
  MetaBytes font;
  for (int v : {height, width, 0, 0, weight}) qztest::Put16(font, static_cast<unsigned>(v) & 0xFFFF);
  for (int k = 0; k < 8; ++k)
    font.push_back(k == 3 ? static_cast<std::uint8_t>(charset) : k == 0 && italic ? 1 : 0);
  char name[32] = {};
  std::strncpy(name, face, sizeof name - 1);
  font.insert(font.end(), name, name + sizeof name);
  w.Raw(0x02FB, font);
}
// EXTTEXTOUT with the options given, and the rectangle (logical) after them
// when one is given.
void WmfText(WmfWriter& w, int x, int y, const std::string& text, const std::vector<int>& dx, unsigned options = 0,
             const RECT* rect = nullptr) {
  MetaBytes body;
  for (int v : {y, x, static_cast<int>(text.size()), static_cast<int>(options)})
    qztest::Put16(body, static_cast<unsigned>(v) & 0xFFFF);
  if (rect)
    for (LONG v : {rect->left, rect->top, rect->right, rect->bottom}) qztest::Put16(body, static_cast<unsigned>(v) & 0xFFFF);
  body.insert(body.end(), text.begin(), text.end());
  if (body.size() % 2) body.push_back(0);
  for (int d : dx) qztest::Put16(body, static_cast<unsigned>(d) & 0xFFFF);
  w.Raw(0x0A32, body);
}

// Text in a metafile is set at the advances its producer recorded: four
// capitals with steps of 100 units (far wider than the face's own) start
// 100 units apart, scaled as the picture is, in both kinds of metafile and
// at two scales. A string without advances keeps the face's own.
TEST_F(MetafilePLAY, TextIsSetAtTheRecordedAdvances) {
  const std::vector<int> steps{100, 100, 100, 100};
  struct CASE {
    const char* name;
    MetaBytes bytes;
    bool wmf;
    RECT box;
    double scale;   // pixels a unit
    bool advances;  // recorded
  };
  std::vector<CASE> cases;
  for (const bool withSteps : {true, false}) {
    EmfWriter e = std::move(EmfWriter(0, 0, 450, 60).Device(1000, 1000, 260, 260));
    EmfFont(e, 1, 40, "DejaVu Sans");
    e.Select(1).Record(18, {TRANSPARENT});
    EmfText(e, 10, 10, "HHHH", withSteps ? steps : std::vector<int>{});
    cases.push_back({withSteps ? "emf" : "emf, no advances", e.Bytes(), false,
                     withSteps ? RECT{10, 10, 460, 70} : RECT{10, 400, 460, 460}, 1.0, withSteps});
  }
  {
    EmfWriter e = std::move(EmfWriter(0, 0, 450, 60).Device(1000, 1000, 260, 260));
    EmfFont(e, 1, 40, "DejaVu Sans");
    e.Select(1).Record(18, {TRANSPARENT});
    EmfText(e, 10, 10, "HHHH", steps);
    cases.push_back({"emf, stretched", e.Bytes(), false, RECT{10, 90, 685, 180}, 1.5, true});
  }
  for (const double scale : {1.0, 1.5}) {
    WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(450, 60));
    WmfFont(m, 40, "DejaVu Sans");
    m.Select(0).Record(0x0102, {TRANSPARENT});
    WmfText(m, 10, 10, "HHHH", steps);
    const int top = scale == 1.0 ? 200 : 280;
    cases.push_back({scale == 1.0 ? "wmf" : "wmf, stretched", m.Bytes(), true,
                     RECT{10, top, 10 + static_cast<LONG>(450 * scale), top + static_cast<LONG>(60 * scale)}, scale,
                     true});
  }
  for (std::size_t i = 0; i < cases.size(); ++i)
    Picture("t" + std::to_string(i) + (cases[i].wmf ? ".wmf" : ".emf"), cases[i].bytes, cases[i].box);
  ASSERT_TRUE(Play());
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // The row with the most ink runs through the capitals' bars: one run
    // of ink a capital.
    int bestRow = c.box.top, best = -1;
    for (int y = c.box.top; y < c.box.bottom; ++y) {
      int n = 0;
      for (int x = c.box.left; x < c.box.right; ++x) n += Pixel(x, y) != kPage ? 1 : 0;
      if (n > best) best = n, bestRow = y;
    }
    std::vector<int> starts;
    for (int x = c.box.left; x < c.box.right; ++x)
      if (Pixel(x, bestRow) != kPage && Pixel(x - 1, bestRow) == kPage) starts.push_back(x);
    ASSERT_EQ(starts.size(), 4u) << "row " << bestRow;
    for (std::size_t k = 1; k < starts.size(); ++k) {
      const int step = starts[k] - starts[k - 1];
      if (c.advances) {
        EXPECT_NEAR(step, 100 * c.scale, 1.5) << k;
      } else {
        EXPECT_LT(step, 40 * c.scale) << "the face's own advance, " << k;
      }
    }
  }
}

// The capital H of the face the player draws a font in, from its file, in
// font units: ink left edge, ink width and height, advance, units per em,
// and the cell (the ascent and descent a font's cell height spans).
struct FaceH {
  double left = 0, width = 0, height = 0, advance = 0, em = 0, cell = 0;
};
FaceH CapitalHOf(const char* faceName) {
  LOGFONTA lf{};
  lf.lfHeight = -48;
  std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  int index = 0;
  const std::string file = GdiRealizedFile(lf, &index);
  FaceH h;
  FT_Library lib = nullptr;
  if (file.empty() || FT_Init_FreeType(&lib) != 0) return h;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      h = FaceH{static_cast<double>(m.horiBearingX), static_cast<double>(m.width), static_cast<double>(m.height),
                static_cast<double>(m.horiAdvance), static_cast<double>(face->units_per_EM),
                os2 ? static_cast<double>(os2->usWinAscent + os2->usWinDescent) : 0.0};
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return h;
}

// Capitals "HHH" drawn by fonts pictures make, each in a box of the
// picture's shape, squeezed (half as wide, half as high again) and spread
// (1.6 times as wide, 0.7 as high): every H as wide and as high as the
// face's own glyph at the font's size in the box's scales, the string as
// long as the recorded advances or the face's own, starting where its
// alignment puts it.
class MetafileFONTS : public MetafilePLAY {
 protected:
  struct CASE {
    const char* name;
    bool wmf;
    const char* face;
    double average;  // the face's average width (its lowercase letters'), font units
    int height;      // the font's, logical units: below 0 the em, above it the cell
    int width;       // the font's, logical units
    UINT align;
    int step;  // the recorded advance, 0 none
  };
  void CheckCapitals(const std::vector<CASE>& cases) {
    constexpr int kW = 240, kH = 64;
    const double kShapes[3][2] = {{1, 1}, {0.5, 1.5}, {1.6, 0.7}};
    const auto box = [&](std::size_t row, int shape) {
      const LONG x = shape == 0 ? 4 : shape == 1 ? 254 : 394, y = 2 + static_cast<LONG>(row) * 99;
      return RECT{x, y, x + static_cast<LONG>(std::lround(kW * kShapes[shape][0])),
                  y + static_cast<LONG>(std::lround(kH * kShapes[shape][1]))};
    };
    // The reference point: where each alignment keeps the string in the
    // drawing.
    const auto refX = [](UINT align) { return (align & TA_CENTER) == TA_CENTER ? 120 : (align & TA_RIGHT) ? 225 : 15; };
    const auto refY = [](UINT align) { return (align & TA_BASELINE) == TA_BASELINE ? 50 : (align & TA_BOTTOM) ? 60 : 4; };
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const CASE& c = cases[i];
      const std::vector<int> dx(c.step ? 3 : 0, c.step);
      for (int shape = 0; shape < 3; ++shape) {
        const std::string name = "w" + std::to_string(i) + "-" + std::to_string(shape);
        if (c.wmf) {
          WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(kW, kH));
          WmfFont(m, c.height, c.face, ANSI_CHARSET, c.width);
          m.Select(0).Record(0x0102, {TRANSPARENT}).Record(0x012E, {static_cast<int>(c.align)});
          WmfText(m, refX(c.align), refY(c.align), "HHH", dx);
          Picture(name + ".wmf", m.Bytes(), box(i, shape));
        } else {
          EmfWriter e = std::move(EmfWriter(0, 0, kW, kH).Device(1000, 1000, 260, 260));
          EmfFont(e, 1, c.height, c.face, ANSI_CHARSET, c.width);
          e.Select(1).Record(18, {TRANSPARENT}).Record(22, {static_cast<int>(c.align)});
          EmfText(e, refX(c.align), refY(c.align), "HHH", dx);
          Picture(name + ".emf", e.Bytes(), box(i, shape));
        }
      }
    }
    ASSERT_TRUE(Play());
    const auto isInk = [](std::uint32_t p) { return p != kPage; };
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const CASE& c = cases[i];
      const FaceH h = CapitalHOf(c.face);
      ASSERT_GT(h.em, 0) << c.face << ": the face's file";
      ASSERT_GT(h.cell, 0) << c.face << ": the face's cell";
      // The em in logical units: a character height is the em, a cell
      // height spans the face's ascent and descent.
      const double em = c.height < 0 ? -c.height : c.height * h.em / h.cell;
      for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(std::string(c.name) + ", shape " + std::to_string(shape));
        const RECT b = box(i, shape);
        const double sx = static_cast<double>(b.right - b.left) / kW, sy = static_cast<double>(b.bottom - b.top) / kH;
        // Pixels a font unit along the baseline and across it.
        const double kx = (c.width ? c.width / c.average : em / h.em) * sx, ky = em * sy / h.em;
        const RECT ink = InkBox(frame, b, isInk);
        // The first H: from the first inked column to the first bare one.
        int firstH = 0;
        for (int x = ink.left; x < ink.right && firstH == 0; ++x) {
          bool any = false;
          for (int y = ink.top; y < ink.bottom && !any; ++y) any = isInk(Pixel(x, y));
          if (!any) firstH = x - ink.left;
        }
        const double wantH = h.width * kx;
        EXPECT_NEAR(firstH, wantH, 1.5 + wantH * 0.04) << "the H's width";
        EXPECT_NEAR(ink.bottom - ink.top, h.height * ky, 1.5) << "the H's height";
        const double step = c.step ? c.step * sx : h.advance * kx;
        EXPECT_NEAR(ink.right - ink.left, 2 * step + wantH, 3 + wantH * 0.04) << "the string's length";
        const double extent = 3 * step;
        const double start = b.left + refX(c.align) * sx -
                             ((c.align & TA_CENTER) == TA_CENTER ? extent / 2 : (c.align & TA_RIGHT) ? extent : 0);
        // Each whole-pixel size on the way may take a few hundredths off the
        // face's advances.
        EXPECT_NEAR(ink.left, start + h.left * kx, 2 + extent * 0.03) << "where the alignment starts it";
        if ((c.align & TA_BASELINE) == TA_BASELINE) {
          EXPECT_NEAR(ink.bottom, b.top + 50 * sy, 1.5) << "on its baseline";
        }
      }
    }
  }
};

// A font a picture makes without a width (0) draws its face as the face is
// designed, in enhanced and Windows metafiles; in a box of another shape
// than the picture its glyphs take the box's horizontal scale as their
// advances do. Left, centred and right-aligned strings, with their
// producer's advances and without. A font made with a width keeps it.
TEST_F(MetafileFONTS, FontsWithoutAWidthKeepTheirFacesShapeInEveryBox) {
  CheckCapitals({
      {"emf, left, top", false, "Arial", 904, -48, 0, TA_LEFT | TA_TOP, 70},
      {"wmf, centred, baseline", true, "Arial", 904, -48, 0, TA_CENTER | TA_BASELINE, 70},
      {"emf, right, baseline, face's advances", false, "Times New Roman", 821, -48, 0, TA_RIGHT | TA_BASELINE, 0},
      {"wmf, right, bottom, face's advances", true, "Arial", 904, -48, 0, TA_RIGHT | TA_BOTTOM, 0},
      {"wmf, left, baseline", true, "Times New Roman", 821, -48, 0, TA_LEFT | TA_BASELINE, 70},
      {"emf, centred, top, a width of its own", false, "Arial", 904, -48, 30, TA_CENTER | TA_TOP, 0},
  });
}

// The same for fonts made at a cell height (above 0) and for fixed-pitch
// faces, which are as wide as their own cells at either height: a width of
// 0 is the face's own, whatever the height's sign or the face's pitch.
TEST_F(MetafileFONTS, FontsWithoutAWidthKeepTheirFacesShapeAtEitherHeightAndPitch) {
  CheckCapitals({
      {"emf, cell height, face's advances", false, "Times New Roman", 821, 48, 0, TA_LEFT | TA_BASELINE, 0},
      {"wmf, cell height, face's advances", true, "Arial", 904, 48, 0, TA_RIGHT | TA_BASELINE, 0},
      {"emf, fixed pitch, face's advances", false, "Courier New", 1229, -48, 0, TA_LEFT | TA_TOP, 0},
      {"wmf, fixed pitch, cell height, face's advances", true, "Courier New", 1229, 48, 0, TA_CENTER | TA_BASELINE, 0},
      {"emf, fixed pitch, cell height, recorded advances", false, "Courier New", 1229, 48, 0, TA_LEFT | TA_BASELINE, 70},
      {"wmf, cell height, a width of its own", true, "Times New Roman", 821, 48, 24, TA_LEFT | TA_BASELINE, 0},
  });
}

// Text drawn over an opaque background in the picture's starting background
// colour (no SETBKCOLOR) stands in a white box, the colour the picture's
// device starts with, in both kinds of metafile: above the capitals' tops,
// inside the text's cell, the box shows; beside the cell, the page. Text of
// a picture that sets no background mode shows its glyphs alone, the page
// around them, as the picture's device starts transparent.
TEST_F(MetafilePLAY, TextBoxesShowAsTheBackgroundModeSays) {
  struct CASE {
    const char* name;
    bool wmf, opaque;
    RECT box;
  };
  const CASE cases[] = {{"emf, opaque", false, true, {20, 20, 220, 100}},
                        {"wmf, opaque", true, true, {20, 140, 220, 220}},
                        {"emf, no mode", false, false, {300, 20, 500, 100}},
                        {"wmf, no mode", true, false, {300, 140, 500, 220}}};
  for (const CASE& c : cases) {
    if (c.wmf) {
      WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(200, 80));
      WmfFont(m, 40, "DejaVu Sans");
      m.Select(0);
      if (c.opaque) m.Record(0x0102, {OPAQUE});
      WmfText(m, 10, 10, "HH", {});
      Picture(std::string(c.opaque ? "o" : "n") + "text.wmf", m.Bytes(), c.box);
    } else {
      EmfWriter e = std::move(EmfWriter(0, 0, 200, 80).Device(1000, 1000, 260, 260));
      EmfFont(e, 1, 40, "DejaVu Sans");
      e.Select(1);
      if (c.opaque) e.Record(18, {OPAQUE});
      EmfText(e, 10, 10, "HH", {});
      Picture(std::string(c.opaque ? "o" : "n") + "text.emf", e.Bytes(), c.box);
    }
  }
  ASSERT_TRUE(Play());
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pixel(c.box.left + 12, c.box.top + 11), c.opaque ? 0xFFFFFFu : kPage) << "above the first capital";
    EXPECT_EQ(Pixel(c.box.left + 5, c.box.top + 30), kPage) << "before the text";
    int ink = 0;
    for (int x = c.box.left + 10; x < c.box.left + 60; ++x)
      ink += Pixel(x, c.box.top + 35) != kPage && Pixel(x, c.box.top + 35) != 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(ink, 4) << "the capitals show";
  }
}

// 8-bit text is read in the charset of the font it is drawn in: Western
// letters in an ANSI_CHARSET font (EXTTEXTOUTA in an enhanced metafile,
// EXTTEXTOUT and TEXTOUT in a Windows metafile) show as the same letters
// given as 16-bit characters, accents rising above the capitals, and
// two-byte text in a DEFAULT_CHARSET or GB2312_CHARSET font still shows the
// ideographs of the process's code page.
TEST_F(MetafilePLAY, EightBitTextIsReadInItsFontsCharset) {
  // The same letters, as 16-bit characters and as bytes.
  const std::vector<unsigned> accented{0xC5, 0xC9, 0xD1, 0xC2}, plain{'A', 'E', 'N', 'A'};
  const std::vector<unsigned> ideographs{0x4E2D, 0x6587}, gbk{0xD6, 0xD0, 0xCE, 0xC4};
  const std::vector<int> perByte{40, 40, 40, 40}, perIdeograph{80, 80};
  enum Kind { kEmfWide, kEmfNarrow, kWmfExtText, kWmfText };
  struct CASE {
    const char* name;
    Kind kind;
    int charset;
    std::vector<unsigned> text;
    const char* like;  // the case it draws as
  };
  const std::vector<CASE> cases = {
      {"accented, 16-bit", kEmfWide, ANSI_CHARSET, accented, nullptr},
      {"plain, 16-bit", kEmfWide, ANSI_CHARSET, plain, nullptr},
      {"ideographs, 16-bit", kEmfWide, DEFAULT_CHARSET, ideographs, nullptr},
      {"accented, emf", kEmfNarrow, ANSI_CHARSET, accented, "accented, 16-bit"},
      {"accented, wmf", kWmfExtText, ANSI_CHARSET, accented, "accented, 16-bit"},
      {"accented, wmf textout", kWmfText, ANSI_CHARSET, accented, "accented, 16-bit"},
      {"plain, emf", kEmfNarrow, ANSI_CHARSET, plain, "plain, 16-bit"},
      {"plain, wmf", kWmfExtText, ANSI_CHARSET, plain, "plain, 16-bit"},
      {"ideographs, emf default", kEmfNarrow, DEFAULT_CHARSET, gbk, "ideographs, 16-bit"},
      {"ideographs, wmf gb2312", kWmfExtText, GB2312_CHARSET, gbk, "ideographs, 16-bit"},
  };
  const auto box = [](std::size_t i) {
    const LONG x = 10 + static_cast<LONG>(i % 3) * 260, y = 10 + static_cast<LONG>(i / 3) * 100;
    return RECT{x, y, x + 240, y + 80};
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CASE& c = cases[i];
    const bool ideographs = c.text.size() == 2 || c.text == gbk;
    const std::vector<int>& dx = c.text.size() == 2 ? perIdeograph : perByte;
    if (c.kind == kWmfExtText || c.kind == kWmfText) {
      WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(240, 80));
      WmfFont(m, 40, ideographs ? "SimSun" : "DejaVu Sans", c.charset);
      m.Select(0).Record(0x0102, {TRANSPARENT});
      const std::string bytes(c.text.begin(), c.text.end());
      if (c.kind == kWmfExtText) {
        WmfText(m, 10, 10, bytes, dx);
      } else {
        // TEXTOUT sets the face's own advances; the 16-bit case sets them
        // too (no advances).
        MetaBytes body;
        qztest::Put16(body, static_cast<unsigned>(bytes.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
        if (body.size() % 2) body.push_back(0);
        for (int v : {10, 10}) qztest::Put16(body, static_cast<unsigned>(v));
        m.Raw(0x0521, body);
      }
      Picture("c" + std::to_string(i) + ".wmf", m.Bytes(), box(i));
    } else {
      EmfWriter e = std::move(EmfWriter(0, 0, 240, 80).Device(1000, 1000, 260, 260));
      EmfFont(e, 1, 40, ideographs ? "SimSun" : "DejaVu Sans", c.charset);
      e.Select(1).Record(18, {TRANSPARENT});
      EmfUnits(e, 10, 10, c.text, dx, c.kind == kEmfNarrow);
      Picture("c" + std::to_string(i) + ".emf", e.Bytes(), box(i));
    }
  }
  // The TEXTOUT case's 16-bit twin, without advances.
  {
    EmfWriter e = std::move(EmfWriter(0, 0, 240, 80).Device(1000, 1000, 260, 260));
    EmfFont(e, 1, 40, "DejaVu Sans");
    e.Select(1).Record(18, {TRANSPARENT});
    EmfUnits(e, 10, 10, accented, {});
    Picture("own.emf", e.Bytes(), box(cases.size()));
  }
  ASSERT_TRUE(Play());
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < cases.size(); ++i) index[cases[i].name] = i;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CASE& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto ink = InkOff(box(i));
    ASSERT_GT(ink.size(), 100u) << "the text shows";
    if (!c.like) continue;
    const std::size_t want = c.kind == kWmfText ? cases.size() : index[c.like];
    const auto like = InkOff(box(want));
    EXPECT_LE(Apart(ink, like), like.size() / 50) << "drawn as " << (c.kind == kWmfText ? "own advances" : c.like);
  }
  // Accented capitals rise above the plain ones, as wide.
  const auto isInk = [](std::uint32_t p) { return p != kPage; };
  const RECT accentedInk = InkBox(frame, box(index["accented, emf"]), isInk);
  const RECT plainInk = InkBox(frame, box(index["plain, emf"]), isInk);
  EXPECT_LT(accentedInk.top - box(index["accented, emf"]).top, plainInk.top - box(index["plain, emf"]).top - 3);
  EXPECT_NEAR(accentedInk.right - accentedInk.left, plainInk.right - plainInk.left, 6);
}

// A frame stroked just inside a pstoedit picture's bounds keeps its four
// sides whether the picture is shown at its natural size or stretched, larger
// or smaller, along either axis or both.
TEST_F(MetafilePLAY, FramesAtTheEdgeOfPstoeditPicturesKeepEverySide) {
  if (!fs::exists("/usr/bin/pstoedit")) GTEST_SKIP() << "pstoedit is missing";
  ASSERT_TRUE(PstoeditPicture("frame", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                                       "1 setlinewidth 0 0 1 setrgbcolor 1 1 98 48 rectstroke\nshowpage\n"));
  struct CASE {
    const char* name;
    RECT box;
    bool stretched;
  };
  const std::vector<CASE> cases = {
      {"natural", {20, 20, 220, 120}, false},
      {"larger", {250, 20, 550, 170}, true},
      {"smaller", {580, 20, 660, 60}, true},
      {"wider", {20, 200, 420, 267}, true},
      {"taller", {450, 200, 517, 400}, true},
      {"narrower", {20, 420, 80, 487}, true},
      {"lower", {120, 420, 253, 450}, true},
      {"odd", {300, 430, 491, 577}, true},
  };
  for (const CASE& c : cases) Image("frame.emf", c.box, c.stretched);
  ASSERT_TRUE(Play());
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT area{c.box.left - 4, c.box.top - 4, c.box.right + 4, c.box.bottom + 4};
    const RECT ink = InkBox(frame, area, IsBlueInk);
    ASSERT_GT(ink.right - ink.left, 10);
    ASSERT_GT(ink.bottom - ink.top, 10);
    // The picture's bounds are those of the frame, its right and bottom
    // sides' pixels taken in: stretched, it spans the box.
    if (c.stretched) {
      EXPECT_NEAR(ink.left, c.box.left, 1);
      EXPECT_NEAR(ink.right, c.box.right, 1);
      EXPECT_NEAR(ink.top, c.box.top, 1);
      EXPECT_NEAR(ink.bottom, c.box.bottom, 1);
    } else {
      // 98 by 48 points at 96 pixels an inch.
      EXPECT_NEAR(ink.right - ink.left, 98 * 4 / 3.0 + 1, 1.5);
      EXPECT_NEAR(ink.bottom - ink.top, 48 * 4 / 3.0 + 1, 1.5);
    }
    // Each side drawn along its whole length.
    const auto blueAlong = [&](int x0, int y0, int dx, int dy, int n) {
      int blue = 0;
      for (int k = 0; k < n; ++k) blue += IsBlueInk(Pixel(x0 + k * dx, y0 + k * dy)) ? 1 : 0;
      return blue;
    };
    const int w = ink.right - ink.left, h = ink.bottom - ink.top;
    EXPECT_GE(blueAlong(ink.left, ink.top, 1, 0, w), w - 2) << "top";
    EXPECT_GE(blueAlong(ink.left, ink.bottom - 1, 1, 0, w), w - 2) << "bottom";
    EXPECT_GE(blueAlong(ink.left, ink.top, 0, 1, h), h - 2) << "left";
    EXPECT_GE(blueAlong(ink.right - 1, ink.top, 0, 1, h), h - 2) << "right";
  }
}

// Lines of a pstoedit picture are as thick as the EPS stroked them (its pen
// widths are points, its records twentieths of one), at the natural size
// and stretched, the thin and the thick alike, across and down the page.
TEST_F(MetafilePLAY, LinesOfPstoeditPicturesKeepTheirWidths) {
  if (!fs::exists("/usr/bin/pstoedit")) GTEST_SKIP() << "pstoedit is missing";
  // Three lines across (1, 4 and 10 points) and one down (6 points) inside
  // the frame of their middles (180 by 70 points), in black.
  ASSERT_TRUE(PstoeditPicture("widths", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n0 setgray\n"
                                        "1 setlinewidth 10 85 moveto 190 85 lineto stroke\n"
                                        "4 setlinewidth 10 55 moveto 150 55 lineto stroke\n"
                                        "10 setlinewidth 10 25 moveto 150 25 lineto stroke\n"
                                        "6 setlinewidth 175 15 moveto 175 80 lineto stroke\nshowpage\n"));
  struct CASE {
    const char* name;
    RECT box;
    bool stretched;
    double scale;  // the length scale over the natural size: the root of the box's area over it
  };
  // The natural size: 180 by 70 points at 96 pixels an inch, and the last pixels.
  const double naturalW = 180 * 4 / 3.0 + 1, naturalH = 70 * 4 / 3.0 + 1;
  const std::vector<CASE> cases = {
      {"natural", {20, 20, 270, 150}, false, 1},
      {"doubled", {300, 20, 300 + 2 * 241, 20 + 2 * 94}, true, 2},
      {"wide and low", {20, 300, 20 + 362, 300 + 75}, true, std::sqrt(362 / naturalW * 75 / naturalH)},
  };
  for (const CASE& c : cases) Image("widths.emf", c.box, c.stretched);
  ASSERT_TRUE(Play());
  const auto dark = [](std::uint32_t p) { return (p >> 16 & 0xFF) < 110 && (p >> 8 & 0xFF) < 110 && (p & 0xFF) < 110; };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT ink = InkBox(frame, RECT{c.box.left - 12, c.box.top - 12, c.box.right + 12, c.box.bottom + 12}, dark);
    ASSERT_GT(ink.right - ink.left, 20);
    // The runs of dark pixels down a column through the three lines across
    // (top to bottom: 1, 4, 10 points), and along a row through the line down.
    const auto runs = [&](int x0, int y0, int dx, int dy, int n) {
      std::vector<int> found;
      int run = 0;
      for (int k = 0; k <= n; ++k) {
        if (k < n && dark(Pixel(x0 + k * dx, y0 + k * dy))) {
          ++run;
        } else if (run > 0) {
          found.push_back(run);
          run = 0;
        }
      }
      return found;
    };
    const std::vector<int> across = runs(ink.left + (ink.right - ink.left) * 2 / 5, ink.top, 0, 1, ink.bottom - ink.top);
    const std::vector<int> down = runs(ink.left + (ink.right - ink.left) * 3 / 4, (ink.top + ink.bottom) / 2, 1, 0,
                                       ink.right - ink.left);
    ASSERT_EQ(across.size(), 3u);
    ASSERT_EQ(down.size(), 1u);
    const double points[3] = {1, 4, 10};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(across[i], std::max(1.0, points[i] * 4 / 3 * c.scale), 1.2) << points[i] << " points across";
    EXPECT_NEAR(down[0], 6 * 4 / 3.0 * c.scale, 1.2) << "6 points down";
  }
}

// A pstoedit picture of one thick line has no extent across the line: its
// box's side there stretches nothing it draws. At its natural size the
// picture is as wide as the line, which shows whole as Ghostscript strokes
// it; stretched into any box, the line keeps a line's width (its points at
// the scale along the line) and shows whole in the middle of the box's
// side, as Ghostscript draws the EPS round it; along the line it spans the box.
TEST_F(MetafilePLAY, LoneThickLinesOfPstoeditPicturesStayLinesInAnyBox) {
  if (!fs::exists("/usr/bin/pstoedit")) GTEST_SKIP() << "pstoedit is missing";
  // 124 points long, 3 points wide, across (red) and down (blue).
  ASSERT_TRUE(PstoeditPicture("across", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 20\n"
                                        "1 0 0 setrgbcolor 3 setlinewidth 10 10 moveto 134 10 lineto stroke\nshowpage\n"));
  ASSERT_TRUE(PstoeditPicture("down", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 144\n"
                                      "0 0 1 setrgbcolor 3 setlinewidth 10 10 moveto 10 134 lineto stroke\nshowpage\n"));
  struct CASE {
    const char* name;
    bool across, stretched;
    RECT box;
  };
  const std::vector<CASE> cases = {
      {"across, square", true, true, {20, 20, 190, 160}},
      {"across, long and low", true, true, {220, 20, 560, 60}},
      {"across, short and high", true, true, {600, 20, 690, 300}},
      {"across, natural", true, false, {220, 100, 560, 200}},
      {"down, square", false, true, {20, 320, 190, 460}},
      {"down, narrow", false, true, {220, 320, 260, 580}},
      {"down, wide and short", false, true, {300, 480, 780, 570}},
      {"down, natural", false, false, {300, 240, 500, 460}},
  };
  for (const CASE& c : cases) Image(c.across ? "across.emf" : "down.emf", c.box, c.stretched);
  ASSERT_TRUE(Play());
  // The line's natural length and width: 124 and 3 points at 96 pixels an
  // inch, the length with its last pixel.
  const double natural = 124 * 4 / 3.0 + 1, width = 3 * 4 / 3.0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT ink = InkBox(frame, c.box, c.across ? IsRedInk : IsBlueInk);
    const LONG along[2] = {c.across ? ink.left : ink.top, c.across ? ink.right : ink.bottom};
    const LONG side[2] = {c.across ? ink.top : ink.left, c.across ? ink.bottom : ink.right};
    const LONG boxAlong[2] = {c.across ? c.box.left : c.box.top, c.across ? c.box.right : c.box.bottom};
    const LONG boxSide[2] = {c.across ? c.box.top : c.box.left, c.across ? c.box.bottom : c.box.right};
    EXPECT_NEAR(along[0], boxAlong[0], 1);
    if (!c.stretched) {
      EXPECT_NEAR(along[1] - along[0], natural, 1.5);
      EXPECT_EQ(side[0], boxSide[0]);
      EXPECT_NEAR(side[1] - side[0], width, 1);
      continue;
    }
    EXPECT_NEAR(along[1], boxAlong[1], 1);
    EXPECT_NEAR(side[1] - side[0], std::max(1.0, width * (boxAlong[1] - boxAlong[0]) / natural), 1.5);
    EXPECT_NEAR((side[0] + side[1]) / 2.0, (boxSide[0] + boxSide[1]) / 2.0, 1.5);
  }
}

// Lines stroked along the edges of a pstoedit picture's drawing (a frame on
// the EPS's bounding box, thin, middling and thick) show as Ghostscript
// draws the same EPS at the same size: the half of each side inside the
// box, every side as thick as Ghostscript's, and the drawing inside them
// where Ghostscript puts it, at the natural size and stretched.
TEST_F(MetafilePLAY, ThickLinesAlongPstoeditPicturesEdgesShowAsGhostscriptDrawsThem) {
  if (!fs::exists("/usr/bin/pstoedit") || !fs::exists("/usr/bin/gs")) GTEST_SKIP() << "pstoedit or gs is missing";
  struct CASE {
    int points;        // the frame's line width
    double sx, sy;     // the box's scale over the natural size
    RECT box;          // from Ghostscript's drawing's size
    GdiSurface drawn;  // Ghostscript's
  };
  std::vector<CASE> cases = {{1, 1, 1, {}, {}}, {4, 1, 1, {}, {}}, {12, 1, 1, {}, {}},
                             {4, 1.5, 0.8, {}, {}}, {12, 0.7, 1.4, {}, {}}};
  LONG x = 20, y = 20, rowBottom = 0;
  for (CASE& c : cases) {
    const std::string name = "frame" + std::to_string(c.points) + "-" + std::to_string(&c - cases.data());
    ASSERT_TRUE(PstoeditPicture(name, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 160 100\n0 0 1 setrgbcolor " +
                                          std::to_string(c.points) + " setlinewidth 0 0 160 100 rectstroke "
                                          "1 0 0 setrgbcolor 30 20 50 30 rectfill\nshowpage\n"));
    const std::string resolution = std::to_string(96 * c.sx) + "x" + std::to_string(96 * c.sy);
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                                            "-sDEVICE=png16m", "-r" + resolution,
                                            "-sOutputFile=" + (folder / (name + ".png")).string(),
                                            (folder / (name + ".eps")).string()}),
              0);
    ASSERT_TRUE(ReadPngFile((folder / (name + ".png")).string(), c.drawn));
    if (x + c.drawn.width > 780) x = 20, y = rowBottom + 20;
    c.box = RECT{x, y, x + c.drawn.width, y + c.drawn.height};
    x = c.box.right + 20, rowBottom = std::max(rowBottom, c.box.bottom);
    // At the natural size the picture is drawn from the box's corner, in a
    // box with room for its last pixels.
    const bool stretched = c.sx != 1 || c.sy != 1;
    Image(name + ".emf", stretched ? c.box : RECT{c.box.left, c.box.top, c.box.right + 4, c.box.bottom + 4}, stretched);
  }
  ASSERT_TRUE(Play());
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, scale " + std::to_string(c.sx) + " by " + std::to_string(c.sy));
    const RECT all{0, 0, c.drawn.width, c.drawn.height};
    // The drawing inside the frame where Ghostscript puts it.
    const RECT red = InkBox(frame, c.box, IsRedInk), want = InkBox(c.drawn, all, IsRedInk);
    EXPECT_NEAR(red.left - c.box.left, want.left, 1.5);
    EXPECT_NEAR(red.top - c.box.top, want.top, 1.5);
    EXPECT_NEAR(red.right - c.box.left, want.right, 1.5);
    EXPECT_NEAR(red.bottom - c.box.top, want.bottom, 1.5);
    // Each side: the first blue run inwards from 2 pixels outside the box's
    // edge, through the side's middle (where it starts, how long it is),
    // ours and Ghostscript's. A line as thick across as down takes the mean
    // of a stretched box's scales.
    struct RUN {
      int from = -1, length = 0;
    };
    const auto run = [](const GdiSurface& s, int x0, int y0, int dx, int dy) {
      RUN r;
      for (int k = -2; k < 60; ++k) {
        const int px = x0 + k * dx, py = y0 + k * dy;
        const bool blue = px >= 0 && py >= 0 && px < s.width && py < s.height && IsBlueInk(s.Row(py)[px] & 0xFFFFFF);
        if (blue && r.length++ == 0) r.from = k;
        if (!blue && r.length > 0) break;
      }
      return r;
    };
    const int w = c.drawn.width, h = c.drawn.height;
    const struct {
      const char* side;
      int x0, y0, dx, dy;
      double scale;  // Ghostscript's scale across the side
    } sides[] = {{"left", 0, h / 2, 1, 0, c.sx}, {"right", w - 1, h / 2, -1, 0, c.sx},
                 {"top", w / 3, 0, 0, 1, c.sy}, {"bottom", w / 3, h - 1, 0, -1, c.sy}};
    for (const auto& e : sides) {
      SCOPED_TRACE(e.side);
      const RUN ours = run(frame, c.box.left + e.x0, c.box.top + e.y0, e.dx, e.dy);
      const RUN theirs = run(c.drawn, e.x0, e.y0, e.dx, e.dy);
      ASSERT_GE(ours.length, 1);
      EXPECT_NEAR(ours.from, theirs.from, 1);
      EXPECT_NEAR(ours.length, theirs.length * std::sqrt(c.sx * c.sy) / e.scale, 2);
    }
  }
}

// 8-bit text in a font of a one-byte charset other than Western is read in
// that charset's own code page, in enhanced and Windows metafiles alike:
// letters of the upper half that page alone gives (Cyrillic, Greek, Hebrew,
// Thai, Baltic, Mac Roman ...) show as the same letters given as 16-bit
// characters. The Symbol face's bytes (whatever the case of its name) are
// its own encoding's Greek letters and signs; an OEM font's text is in the
// process's OEM page, the double-byte page itself; Japanese, Korean and
// traditional Chinese fonts read their own double-byte pages. The stock
// fonts of the ANSI charset read Western text.
TEST_F(MetafilePLAY, EightBitTextIsReadInEveryCharsetsOwnCodePage) {
  struct CASE {
    const char* name;
    int charset;
    std::vector<unsigned> bytes, units;  // the text, and the characters it stands for
    const char* face = "DejaVu Sans";
    int stock = -1;  // a stock font selected in place of one made (enhanced only)
  };
  const char* cjk = "SimSun";
  const std::vector<CASE> cases = {
      {"east europe", 238, {0xA3, 0xA5, 0xBC}, {0x141, 0x104, 0x13D}},
      {"russian", 204, {0xC4, 0xC6, 0xDF}, {0x414, 0x416, 0x42F}},
      {"greek", 161, {0xC4, 0xD3, 0xD9}, {0x394, 0x3A3, 0x3A9}},
      {"turkish", 162, {0xD0, 0xDD, 0xDE}, {0x11E, 0x130, 0x15E}},
      {"hebrew", 177, {0xE0, 0xE1, 0xF9}, {0x5D0, 0x5D1, 0x5E9}},
      {"arabic", 178, {0xC7, 0xC8, 0xD3}, {0x627, 0x628, 0x633}},
      {"baltic", 186, {0xC0, 0xC8, 0xDE}, {0x104, 0x10C, 0x17D}},
      {"vietnamese", 163, {0xDD, 0xD5, 0xFD}, {0x1AF, 0x1A0, 0x1B0}},
      {"thai", 222, {0xA1, 0xB2, 0xCA}, {0xE01, 0xE12, 0xE2A}},
      {"mac", 77, {0x8E, 0x87, 0x9F}, {0xE9, 0xE1, 0xFC}},
      {"unlisted charset", 90, {0xE9, 0xE1, 0xFC}, {0xE9, 0xE1, 0xFC}},
      {"symbol signs", SYMBOL_CHARSET, {0xC0, 0xC1, 0xC9}, {0x2135, 0x2111, 0x2283}, "Symbol"},
      {"symbol letters", SYMBOL_CHARSET, {0x61, 0x62, 0x6D, 0xB1}, {0x3B1, 0x3B2, 0x3BC, 0xB1}, "symbol"},
      {"oem", OEM_CHARSET, {0xD6, 0xD0, 0xCE, 0xC4}, {0x4E2D, 0x6587}, cjk},
      {"shift-jis", 128, {0x93, 0xFA, 0x96, 0x7B}, {0x65E5, 0x672C}, cjk},
      {"hangeul", 129, {0xC7, 0xD1, 0xB1, 0xDB}, {0xD55C, 0xAE00}, cjk},
      {"big5", 136, {0xA4, 0xA4, 0xA4, 0xE5}, {0x4E2D, 0x6587}, cjk},
      {"stock variable", 0, {0xC9, 0xC0, 0xDC, 0xD6, 0xC5, 0xD1}, {0xC9, 0xC0, 0xDC, 0xD6, 0xC5, 0xD1}, "",
       ANSI_VAR_FONT},
      {"stock fixed", 0, {0xC9, 0xC0, 0xDC, 0xD6, 0xC5, 0xD1}, {0xC9, 0xC0, 0xDC, 0xD6, 0xC5, 0xD1}, "",
       ANSI_FIXED_FONT},
      {"stock interface", 0, {0xC9, 0xC0, 0xDC, 0xD6, 0xC5, 0xD1}, {0xC9, 0xC0, 0xDC, 0xD6, 0xC5, 0xD1}, "",
       DEFAULT_GUI_FONT},
  };
  // A row a case: its 16-bit twin, then EXTTEXTOUTA, then WMF EXTTEXTOUT,
  // each picture squeezed to half its height.
  const auto box = [](std::size_t row, int column) {
    const LONG x = 10 + column * 260, y = 5 + static_cast<LONG>(row) * 29;
    return RECT{x, y, x + 240, y + 27};
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CASE& c = cases[i];
    const bool twoBytes = c.bytes.size() == 2 * c.units.size();
    const int step = c.stock >= 0 ? 36 : 60;  // the stock fonts' six letters in the box
    const std::vector<int> dx(c.bytes.size(), twoBytes ? step / 2 : step);
    const std::vector<int> unitDx(c.units.size(), step);
    for (int column = 0; column < 2; ++column) {
      EmfWriter e = std::move(EmfWriter(0, 0, 240, 50).Device(1000, 1000, 260, 260));
      if (c.stock >= 0) {
        e.Select(0x80000000u | static_cast<unsigned>(c.stock));
      } else {
        EmfFont(e, 1, 36, c.face, c.charset);
        e.Select(1);
      }
      e.Record(18, {TRANSPARENT});
      EmfUnits(e, 10, 5, column == 0 ? c.units : c.bytes, column == 0 ? unitDx : dx, column == 1);
      Picture("c" + std::to_string(i) + "-" + std::to_string(column) + ".emf", e.Bytes(), box(i, column));
    }
    if (c.stock >= 0) continue;
    WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(240, 50));
    WmfFont(m, 36, c.face, c.charset);
    m.Select(0).Record(0x0102, {TRANSPARENT});
    WmfText(m, 10, 5, std::string(c.bytes.begin(), c.bytes.end()), dx);
    Picture("c" + std::to_string(i) + ".wmf", m.Bytes(), box(i, 2));
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto like = InkOff(box(i, 0));
    ASSERT_GT(like.size(), 60u) << "the 16-bit twin shows";
    for (int column = 1; column < (cases[i].stock >= 0 ? 2 : 3); ++column) {
      const auto ink = InkOff(box(i, column));
      EXPECT_LE(Apart(ink, like), like.size() / 50) << (column == 1 ? "enhanced" : "windows") << " metafile";
    }
  }
}

// 16-bit text in the Symbol face reads its codes as that face's character
// map does: a code of its encoding's bytes, as it is or at 0xF000 up, shows
// the face's Greek letter or sign, as the 8-bit byte does; Greek given as
// itself stays Greek. In another face the same codes stay Latin letters.
TEST_F(MetafilePLAY, SixteenBitTextInTheSymbolFaceReadsItsEncoding) {
  const std::vector<unsigned> greek = {0x3B1, 0x3B2, 0x3BC, 0xB1};
  struct CASE {
    const char* face;
    int charset;
    std::vector<unsigned> units;
    bool narrow;
    bool likeGreek;
  };
  const std::vector<CASE> cases = {
      {"Symbol", SYMBOL_CHARSET, greek, false, true},
      {"Symbol", SYMBOL_CHARSET, {0x61, 0x62, 0x6D, 0xB1}, false, true},
      {"symbol", SYMBOL_CHARSET, {0xF061, 0xF062, 0xF06D, 0xF0B1}, false, true},
      {"Symbol", SYMBOL_CHARSET, {0x61, 0x62, 0x6D, 0xB1}, true, true},
      {"DejaVu Sans", ANSI_CHARSET, {0x61, 0x62, 0x6D, 0xB1}, false, false},
  };
  const auto box = [](std::size_t row) {
    const LONG y = 7 + static_cast<LONG>(row) * 31;
    return RECT{13, y, 13 + 240, y + 27};
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EmfWriter e = std::move(EmfWriter(0, 0, 240, 50).Device(1000, 1000, 260, 260));
    EmfFont(e, 1, 36, cases[i].face, cases[i].charset);
    e.Select(1);
    e.Record(18, {TRANSPARENT});
    EmfUnits(e, 10, 5, cases[i].units, std::vector<int>(4, 60), cases[i].narrow);
    Picture("y" + std::to_string(i) + ".emf", e.Bytes(), box(i));
  }
  ASSERT_TRUE(Play());
  const auto like = InkOff(box(0));
  ASSERT_GT(like.size(), 60u) << "the Greek letters show";
  for (std::size_t i = 1; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto ink = InkOff(box(i));
    ASSERT_GT(ink.size(), 60u);
    const std::size_t differ = Apart(ink, like);
    if (cases[i].likeGreek)
      EXPECT_LE(differ, like.size() / 50) << cases[i].face;
    else
      EXPECT_GT(differ, like.size() / 4) << "Latin letters in " << cases[i].face;
  }
}

// Ideographs a fixed-pitch Western font without a width borrows from a
// face that has them are as wide as in that face's own font of the same
// character height: the same ink as the text in a Chinese font, in
// enhanced and Windows metafiles, on the same baseline. A proportional
// font alike.
TEST_F(MetafilePLAY, IdeographsOfAFontWithoutAWidthAreAsWideAsTheirFaces) {
  const std::vector<unsigned> units = {0x4E2D, 0x6587};
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // the same two in the process's page
  const char* faces[] = {"SimSun", "Courier New", "Arial"};
  constexpr int kW = 200, kH = 50;
  const auto box = [&](int column, int row) {
    const LONG x = 10 + column * 260, y = 5 + row * 60;
    return RECT{x, y, x + kW, y + kH};
  };
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 2; ++row) {
      const int height = -36;
      const std::string name = "i" + std::to_string(column) + "-" + std::to_string(row);
      if (row == 1) {
        WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(kW, kH));
        WmfFont(m, height, faces[column], DEFAULT_CHARSET);
        m.Select(0).Record(0x0102, {TRANSPARENT}).Record(0x012E, {TA_BASELINE});
        WmfText(m, 10, 40, gbk, {});
        Picture(name + ".wmf", m.Bytes(), box(column, row));
      } else {
        EmfWriter e = std::move(EmfWriter(0, 0, kW, kH).Device(1000, 1000, 260, 260));
        EmfFont(e, 1, height, faces[column], DEFAULT_CHARSET);
        e.Select(1).Record(18, {TRANSPARENT}).Record(22, {TA_BASELINE});
        EmfUnits(e, 10, 40, units, {});
        Picture(name + ".emf", e.Bytes(), box(column, row));
      }
    }
  ASSERT_TRUE(Play());
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row == 1 ? "windows metafile" : "enhanced metafile");
    const auto like = InkOff(box(0, row));
    ASSERT_GT(like.size(), 100u) << "the ideographs show";
    for (int column = 1; column < 3; ++column) {
      SCOPED_TRACE(faces[column]);
      EXPECT_LE(Apart(InkOff(box(column, row)), like), like.size() / 50);
    }
  }
}

// Face names as PostScript producers write them (a family, '-', a style)
// draw the family's look-alike in the weight and slant the style names:
// the same ink as the Windows face of that family made in that style, in
// enhanced and Windows metafiles.
TEST_F(MetafilePLAY, PostScriptFaceNamesDrawTheirFamilyInTheirStyle) {
  struct CASE {
    const char* name;
    const char* face;  // the Windows face of the family
    int weight;
    bool italic;
  };
  const CASE cases[] = {
      {"Times-Roman", "Times New Roman", FW_NORMAL, false},
      {"Times-BoldItalic", "Times New Roman", FW_BOLD, true},
      {"Helvetica-Bold", "Arial", FW_BOLD, false},
      {"Helvetica-Oblique", "Arial", FW_NORMAL, true},
      {"Courier", "Courier New", FW_NORMAL, false},
      {"Courier-Bold", "Courier New", FW_BOLD, false},
  };
  constexpr int kW = 240, kH = 40;
  const auto box = [&](std::size_t row, int column) {
    const LONG x = 10 + column * 260, y = 5 + static_cast<LONG>(row) * 48;
    return RECT{x, y, x + kW, y + kH};
  };
  const std::string text = "Hamburg";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CASE& c = cases[i];
    for (int column = 0; column < 2; ++column) {
      // Column 0: the Windows face in the style; column 1: the PostScript name.
      const char* face = column == 0 ? c.face : c.name;
      const int weight = column == 0 ? c.weight : FW_NORMAL;
      const bool italic = column == 0 && c.italic;
      EmfWriter e = std::move(EmfWriter(0, 0, kW, kH).Device(1000, 1000, 260, 260));
      EmfFont(e, 1, -28, face, ANSI_CHARSET, 0, weight, italic);
      e.Select(1).Record(18, {TRANSPARENT});
      EmfText(e, 8, 4, text, {});
      Picture("p" + std::to_string(i) + "-" + std::to_string(column) + ".emf", e.Bytes(), box(i, column));
    }
    WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(kW, kH));
    WmfFont(m, -28, c.name, ANSI_CHARSET);
    m.Select(0).Record(0x0102, {TRANSPARENT});
    WmfText(m, 8, 4, text, {});
    Picture("p" + std::to_string(i) + ".wmf", m.Bytes(), box(i, 2));
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto like = InkOff(box(i, 0));
    ASSERT_GT(like.size(), 100u);
    EXPECT_LE(Apart(InkOff(box(i, 1)), like), like.size() / 50) << "enhanced metafile";
    EXPECT_LE(Apart(InkOff(box(i, 2)), like), like.size() / 50) << "windows metafile";
  }
}

// The glyphs of a font's face for characters, from the face's file, in
// font units: ink left edge and width, advance; and units per em.
struct FaceGLYPHS {
  std::vector<double> left, width, advance;
  double em = 0;
};
FaceGLYPHS GlyphsOf(const LOGFONTA& font, const std::vector<unsigned>& chars) {
  int index = 0;
  const std::string file = GdiRealizedFile(font, &index);
  FaceGLYPHS g;
  FT_Library lib = nullptr;
  if (file.empty() || FT_Init_FreeType(&lib) != 0) return g;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    g.em = face->units_per_EM;
    for (const unsigned ch : chars) {
      const FT_UInt glyph = FT_Get_Char_Index(face, ch);
      if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) {
        g.em = 0;
        break;
      }
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g.left.push_back(static_cast<double>(m.horiBearingX));
      g.width.push_back(static_cast<double>(m.width));
      g.advance.push_back(static_cast<double>(m.horiAdvance));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return g;
}

// A face whose byte codes are the Symbol encoding's shows its symbols
// whatever charset the font asks for: the face named Symbol (drawn by a
// stand-in) and an installed face of that encoding, under the symbol and
// the default charsets, from 8-bit text (enhanced and Windows metafiles),
// 16-bit text of the bytes as they are and at 0xF000 up, each the same
// Greek letters and sign as the same characters given as themselves, at
// the face's own advances: the first ink where the face's alpha has it,
// the last where its plus-minus sign ends.
TEST_F(MetafilePLAY, SymbolEncodedFacesShowTheirSymbolsUnderEveryCharset) {
  const std::vector<unsigned> greek = {0x3B1, 0x3B2, 0x3BC, 0xB1};
  const std::vector<unsigned> bytes = {0x61, 0x62, 0x6D, 0xB1};
  std::vector<unsigned> privateUse;
  for (unsigned b : bytes) privateUse.push_back(0xF000 + b);
  const char* faces[] = {"Symbol", "Standard Symbols PS"};
  ASSERT_FALSE(GdiInstalledFamilyFor(faces[1]).empty()) << "a face of the Symbol encoding is installed";
  struct ROW {
    const char* name;
    int charset;
    std::vector<unsigned> units;
    int kind;  // 0 EXTTEXTOUTW, 1 EXTTEXTOUTA, 2 Windows metafile
  };
  const std::vector<ROW> rows = {
      {"the characters themselves", SYMBOL_CHARSET, greek, 0},
      {"symbol charset, bytes", SYMBOL_CHARSET, bytes, 1},
      {"symbol charset, 16-bit bytes", SYMBOL_CHARSET, bytes, 0},
      {"symbol charset, 16-bit from 0xF000", SYMBOL_CHARSET, privateUse, 0},
      {"symbol charset, windows metafile", SYMBOL_CHARSET, bytes, 2},
      {"default charset, bytes", DEFAULT_CHARSET, bytes, 1},
      {"default charset, 16-bit bytes", DEFAULT_CHARSET, bytes, 0},
      {"default charset, 16-bit from 0xF000", DEFAULT_CHARSET, privateUse, 0},
      {"default charset, windows metafile", DEFAULT_CHARSET, bytes, 2},
  };
  constexpr int kW = 240, kH = 50, kEm = 36, kX = 10, kY = 5;
  const auto box = [&](int column, std::size_t row) {
    const LONG x = 10 + column * 390, y = 5 + static_cast<LONG>(row) * 60;
    return RECT{x, y, x + kW, y + kH};
  };
  for (int column = 0; column < 2; ++column) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ROW& r = rows[i];
      const std::string name = "s" + std::to_string(column) + "-" + std::to_string(i);
      if (r.kind == 2) {
        WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(kW, kH));
        WmfFont(m, -kEm, faces[column], r.charset);
        m.Select(0).Record(0x0102, {TRANSPARENT});
        WmfText(m, kX, kY, std::string(r.units.begin(), r.units.end()), {});
        Picture(name + ".wmf", m.Bytes(), box(column, i));
      } else {
        EmfWriter e = std::move(EmfWriter(0, 0, kW, kH).Device(1000, 1000, 260, 260));
        EmfFont(e, 1, -kEm, faces[column], r.charset);
        e.Select(1).Record(18, {TRANSPARENT});
        EmfUnits(e, kX, kY, r.units, {}, r.kind == 1);
        Picture(name + ".emf", e.Bytes(), box(column, i));
      }
    }
  }
  ASSERT_TRUE(Play());
  for (int column = 0; column < 2; ++column) {
    SCOPED_TRACE(faces[column]);
    LOGFONTA lf{};
    lf.lfHeight = -kEm;
    lf.lfCharSet = SYMBOL_CHARSET;
    std::strncpy(lf.lfFaceName, faces[column], LF_FACESIZE - 1);
    const FaceGLYPHS g = GlyphsOf(lf, greek);
    ASSERT_GT(g.em, 0) << "the face drawn has the Greek letters";
    const double k = kEm / g.em;
    const RECT first = box(column, 0);
    const auto like = InkOff(first);
    ASSERT_GT(like.size(), 60u) << "the Greek letters show";
    const RECT ink = InkBox(frame, first, [](std::uint32_t p) { return p != kPage; });
    EXPECT_NEAR(ink.left, first.left + kX + g.left[0] * k, 1.5) << "the alpha";
    const double end = g.advance[0] + g.advance[1] + g.advance[2] + g.left[3] + g.width[3];
    EXPECT_NEAR(ink.right, first.left + kX + end * k, 2) << "the plus-minus sign after the face's advances";
    for (std::size_t i = 1; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].name);
      EXPECT_LE(Apart(InkOff(box(column, i)), like), like.size() / 50);
    }
  }
}

// A character the face standing in for a picture's font lacks is drawn from
// an installed face that has it, whatever its script, in 8-bit text of the
// font's charset (enhanced and Windows metafiles) and in 16-bit text alike:
// two letters of a script show as two different glyphs, the same in all
// three, where the face alone would show its box twice (or nothing). Letters
// the face has are its own, as drawn under its installed name. A private-use
// character, which means something else in every face, keeps the face's
// box. A symbol font that is not installed has no glyphs here: each of its
// characters shows the same placeholder, from bytes and from 16-bit codes.
TEST_F(MetafilePLAY, CharactersTheFaceLacksComeFromAFaceThatHasThem) {
  struct SCRIPT {
    const char* name;
    int charset;  // -1: 16-bit text only
    unsigned bytes[2];
    unsigned units[2];
  };
  const std::vector<SCRIPT> scripts = {
      {"arabic", ARABIC_CHARSET, {0xD3, 0xDA}, {0x633, 0x639}},
      {"thai", THAI_CHARSET, {0xA1, 0xCA}, {0xE01, 0xE2A}},
      {"hebrew", HEBREW_CHARSET, {0xF9, 0xE0}, {0x5E9, 0x5D0}},
      {"devanagari", -1, {0, 0}, {0x915, 0x917}},
      {"latin", ANSI_CHARSET, {'A', 'g'}, {'A', 'g'}},
  };
  struct FACE {
    const char* name;
    const char* installed;  // the family drawn for it
  };
  const std::vector<FACE> faces = {{"Arial", "Liberation Sans"},
                                   {"Times New Roman", "Liberation Serif"},
                                   {"Tahoma", "DejaVu Sans"},
                                   {"Courier New", "Liberation Mono"}};
  // Rows of six pictures: EXTTEXTOUTA of each letter, EXTTEXTOUTW of each,
  // WMF EXTTEXTOUT of each; two groups of rows side by side.
  const auto box = [](int row, int column) {
    const LONG x = 4 + (row / 12 * 6 + column) * 66, y = 2 + (row % 12) * 50;
    return RECT{x, y, x + 62, y + 48};
  };
  const auto emf = [&](const std::string& file, const char* face, int charset, unsigned code, bool narrow, RECT at) {
    EmfWriter e = std::move(EmfWriter(0, 0, 62, 48).Device(1000, 1000, 260, 260));
    EmfFont(e, 1, 36, face, charset);
    e.Select(1).Record(18, {TRANSPARENT});
    EmfUnits(e, 10, 6, {code}, {40}, narrow);
    Picture(file, e.Bytes(), at);
  };
  const auto wmf = [&](const std::string& file, const char* face, int charset, unsigned byte, RECT at) {
    WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(62, 48));
    WmfFont(m, 36, face, charset);
    m.Select(0).Record(0x0102, {TRANSPARENT});
    WmfText(m, 10, 6, std::string(1, static_cast<char>(byte)), {40});
    Picture(file, m.Bytes(), at);
  };
  int row = 0;
  struct ROW {
    std::string name;
    int row;
    bool narrow;  // with 8-bit pictures
  };
  std::vector<ROW> rows;
  for (const SCRIPT& sc : scripts)
    for (const FACE& f : faces) {
      const std::string tag = std::string(sc.name) + " in " + f.name;
      for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(row) + "-" + std::to_string(k);
        if (sc.charset >= 0) emf("a" + n + ".emf", f.name, sc.charset, sc.bytes[k], true, box(row, k));
        emf("w" + n + ".emf", f.name, sc.charset >= 0 ? sc.charset : ANSI_CHARSET, sc.units[k], false, box(row, 2 + k));
        if (sc.charset >= 0) wmf("m" + n + ".wmf", f.name, sc.charset, sc.bytes[k], box(row, 4 + k));
      }
      rows.push_back({tag, row++, sc.charset >= 0});
    }
  // A row of "g" in each face under its installed name, then two
  // private-use characters (16-bit) in Arial.
  const int own = row++;
  for (std::size_t i = 0; i < faces.size(); ++i)
    emf("own" + std::to_string(i) + ".emf", faces[i].installed, ANSI_CHARSET, 'g', false, box(own, static_cast<int>(i)));
  for (int k = 0; k < 2; ++k)
    emf("pua" + std::to_string(k) + ".emf", "Arial", ANSI_CHARSET, 0xE000 + k, false, box(own, 4 + k));
  // Symbol fonts that are not installed: bytes "a" and "b", 16-bit U+F061 and
  // U+F062 (a symbol font's codes as 16-bit text), WMF bytes.
  std::vector<int> symbolRows;
  for (const char* face : {"Wingdings", "Marlett"}) {
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(row) + "-" + std::to_string(k);
      emf("a" + n + ".emf", face, SYMBOL_CHARSET, 'a' + k, true, box(row, k));
      emf("w" + n + ".emf", face, SYMBOL_CHARSET, 0xF061 + k, false, box(row, 2 + k));
      wmf("m" + n + ".wmf", face, SYMBOL_CHARSET, 'a' + k, box(row, 4 + k));
    }
    symbolRows.push_back(row++);
  }
  ASSERT_LE(row, 24);
  ASSERT_TRUE(Play());

  for (const ROW& r : rows) {
    SCOPED_TRACE(r.name);
    const INK first = InkOff(box(r.row, 2)), second = InkOff(box(r.row, 3));
    EXPECT_GT(first.size(), 25u) << "the first letter shows";
    EXPECT_GT(second.size(), 25u) << "the second letter shows";
    if (first.size() <= 25 || second.size() <= 25) continue;
    EXPECT_GT(Apart(first, second), (first.size() + second.size()) / 8) << "two letters, not one box twice";
    if (!r.narrow) continue;
    for (int k = 0; k < 2; ++k) {
      const INK wide = k == 0 ? first : second;
      EXPECT_LE(Apart(InkOff(box(r.row, k)), wide), wide.size() / 50) << "EXTTEXTOUTA of letter " << k;
      EXPECT_LE(Apart(InkOff(box(r.row, 4 + k)), wide), wide.size() / 50) << "WMF EXTTEXTOUT of letter " << k;
    }
  }
  // "g" in each face (the latin rows, second letter) as under its installed name.
  for (std::size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(faces[i].name);
    const int latin = rows[(scripts.size() - 1) * faces.size() + i].row;
    const INK asNamed = InkOff(box(latin, 3)), installed = InkOff(box(own, static_cast<int>(i)));
    ASSERT_GT(installed.size(), 25u);
    EXPECT_EQ(Apart(asNamed, installed), 0u);
  }
  const INK box0 = InkOff(box(own, 4)), box1 = InkOff(box(own, 5));
  EXPECT_GT(box0.size(), 25u) << "the face's box shows";
  EXPECT_EQ(Apart(box0, box1), 0u) << "the same box for both";
  for (const int r : symbolRows) {
    SCOPED_TRACE(r == symbolRows[0] ? "Wingdings" : "Marlett");
    const INK placeholder = InkOff(box(r, 0));
    EXPECT_GT(placeholder.size(), 25u);
    for (int column = 1; column < 6; ++column)
      EXPECT_LE(Apart(InkOff(box(r, column)), placeholder), placeholder.size() / 50) << "picture " << column;
  }
}

// Enhanced metafiles are placed by their header's frame over the reference
// device: one whose units are coarser than the device's pixels (window 750,
// viewport 1000) fills its box, and ones pstoedit made of lines alone (its
// header in the records' own units), with its own window and viewport or
// without, from a small picture or a larger one, show their lines across
// their boxes. A placeable Windows metafile without a window of its own is
// drawn in its header's units over its bounding box: its square stays
// square; with a window of its own, the window spans the bounding box.
TEST_F(MetafilePLAY, PicturesArePlacedByTheirHeaders) {
  // Device pixels (0, 0)-(400, 200): logical (0, 0)-(300, 150), the left
  // half red, the right blue.
  EmfWriter coarse = std::move(EmfWriter(0, 0, 400, 200).Device(1000, 1000, 260, 260));
  coarse.Record(17, {MM_ANISOTROPIC}).Record(9, {750, 750}).Record(11, {1000, 1000});
  coarse.Select(0x80000000u | NULL_PEN).SolidBrush(1, Ref(kRed)).Select(1).Rect(0, 0, 151, 151);
  coarse.SolidBrush(2, Ref(kBlue)).Select(2).Rect(150, 0, 301, 151);
  Picture("coarse.emf", coarse.Bytes(), RECT{20, 20, 220, 120});

  // A square of an inch, the upper left quarter red, the lower right blue,
  // in twentieths of a point; no window record.
  WmfWriter square;
  square.Pen(PS_NULL, 0, 0).Select(0).SolidBrush(Ref(kRed)).Select(1).Rect(0, 0, 721, 721);
  square.SolidBrush(Ref(kBlue)).Select(2).Rect(720, 720, 1441, 1441);
  const MetaBytes squareBytes = square.Placeable(0, 0, 1440, 1440, 1440);
  Picture("square.wmf", squareBytes, RECT{260, 20, 420, 100});  // stretched 160 by 80
  // The same at its natural size, 96 by 96 pixels on this screen.
  Picture("natural.wmf", squareBytes, RECT{460, 20, 660, 220}, false);
  // The same square in a window of its own, half the header's units: the
  // window spans the bounding box.
  WmfWriter windowed = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(720, 720));
  windowed.Pen(PS_NULL, 0, 0).Select(0).SolidBrush(Ref(kRed)).Select(1).Rect(0, 0, 361, 361);
  windowed.SolidBrush(Ref(kBlue)).Select(2).Rect(360, 360, 721, 721);
  Picture("windowed.wmf", windowed.Placeable(0, 0, 1440, 1440, 1440), RECT{260, 140, 420, 220});
  const bool pstoedit = fs::exists("/usr/bin/pstoedit");
  if (pstoedit) {
    ASSERT_TRUE(CrossedLinesFromPstoedit());
    Image("lines.emf", RECT{20, 300, 340, 420}, true);
    // The same as written for another reader (no window or viewport of its
    // own), and one line alone from a small picture.
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf:-OO", (folder / "lines.eps").string(),
                                            (folder / "pics" / "plain.emf").string()}),
              0);
    Image("plain.emf", RECT{380, 300, 700, 420}, true);
    std::ofstream(folder / "small.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 24 12\n"
                                           "1 setlinewidth 0 0 1 setrgbcolor 2 2 moveto 22 10 lineto stroke\nshowpage\n";
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf", (folder / "small.eps").string(),
                                            (folder / "pics" / "small.emf").string()}),
              0);
    Image("small.emf", RECT{20, 460, 340, 580}, true);
  }
  ASSERT_TRUE(Play());
  // The coarse picture fills its box, red then blue.
  for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, std::uint32_t>>{
           {23, 23, kRed}, {23, 116, kRed}, {115, 70, kRed}, {125, 70, kBlue}, {216, 23, kBlue}, {216, 116, kBlue},
           {224, 70, kPage}, {120, 124, kPage}})
    EXPECT_EQ(Pixel(x, y), colour) << x << "," << y;
  // Stretched, the square's quarters are 80 by 40 pixels; at natural size
  // 48 by 48.
  const auto extent = [&](const RECT& area, std::uint32_t colour) { return Ink(area, colour); };
  for (const auto& [area, w, h] : std::vector<std::tuple<RECT, int, int>>{{RECT{250, 10, 430, 110}, 80, 40},
                                                                         {RECT{250, 130, 430, 230}, 80, 40},
                                                                         {RECT{450, 10, 670, 230}, 48, 48}}) {
    const RECT red = extent(area, kRed), blue = extent(area, kBlue);
    EXPECT_NEAR(red.right - red.left, w, 1) << area.left;
    EXPECT_NEAR(red.bottom - red.top, h, 1) << area.left;
    EXPECT_NEAR(blue.right - blue.left, w, 1) << area.left;
    EXPECT_NEAR(blue.bottom - blue.top, h, 1) << area.left;
    EXPECT_NEAR(blue.left, red.right, 1) << "blue starts where red ends";
  }
  if (!pstoedit) GTEST_SKIP() << "pstoedit is not installed";
  // The lines cross at the middle of the box and reach its corners.
  const auto blueNear = [&](int x, int y) {
    int n = 0;
    for (int v = y - 4; v <= y + 4; ++v)
      for (int u = x - 4; u <= x + 4; ++u) n += Pixel(u, v) == kBlue ? 1 : 0;
    return n;
  };
  for (const int left : {20, 380}) {
    SCOPED_TRACE(left);
    EXPECT_GT(blueNear(left + 160, 360), 0) << "the crossing";
    EXPECT_GT(blueNear(left + 4, 304), 0) << "upper left";
    EXPECT_GT(blueNear(left + 316, 304), 0) << "upper right";
    EXPECT_GT(blueNear(left + 4, 416), 0) << "lower left";
    EXPECT_GT(blueNear(left + 316, 416), 0) << "lower right";
    EXPECT_EQ(blueNear(left + 160, 310), 0) << "nothing between the lines' ends";
  }
  // The small picture's line runs from its box's lower left corner to its
  // upper right one.
  EXPECT_GT(blueNear(24, 576), 0) << "lower left";
  EXPECT_GT(blueNear(180, 520), 0) << "the middle";
  EXPECT_GT(blueNear(336, 464), 0) << "upper right";
  EXPECT_EQ(blueNear(180, 470), 0) << "nothing above the line";
}

// Enhanced metafiles with honest headers are placed by their frame over the
// reference device whatever units their records are in: in every mapping
// mode, a blue bitmap covers the whole frame (0, 0)-(400, 200) in device
// pixels and a red rectangle its upper left quarter, each given in the
// mode's own units, and the picture is stretched over a box of 200 x 100.
// The records' points alone (the bitmap not among them) may span exactly the
// header's bounds in their own units; they are not taken for the frame.
TEST_F(MetafilePLAY, EnhancedMetafilesInEveryModeArePlacedByTheirFrame) {
  struct MODE {
    const char* name;
    int mode;
    int window[2], viewport[2];  // the extents set; 0: none
    double units[2];             // logical units a device pixel, across and down (negative: up)
  };
  // The reference device: 1000 pixels of 0.26 mm.
  constexpr double kMm = 0.26;
  const MODE modes[] = {
      {"text", MM_TEXT, {0, 0}, {0, 0}, {1, 1}},
      {"tenths of a millimetre", MM_LOMETRIC, {0, 0}, {0, 0}, {kMm * 10, -kMm * 10}},
      {"hundredths of a millimetre", MM_HIMETRIC, {0, 0}, {0, 0}, {kMm * 100, -kMm * 100}},
      {"hundredths of an inch", MM_LOENGLISH, {0, 0}, {0, 0}, {kMm / 0.254, -kMm / 0.254}},
      {"thousandths of an inch", MM_HIENGLISH, {0, 0}, {0, 0}, {kMm / 0.0254, -kMm / 0.0254}},
      {"twips", MM_TWIPS, {0, 0}, {0, 0}, {kMm * 1440 / 25.4, -kMm * 1440 / 25.4}},
      {"isotropic, finer", MM_ISOTROPIC, {2000, 2000}, {1000, 1000}, {2, 2}},
      {"anisotropic, finer", MM_ANISOTROPIC, {2000, 3000}, {1000, 1000}, {2, 3}},
      {"anisotropic, coarser", MM_ANISOTROPIC, {750, 500}, {1000, 1000}, {0.75, 0.5}},
      {"anisotropic, y up", MM_ANISOTROPIC, {2000, -2000}, {1000, 1000}, {2, -2}},
  };
  const auto boxAt = [](std::size_t i) {
    const LONG left = 20 + 260 * static_cast<LONG>(i % 3), top = 20 + 140 * static_cast<LONG>(i / 3);
    return RECT{left, top, left + 200, top + 100};
  };
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    const MODE& m = modes[i];
    const auto u = [&](int axis, double pixels) { return static_cast<int>(std::lround(pixels * m.units[axis])); };
    EmfWriter e = std::move(EmfWriter(0, 0, 400, 200).Device(1000, 1000, 260, 260));
    if (m.mode != MM_TEXT) e.Record(17, {m.mode});
    if (m.window[0]) e.Record(9, {m.window[0], m.window[1]});
    if (m.viewport[0]) e.Record(11, {m.viewport[0], m.viewport[1]});
    EmfStretchDib(e, 0, 0, u(0, 400), u(1, 200), 1, 1, Dib(1, 1, {kBlue}));
    e.Select(0x80000000u | NULL_PEN).SolidBrush(1, Ref(kRed)).Select(1).Rect(0, 0, u(0, 100), u(1, 50));
    Picture("mode" + std::to_string(i) + ".emf", e.Bytes(), boxAt(i));
  }
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].name);
    const RECT b = boxAt(i);
    for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, std::uint32_t>>{
             {3, 3, kRed}, {46, 21, kRed}, {3, 21, kRed}, {54, 3, kBlue}, {3, 29, kBlue}, {54, 29, kBlue},
             {196, 96, kBlue}, {196, 3, kBlue}, {3, 96, kBlue}, {204, 50, kPage}, {100, 104, kPage}})
      EXPECT_EQ(Pixel(b.left + x, b.top + y), colour) << x << "," << y;
  }
}


// Enhanced metafiles whose header's bounds hold what the other records do
// not place are placed by their frame all the same: one pstoedit made of
// two lines of text alone (its bounds, in the records' own units, through
// the strings' starts) shows its text across its box, and one whose bounds
// hold no box (right and bottom before left and top, as written for an
// empty picture) but whose frame is honest fills its box as its frame
// says, as the same picture with honest bounds does.
TEST_F(MetafilePLAY, EnhancedMetafilesArePlacedWhateverTheirBoundsHold) {
  const auto coarse = [](bool emptyBounds) {
    EmfWriter e = std::move(EmfWriter(0, 0, 400, 200).Device(1000, 1000, 260, 260));
    e.Record(17, {MM_ANISOTROPIC}).Record(9, {40, 40}).Record(11, {400, 400});
    e.Select(0x80000000u | NULL_PEN).SolidBrush(1, Ref(kRed)).Select(1).Rect(0, 0, 21, 21);
    e.SolidBrush(2, Ref(kBlue)).Select(2).Rect(20, 0, 41, 21);
    MetaBytes bytes = e.Bytes();
    if (emptyBounds)
      for (int k = 0; k < 4; ++k) {
        const std::int32_t v = k < 2 ? 0 : -1;
        std::memcpy(&bytes[8 + 4 * static_cast<std::size_t>(k)], &v, sizeof v);
      }
    return bytes;
  };
  const RECT boxes[] = {{20, 20, 220, 120}, {260, 20, 460, 120}};
  Picture("empty.emf", coarse(true), boxes[0]);
  Picture("honest.emf", coarse(false), boxes[1]);
  const bool pstoedit = fs::exists("/usr/bin/pstoedit");
  const RECT textBox{20, 200, 620, 320};
  if (pstoedit) {
    std::ofstream(folder / "text.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 60\n"
                                          "/Times-Roman findfont 24 scalefont setfont 0 0 0 setrgbcolor\n"
                                          "10 30 moveto (Hamburgefonstiv Wq) show 10 5 moveto (Hamburgefonstiv Wq) show\n"
                                          "showpage\n";
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf", (folder / "text.eps").string(),
                                            (folder / "pics" / "text.emf").string()}),
              0);
    Image("text.emf", textBox, true);
  }
  ASSERT_TRUE(Play());
  for (const RECT& b : boxes) {
    SCOPED_TRACE(b.left);
    for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, std::uint32_t>>{
             {3, 3, kRed}, {3, 96, kRed}, {95, 50, kRed}, {105, 50, kBlue}, {196, 3, kBlue}, {196, 96, kBlue},
             {204, 50, kPage}, {100, 104, kPage}})
      EXPECT_EQ(Pixel(b.left + x, b.top + y), colour) << x << "," << y;
  }
  if (!pstoedit) GTEST_SKIP() << "pstoedit is not installed";
  int ink = 0, left = textBox.right, right = textBox.left;
  for (int y = textBox.top; y < textBox.bottom; ++y)
    for (int x = textBox.left; x < textBox.right; ++x)
      if (Pixel(x, y) != kPage) ++ink, left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(ink, 2000) << "the text shows";
  EXPECT_LE(left, textBox.left + 12) << "from where its strings start";
  EXPECT_GE(right, textBox.right - 40) << "across its box";
}

// Styled pens of one pixel outline every filled figure as they draw a line:
// dashes in the pen's colour, and in the gaps the background colour when it
// is opaque (the page when it is transparent), in both kinds of metafile.
// The outline covers the pixels a solid pen covers, and its gaps take about
// the share of it the style leaves off (a quarter for dashes, half for dots).
TEST_F(MetafilePLAY, StyledPensDashTheOutlinesOfFigures) {
  const Figure figures[] = {kRectangle, kEllipse, kRoundRect, kChord, kPie, kPolygon, kPolyPolygon};
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT};
  constexpr int kStep = kCell + 8;
  struct CELL {
    std::string name;
    int style;
    bool opaque;
    int x, y;
  };
  std::vector<CELL> cells;
  for (const bool wmf : {false, true})
    for (const Figure f : figures)
      for (const int style : styles) {
        // Dots over a transparent background, the others over an opaque one.
        {
          const bool opaque = style != PS_DOT;
          const int i = static_cast<int>(cells.size());
          const int x = 8 + (i % 9) * kStep, y = 8 + (i / 9) * kStep;
          const std::string name = std::string(wmf ? "w" : "e") + std::to_string(f) + "-" + std::to_string(style) +
                                   (opaque ? "o" : "t");
          if (wmf) {
            WmfWriter m = Wmf();
            m.Pen(style, 1, Ref(kRed)).Select(0).Record(0x02FC, {BS_NULL, 0, 0, 0}).Select(1);
            m.Record(0x0102, {opaque ? OPAQUE : TRANSPARENT}).Record(0x0201, {Ref(kBlue) & 0xFFFF, Ref(kBlue) >> 16});
            WmfFigure(m, f);
            Picture(name + ".wmf", m.Bytes(), RECT{x, y, x + kCell, y + kCell});
          } else {
            EmfWriter e = Emf();
            e.Pen(1, style, 1, Ref(kRed)).Select(1).Select(0x80000000u | NULL_BRUSH);
            e.Record(18, {opaque ? OPAQUE : TRANSPARENT}).Record(25, {Ref(kBlue)});
            EmfFigure(e, f);
            Picture(name + ".emf", e.Bytes(), RECT{x, y, x + kCell, y + kCell});
          }
          cells.push_back({name, style, opaque, x, y});
        }
      }
  ASSERT_LE(cells.size(), 54u) << "one screen";
  ASSERT_TRUE(Play());
  // The pixels a cell's outline covers: red or blue.
  auto covered = [&](const CELL& c, std::uint32_t colour) {
    std::set<std::pair<int, int>> px;
    for (int y = c.y - 2; y < c.y + kCell + 2; ++y)
      for (int x = c.x - 2; x < c.x + kCell + 2; ++x)
        if (Pixel(x, y) == colour) px.insert({x - c.x, y - c.y});
    return px;
  };
  std::set<std::pair<int, int>> solid;
  for (const CELL& c : cells) {
    SCOPED_TRACE(c.name);
    const auto red = covered(c, kRed), blue = covered(c, kBlue);
    if (c.style == PS_SOLID) {
      solid = red;  // the solid cell comes first in each figure's row of styles
      EXPECT_GT(red.size(), 100u);
      EXPECT_TRUE(blue.empty()) << "a solid outline has no gaps";
      continue;
    }
    std::set<std::pair<int, int>> all = red;
    all.insert(blue.begin(), blue.end());
    const double gaps = 1.0 - static_cast<double>(red.size()) / static_cast<double>(solid.size());
    if (c.opaque) {
      EXPECT_EQ(all, solid) << "the outline covers what a solid pen covers";
    } else {
      EXPECT_TRUE(blue.empty()) << "no background in transparent mode";
      EXPECT_TRUE(std::includes(solid.begin(), solid.end(), red.begin(), red.end()));
    }
    if (c.style == PS_DASH) {
      EXPECT_GT(gaps, 0.15);
      EXPECT_LT(gaps, 0.35);
    } else {
      EXPECT_GT(gaps, 0.35);
      EXPECT_LT(gaps, 0.65);
    }
  }
}

// Enhanced metafiles at their natural size take the box they are placed in
// when stretched: pstoedit's lines (its header in the records' own units)
// show at the drawing's size on this screen (80 by 30 points, 107 by 40
// pixels, and the pen), and so does an honest picture beside them. A picture
// of one horizontal or one vertical line has bounds without height or width:
// it shows its line at natural size and across its box when stretched.
TEST_F(MetafilePLAY, EnhancedMetafilesShowAtTheirNaturalSize) {
  const auto line = [](int x0, int y0, int x1, int y1) {
    EmfWriter e = std::move(EmfWriter(x0, y0, x1, y1).Device(1000, 1000, 260, 260));
    e.Pen(1, PS_SOLID, 1, Ref(kRed)).Select(1).Record(27, {x0, y0}).Record(54, {x1, y1});
    return e.Bytes();
  };
  Picture("h.emf", line(10, 40, 70, 40), RECT{20, 20, 200, 80}, false);
  Picture("hs.emf", line(10, 40, 70, 40), RECT{220, 20, 400, 80});
  Picture("v.emf", line(40, 10, 40, 70), RECT{420, 20, 480, 200}, false);
  Picture("vs.emf", line(40, 10, 40, 70), RECT{500, 20, 560, 200});
  EmfWriter honest = Emf();
  honest.Select(0x80000000u | NULL_PEN).SolidBrush(1, Ref(kBlue)).Select(1).Rect(10, 10, 71, 71);
  Picture("honest.emf", honest.Bytes(), RECT{600, 20, 780, 200}, false);
  const bool pstoedit = fs::exists("/usr/bin/pstoedit");
  if (pstoedit) {
    ASSERT_TRUE(CrossedLinesFromPstoedit());
    Image("lines.emf", RECT{20, 240, 780, 580}, false);
  }
  ASSERT_TRUE(Play());
  const auto ink = [&](const RECT& area, std::uint32_t colour) { return Ink(area, colour); };
  const struct {
    const char* name;
    RECT area, want;  // the ink, within 1 pixel
  } cases[] = {
      {"horizontal, natural", RECT{10, 10, 210, 90}, RECT{20, 20, 80, 21}},
      {"horizontal, stretched", RECT{210, 10, 410, 90}, RECT{220, 20, 400, -1}},
      {"vertical, natural", RECT{410, 10, 490, 210}, RECT{420, 20, 421, 80}},
      {"vertical, stretched", RECT{490, 10, 570, 210}, RECT{500, 20, -1, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT got = ink(c.area, kRed);
    EXPECT_NEAR(got.left, c.want.left, 1);
    EXPECT_NEAR(got.top, c.want.top, 1);
    if (c.want.right >= 0) {
      EXPECT_NEAR(got.right, c.want.right, 1);
    }
    if (c.want.bottom >= 0) {
      EXPECT_NEAR(got.bottom, c.want.bottom, 1);
    }
  }
  const RECT blue = ink(RECT{590, 10, 790, 210}, kBlue);
  EXPECT_EQ(blue.left, 610);
  EXPECT_EQ(blue.top, 30);
  EXPECT_NEAR(blue.right, 670, 1);
  EXPECT_NEAR(blue.bottom, 90, 1);
  if (!pstoedit) GTEST_SKIP() << "pstoedit is not installed";
  // The lines' ends are 107 by 40 pixels apart, 2.7 pixels wide.
  const RECT lines = ink(RECT{10, 230, 790, 590}, kBlue);
  EXPECT_EQ(lines.left, 20);
  EXPECT_EQ(lines.top, 240);
  EXPECT_NEAR(lines.right - lines.left, 110, 4);
  EXPECT_NEAR(lines.bottom - lines.top, 43, 4);
}

// Text in pictures pstoedit made: the header's bounds and frame hold only
// the strings' reference points (and the drawings), yet each string shows
// whole, as Ghostscript draws the same EPS, at natural size and stretched:
// a label alone, a label above and one below a bar, one turned upright
// beside a bar, and the label set with
// every text alignment (its reference point moved to where the alignment
// keeps the text across). pstoedit spreads a string's characters evenly,
// its last one where Ghostscript's string ends: Ghostscript draws the
// reference with its glyphs at those advances, and at natural size the
// label's ink is that drawing's to a pixel or two, its glyphs as wide.
TEST_F(MetafilePLAY, TextOfPstoeditPicturesShowsWhole) {
  if (!fs::exists("/usr/bin/pstoedit") || !fs::exists("/usr/bin/gs")) GTEST_SKIP() << "pstoedit or gs is missing";
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 40\n";
  const std::string label = "/Helvetica findfont 12 scalefont setfont 1 0 0 setrgbcolor ";
  const std::string bar = "0 0 1 setrgbcolor ";
  const std::vector<std::pair<std::string, std::string>> drawings = {
      {"alone", label + "10 15 moveto (Label 42 gy) show\n"},
      {"above", bar + "10 6 100 12 rectfill " + label + "10 24 moveto (Label 42 gy) show\n"},
      {"below", bar + "10 24 100 12 rectfill " + label + "10 10 moveto (Label 42 gy) show\n"},
      {"turned", bar + "10 6 60 12 rectfill " + label + "gsave 100 4 translate 90 rotate 0 0 moveto (gy 42) show grestore\n"},
  };
  // The red and blue ink of each drawing as Ghostscript draws it at 96 dpi.
  const auto isRed = IsRedInk, isBlue = IsBlueInk;
  const auto inkOf = [](const GdiSurface& s, const RECT& area, auto&& is) { return InkBox(s, area, is); };
  struct REFERENCE {
    RECT red, blue;
  };
  std::map<std::string, REFERENCE> reference;
  std::map<std::string, MetaBytes> emf;
  for (const auto& [name, body] : drawings) {
    std::ofstream(folder / (name + ".eps")) << head << body << "showpage\n";
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf", (folder / (name + ".eps")).string(),
                                            (folder / (name + ".emf")).string()}),
              0);
    std::ifstream in(folder / (name + ".emf"), std::ios::binary);
    emf[name] = MetaBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The string's recorded advances in points: pstoedit's units are its
    // window over its viewport in pixels of 96 to the inch.
    const MetaBytes& bytes = emf[name];
    double window = 0, viewport = 0;
    std::string advances;
    for (std::size_t pos = ReadU32(&bytes[4]); pos + 8 <= bytes.size();) {
      const std::uint32_t type = ReadU32(&bytes[pos]), size = ReadU32(&bytes[pos + 4]);
      if (size < 8) break;
      if (type == 9) window = ReadS32(&bytes[pos + 8]);
      if (type == 11) viewport = ReadS32(&bytes[pos + 8]);
      if ((type == 83 || type == 84) && window > 0) {
        const std::uint32_t count = ReadU32(&bytes[pos + 44]), dx = ReadU32(&bytes[pos + 72]);
        for (std::uint32_t k = 0; k < count; ++k)
          advances += std::to_string(ReadS32(&bytes[pos + dx + 4 * k]) * viewport / window * 72 / 96) + " ";
      }
      pos += size;
    }
    ASSERT_FALSE(advances.empty()) << "the string's advances";
    std::string placed = body;
    const std::size_t show = placed.find(") show");
    ASSERT_NE(show, std::string::npos);
    placed.replace(show, 6, ") [" + advances + "] xshow");
    std::ofstream(folder / (name + "-placed.eps")) << head << placed << "showpage\n";
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                                            "-sDEVICE=png16m", "-r96", "-sOutputFile=" + (folder / (name + ".png")).string(),
                                            (folder / (name + "-placed.eps")).string()}),
              0);
    GdiSurface drawn;
    ASSERT_TRUE(ReadPngFile((folder / (name + ".png")).string(), drawn));
    const RECT all{0, 0, drawn.width, drawn.height};
    reference[name] = {inkOf(drawn, all, isRed), inkOf(drawn, all, isBlue)};
  }
  // The label alone with another alignment: its SETTEXTALIGN record
  // rewritten, its reference point moved across by its advances.
  const auto aligned = [&](std::uint32_t align) {
    MetaBytes bytes = emf["alone"];
    for (std::size_t pos = ReadU32(&bytes[4]); pos + 8 <= bytes.size();) {
      const std::uint32_t type = ReadU32(&bytes[pos]), size = ReadU32(&bytes[pos + 4]);
      if (size < 8) break;
      if (type == 22) std::memcpy(&bytes[pos + 8], &align, 4);
      if (type == 83 || type == 84) {
        const std::uint32_t count = ReadU32(&bytes[pos + 44]), dx = ReadU32(&bytes[pos + 72]);
        std::int32_t advance = 0;
        for (std::uint32_t k = 0; k < count; ++k) advance += ReadS32(&bytes[pos + dx + 4 * k]);
        const std::int32_t x = ReadS32(&bytes[pos + 36]) +
                               ((align & TA_CENTER) == TA_CENTER ? advance / 2 : (align & TA_RIGHT) ? advance : 0);
        std::memcpy(&bytes[pos + 36], &x, 4);
      }
      pos += size;
    }
    return bytes;
  };
  struct CASE {
    std::string name, drawing;
    MetaBytes bytes;
  };
  std::vector<CASE> cases;
  for (const auto& [name, body] : drawings) cases.push_back({name, name, emf[name]});
  for (const UINT vertical : {TA_TOP, TA_BASELINE, TA_BOTTOM})
    for (const UINT across : {TA_LEFT, TA_CENTER, TA_RIGHT})
      if (vertical != TA_BASELINE || across != TA_LEFT)
        cases.push_back({"align" + std::to_string(vertical | across), "alone", aligned(vertical | across)});
  constexpr int kWidth = 195, kHeight = 70;
  const auto cell = [&](std::size_t i, bool stretched) {
    const int k = static_cast<int>(i + (stretched ? cases.size() : 0));
    const int x = 5 + (k % 4) * (kWidth + 4), y = 5 + (k / 4) * (kHeight + 4);
    // A stretched picture takes a box twice its drawing's size.
    return stretched ? RECT{x + 10, y + 4, x + 10 + 160, y + 4 + 60} : RECT{x, y, x + kWidth, y + kHeight};
  };
  ASSERT_LE(cell(cases.size() - 1, true).bottom, 600);
  for (std::size_t i = 0; i < cases.size(); ++i)
    for (const bool stretched : {false, true})
      Picture(cases[i].name + (stretched ? "s" : "n") + ".emf", cases[i].bytes, cell(i, stretched), stretched);
  ASSERT_TRUE(Play());
  const auto width = [](const RECT& r) { return r.right - r.left; };
  const auto height = [](const RECT& r) { return r.bottom - r.top; };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const REFERENCE& want = reference[cases[i].drawing];
    const bool hasBar = width(want.blue) > 0;
    {
      SCOPED_TRACE("natural size");
      const RECT area = cell(i, false);
      const RECT red = inkOf(frame, area, isRed), blue = inkOf(frame, area, isBlue);
      // Along its baseline the label may run a few pixels longer with the
      // stand-in face; across it, it is whole.
      const bool turned = cases[i].drawing == "turned";
      const int alongX = turned ? 2 : 2, alongY = turned ? 2 : 2;
      EXPECT_NEAR(width(red), width(want.red), alongX);
      EXPECT_NEAR(height(red), height(want.red), alongY) << "the label whole";
      EXPECT_GE(red.top, area.top);
      EXPECT_GE(red.left, area.left);
      if (hasBar) {
        EXPECT_NEAR(width(blue), width(want.blue), 2);
        EXPECT_NEAR(height(blue), height(want.blue), 2);
        EXPECT_NEAR(red.top - blue.top, want.red.top - want.blue.top, alongY) << "the label where it is drawn";
        EXPECT_NEAR(red.left - blue.left, want.red.left - want.blue.left, alongX);
        EXPECT_NEAR(red.bottom - blue.bottom, want.red.bottom - want.blue.bottom, 3);
      }
    }
    {
      SCOPED_TRACE("stretched");
      const RECT box = cell(i, true);
      const RECT grown{box.left - 8, box.top - 8, box.right + 8, box.bottom + 8};
      const RECT red = inkOf(frame, grown, isRed), blue = inkOf(frame, grown, isBlue);
      RECT ink = red;
      if (hasBar)
        ink = RECT{std::min(red.left, blue.left), std::min(red.top, blue.top), std::max(red.right, blue.right),
                   std::max(red.bottom, blue.bottom)};
      // The whole drawing within its box and across it.
      EXPECT_GE(ink.left, box.left - 1);
      EXPECT_GE(ink.top, box.top - 1);
      EXPECT_LE(ink.right, box.right + 1);
      EXPECT_LE(ink.bottom, box.bottom + 1);
      EXPECT_LE(ink.left, box.left + 8);
      EXPECT_GE(ink.right, box.right - 8);
      EXPECT_LE(ink.top, box.top + height(box) / 5);
      EXPECT_GE(ink.bottom, box.bottom - height(box) / 5);
      // The label keeps its share of the drawing.
      const RECT wantAll = hasBar ? RECT{std::min(want.red.left, want.blue.left), std::min(want.red.top, want.blue.top),
                                         std::max(want.red.right, want.blue.right),
                                         std::max(want.red.bottom, want.blue.bottom)}
                                  : want.red;
      EXPECT_NEAR(static_cast<double>(height(red)) / height(ink),
                  static_cast<double>(height(want.red)) / height(wantAll), 0.12);
    }
  }
}

// Capitals in a picture pstoedit made (its fonts have no width) have the
// shape Ghostscript gives them, as the box stretches the drawing: at
// natural size, squeezed (half as wide, half as high again) and spread (1.6
// times as wide, 0.7 as high), the first H as wide and as high as
// Ghostscript's drawing of the same EPS stretched alike, to a pixel or two
// and the few hundredths by which the stand-in face differs from
// Ghostscript's, and where it starts.
TEST_F(MetafilePLAY, CapitalsOfPstoeditPicturesTakeTheBoxesShape) {
  if (!fs::exists("/usr/bin/pstoedit") || !fs::exists("/usr/bin/gs")) GTEST_SKIP() << "pstoedit or gs is missing";
  // A blue frame on the bounding box gives the picture the drawing's
  // extent (its bounds run through the frame's lines).
  ASSERT_TRUE(PstoeditPicture("hhh", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 150 40\n"
                                     "0 0 1 setrgbcolor 1 setlinewidth 0 0 150 40 rectstroke "
                                     "/Helvetica findfont 24 scalefont setfont 1 0 0 setrgbcolor "
                                     "10 12 moveto (HHH) show\nshowpage\n"));
  ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                                          "-sDEVICE=png16m", "-r96", "-sOutputFile=" + (folder / "hhh.png").string(),
                                          (folder / "hhh.eps").string()}),
            0);
  GdiSurface drawn;
  ASSERT_TRUE(ReadPngFile((folder / "hhh.png").string(), drawn));
  // The first H's ink: from the area's first red column to the first
  // column without red after it, and its top and bottom.
  const auto firstH = [](const GdiSurface& s, const RECT& area) {
    const RECT all = InkBox(s, area, IsRedInk);
    RECT h = all;
    for (int x = all.left; x < all.right; ++x)
      if (InkBox(s, RECT{x, all.top, x + 1, all.bottom}, IsRedInk).right <= x) {
        h.right = x;
        break;
      }
    return h;
  };
  const RECT want = firstH(drawn, RECT{0, 0, drawn.width, drawn.height});
  ASSERT_GT(want.right - want.left, 10) << "Ghostscript's H";
  const double kShapes[3][2] = {{1, 1}, {0.5, 1.5}, {1.6, 0.7}};
  RECT boxes[3];
  LONG x = 5;
  for (int shape = 0; shape < 3; ++shape) {
    boxes[shape] = RECT{x, 20, x + static_cast<LONG>(std::lround(drawn.width * kShapes[shape][0])),
                        20 + static_cast<LONG>(std::lround(drawn.height * kShapes[shape][1]))};
    x = boxes[shape].right + 15;
    Image("hhh.emf", boxes[shape], true);
  }
  ASSERT_LE(boxes[2].right, 800);
  ASSERT_TRUE(Play());
  for (int shape = 0; shape < 3; ++shape) {
    SCOPED_TRACE("shape " + std::to_string(shape));
    const RECT& b = boxes[shape];
    const double sx = static_cast<double>(b.right - b.left) / drawn.width;
    const double sy = static_cast<double>(b.bottom - b.top) / drawn.height;
    const RECT got = firstH(frame, b);
    const double width = (want.right - want.left) * sx, height = (want.bottom - want.top) * sy;
    EXPECT_NEAR(got.right - got.left, width, 2 + width * 0.07) << "the H's width";
    // The stand-in face's capitals stand a few hundredths lower.
    EXPECT_NEAR(got.bottom - got.top, height, 2 + height * 0.05) << "the H's height";
    EXPECT_NEAR(got.left - b.left, want.left * sx, 2) << "where it starts";
    EXPECT_NEAR(got.bottom - b.top, want.bottom * sy, 2) << "its baseline";
  }
}

// Turned text in pictures pstoedit made, stretched into boxes of another
// shape than the drawing's: the string runs along its baseline as far as
// the box's scales take its advances, so it keeps all its glyphs and stays
// in its box, where Ghostscript's drawing of the same EPS, stretched alike,
// puts it; text across the page (0 and 180 degrees) alike.
TEST_F(MetafilePLAY, TurnedTextOfPstoeditPicturesKeepsItsGlyphsInOddBoxes) {
  if (!fs::exists("/usr/bin/pstoedit") || !fs::exists("/usr/bin/gs")) GTEST_SKIP() << "pstoedit or gs is missing";
  struct DRAWING {
    std::string name;
    int width, height;  // points
    std::string place;  // from the origin to the string's start, turned
  };
  const std::vector<DRAWING> drawings = {
      {"r0", 110, 30, "8 10 translate"},          {"r180", 110, 30, "102 20 translate 180 rotate"},
      {"r90", 30, 110, "20 8 translate 90 rotate"}, {"r270", 30, 110, "10 102 translate 270 rotate"},
      {"r45", 90, 90, "12 14 translate 45 rotate"},
  };
  // Boxes wider and lower, then narrower and higher, than the drawing.
  const double kShapes[2][2] = {{1.4, 0.8}, {0.7, 1.45}};
  struct REFERENCE {
    int width, height;  // pixels at 96 dpi
    RECT red;
  };
  std::map<std::string, REFERENCE> reference;
  for (const DRAWING& d : drawings) {
    std::ofstream(folder / (d.name + ".eps"))
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " << d.width << " " << d.height << "\n"
        // A blue frame just inside the bounding box gives the picture the
        // drawing's extent.
        << "0 0 1 setrgbcolor 1 setlinewidth 3 3 " << d.width - 6 << " " << d.height - 6 << " rectstroke\n"
        << "/Helvetica findfont 12 scalefont setfont 1 0 0 setrgbcolor " << d.place
        << " 0 0 moveto (Turned gy 72) show\nshowpage\n";
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", "emf", (folder / (d.name + ".eps")).string(),
                                            (folder / "pics" / (d.name + ".emf")).string()}),
              0);
    ASSERT_EQ(qztest::RunProgramIn(folder, {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                                            "-sDEVICE=png16m", "-r96", "-sOutputFile=" + (folder / (d.name + ".png")).string(),
                                            (folder / (d.name + ".eps")).string()}),
              0);
    GdiSurface drawn;
    ASSERT_TRUE(ReadPngFile((folder / (d.name + ".png")).string(), drawn));
    reference[d.name] = {drawn.width, drawn.height, InkBox(drawn, RECT{0, 0, drawn.width, drawn.height}, IsRedInk)};
  }
  const auto box = [&](std::size_t i, int shape) {
    // Side by side, a row for each shape.
    LONG x = 10;
    for (std::size_t k = 0; k < i; ++k) x += std::lround(reference[drawings[k].name].width * kShapes[shape][0]) + 12;
    const REFERENCE& r = reference[drawings[i].name];
    const LONG y = shape == 0 ? 10 : 150;
    return RECT{x, y, x + static_cast<LONG>(std::lround(r.width * kShapes[shape][0])),
                y + static_cast<LONG>(std::lround(r.height * kShapes[shape][1]))};
  };
  for (std::size_t i = 0; i < drawings.size(); ++i)
    for (int shape = 0; shape < 2; ++shape) {
      const std::string file = drawings[i].name + std::to_string(shape) + ".emf";
      fs::copy_file(folder / "pics" / (drawings[i].name + ".emf"), folder / "pics" / file);
      Image(file, box(i, shape), true);
    }
  ASSERT_LE(box(drawings.size() - 1, 0).right, 800);
  ASSERT_LE(box(drawings.size() - 1, 1).right, 800);
  ASSERT_TRUE(Play());
  for (std::size_t i = 0; i < drawings.size(); ++i)
    for (int shape = 0; shape < 2; ++shape) {
      SCOPED_TRACE(drawings[i].name + (shape == 0 ? ", wide box" : ", high box"));
      const REFERENCE& want = reference[drawings[i].name];
      const RECT area = box(i, shape);
      const RECT grown{area.left - 10, area.top - 10, area.right + 10, area.bottom + 10};
      const RECT red = InkBox(frame, grown, IsRedInk);
      // Ghostscript's string, stretched as the box stretches the drawing.
      const double kx = static_cast<double>(area.right - area.left) / want.width;
      const double ky = static_cast<double>(area.bottom - area.top) / want.height;
      const double wantWidth = (want.red.right - want.red.left) * kx, wantHeight = (want.red.bottom - want.red.top) * ky;
      // The stand-in face's last glyph may be a little wider or narrower;
      // a glyph on a slanting baseline stands upright on it where
      // Ghostscript's leans with the stretch, up to an em more each way.
      const bool slanting = drawings[i].name == "r45";
      const double glyph = slanting ? 16 * std::max(kx, ky) : 12;
      EXPECT_NEAR(red.right - red.left, wantWidth, wantWidth * 0.1 + glyph) << "the string's length across";
      EXPECT_NEAR(red.bottom - red.top, wantHeight, wantHeight * 0.1 + glyph) << "the string's length down";
      // A slanting baseline takes the box's scales (45 degrees leans to 30
      // in the wide box, to 64 in the high one): the ink's sides keep
      // Ghostscript's ratio where the upright glyphs' em swallows the
      // difference in each length alone.
      if (slanting) {
        const double ratio = static_cast<double>(red.right - red.left) / (red.bottom - red.top);
        EXPECT_NEAR(ratio, wantWidth / wantHeight, 0.2 * wantWidth / wantHeight) << "the baseline's slope";
      }
      // The ink's edge where the string starts (its end depends on the
      // stand-in face's last glyph).
      const std::string& name = drawings[i].name;
      if (name == "r0" || name == "r45") {
        EXPECT_NEAR(red.left - area.left, want.red.left * kx, 8) << "the start";
      }
      if (name == "r180") {
        EXPECT_NEAR(red.right - area.left, want.red.right * kx, 8) << "the start";
      }
      if (name == "r90" || name == "r45") {
        EXPECT_NEAR(red.bottom - area.top, want.red.bottom * ky, 8) << "the start";
      }
      if (name == "r270") {
        EXPECT_NEAR(red.top - area.top, want.red.top * ky, 8) << "the start";
      }
      EXPECT_GE(red.left, area.left);
      EXPECT_GE(red.top, area.top);
      EXPECT_LE(red.right, area.right);
      EXPECT_LE(red.bottom, area.bottom);
    }
}

// One run of a line of text as it is read, left to right on the page.
struct RUN {
  std::u32string text;  // in the order it is stored
  bool rightToLeft;
};

// The ink of a line of runs as harfbuzz shapes each run (its glyphs, their
// joined forms, their order) and FreeType draws them, from the face the
// player draws "DejaVu Sans" with at 40 pixels an em, unhinted, one bit a
// pixel: each glyph at the left of its cell, the cells as wide as `cells`
// says (left to right) or as the glyph's own advance in whole pixels.
std::set<std::pair<int, int>> ShapedLine(const std::vector<RUN>& runs, const std::vector<int>& cells) {
  LOGFONTA lf{};
  lf.lfHeight = -40;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  int index = 0;
  const std::string file = GdiRealizedFile(lf, &index);
  std::set<std::pair<int, int>> ink;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return ink;
  if (FT_New_Face(lib, file.c_str(), index, &face) == 0 && FT_Set_Char_Size(face, 0, 40 * 64, 72, 72) == 0) {
    constexpr FT_Int32 kFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, kFlags);
    int pen = 0;
    std::size_t cell = 0;
    for (const RUN& run : runs) {
      hb_buffer_t* buffer = hb_buffer_create();
      hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(run.text.data()),
                          static_cast<int>(run.text.size()), 0, -1);
      hb_buffer_set_direction(buffer, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
      for (unsigned g = 0; g < count; ++g) {
        if (FT_Load_Glyph(face, glyphs[g].codepoint, kFlags) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
          continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (unsigned y = 0; y < bm.rows; ++y)
          for (unsigned x = 0; x < bm.width; ++x)
            if (bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x / 8] >> (7 - x % 8) & 1)
              ink.insert({pen + face->glyph->bitmap_left + static_cast<int>(x),
                          static_cast<int>(y) - face->glyph->bitmap_top});
        pen += cell < cells.size() ? cells[cell++] : static_cast<int>((face->glyph->advance.x + 32) >> 6);
      }
      hb_buffer_destroy(buffer);
    }
    hb_font_destroy(font);
  } else if (face) {
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ink;
}

// The average character width of DejaVu Sans at 40 pixels an em: a picture's
// font made as wide is drawn at the face's own proportions.
LONG NaturalWidthAt40() {
  SetBackend(std::make_unique<HeadlessBackend>());
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  const LONG width = GetTextMetricsA(dc, &tm) ? tm.tmAveCharWidth : 0;
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  ResetBackend();
  return width;
}

// Hebrew and Arabic in a picture read right to left, the Arabic letters
// joined, digits and Latin left to right among them, as harfbuzz shapes the
// runs of the line: 16-bit text, 8-bit text in the Hebrew and Arabic
// charsets (enhanced and Windows metafiles), with and without the
// producer's advances (each glyph at the left of the cell its characters'
// advances make, a lam-alef ligature in the cell of both letters), the
// paragraph's direction from its first strong letter, ETO_RTLREADING or
// TA_RTLREADING. The points and vowel marks of Hebrew and Arabic are drawn
// over their letter, from its pen, in the cell of the letter and its marks;
// bidi controls and joiners show nothing and take only the advance the
// record gives them. Latin text alone is drawn as it is stored.
TEST_F(MetafilePLAY, RightToLeftTextReadsAsItsScriptIsRead) {
  enum Kind { kWide, kNarrow, kWmf, kWmfRect };
  struct CASE {
    const char* name;
    Kind kind;
    int charset;
    std::vector<unsigned> units;  // 16-bit characters, or bytes in the charset's code page
    std::vector<int> dx;          // the record's advances, in the order the text is stored
    std::int32_t options;
    std::vector<RUN> shown;
    std::vector<int> cells;  // the advances as the glyphs stand left to right
    unsigned align = 0;      // the text alignment set before the text
  };
  const std::u32string shalom = U"\u05E9\u05DC\u05D5\u05DD", salam = U"\u0633\u0644\u0627\u0645";
  const std::vector<unsigned> shalomBytes{0xF9, 0xEC, 0xE5, 0xED}, salamBytes{0xD3, 0xE1, 0xC7, 0xE3};
  const std::vector<int> hebrewDx{20, 40, 60, 30}, hebrewCells{30, 60, 40, 20};
  // Meem, the lam-alef ligature (both letters' advances), seen.
  const std::vector<int> arabicDx{30, 20, 25, 40}, arabicCells{40, 45, 30};
  const auto units = [](const std::u32string& text) { return std::vector<unsigned>(text.begin(), text.end()); };
  // Each glyph alone, as the faces draw it (a mark before its letter, with
  // no advance of its own, lands over it).
  const auto each = [](const std::u32string& text) {
    std::vector<RUN> runs;
    for (char32_t ch : text) runs.push_back({std::u32string(1, ch), true});
    return runs;
  };
  const std::u32string points = U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD";
  const std::u32string bismi = U"\u0628\u0650\u0633\u0652\u0645\u0650";
  // Final mem, holam over vav, lamed, qamats and shin dot over shin.
  const std::vector<RUN> pointsShown = each(U"\u05DD\u05B9\u05D5\u05DC\u05B8\u05C1\u05E9");
  // Final meem, initial seen, medial beh, each under or over its mark.
  const std::vector<RUN> bismiShown = each(U"\u0650\uFEE2\u0652\uFEB4\u0650\uFE91");
  const std::vector<unsigned> abAlefBet{'a', 'b', ' ', 0xE0, 0xE1};
  const std::vector<RUN> alefBetAb{{U"\u05D0\u05D1", true}, {U" ab", false}};
  const std::vector<CASE> cases = {
      {"hebrew", kWide, ANSI_CHARSET, units(shalom), {}, 0, {{shalom, true}}, {}},
      {"hebrew, advances", kWide, ANSI_CHARSET, units(shalom), hebrewDx, 0, {{shalom, true}}, hebrewCells},
      {"hebrew, 8-bit", kNarrow, HEBREW_CHARSET, shalomBytes, hebrewDx, 0, {{shalom, true}}, hebrewCells},
      {"hebrew, wmf", kWmf, HEBREW_CHARSET, shalomBytes, hebrewDx, 0, {{shalom, true}}, hebrewCells},
      {"arabic", kWide, ANSI_CHARSET, units(salam), {}, 0, {{salam, true}}, {}},
      {"arabic, advances", kWide, ANSI_CHARSET, units(salam), arabicDx, 0, {{salam, true}}, arabicCells},
      {"arabic, 8-bit", kNarrow, ARABIC_CHARSET, salamBytes, arabicDx, 0, {{salam, true}}, arabicCells},
      {"arabic, wmf", kWmf, ARABIC_CHARSET, salamBytes, arabicDx, 0, {{salam, true}}, arabicCells},
      {"hebrew, digits, latin", kWide, ANSI_CHARSET, units(U"\u05D0\u05D1 12 cd"), {}, 0,
       {{U"cd 12 ", false}, {U"\u05D0\u05D1", true}}, {}},
      {"arabic, digits", kWide, ANSI_CHARSET, units(salam + U" 12"), {}, 0, {{U"12 ", false}, {salam, true}}, {}},
      {"latin first", kWide, ANSI_CHARSET, units(U"ab \u05D0\u05D1"), {}, 0,
       {{U"ab ", false}, {U"\u05D0\u05D1", true}}, {}},
      {"latin first, right-to-left reading", kWide, ANSI_CHARSET, units(U"ab \u05D0\u05D1"), {}, 0x80,
       {{U"\u05D0\u05D1", true}, {U" ab", false}}, {}},
      {"latin", kWide, ANSI_CHARSET, units(U"Hello"), {}, 0, {{U"Hello", false}}, {}},
      {"latin, advances", kNarrow, ANSI_CHARSET, units(U"Hello"), {30, 20, 40, 10, 25}, 0, {{U"Hello", false}},
       {30, 20, 40, 10, 25}},
      {"hebrew points", kWide, ANSI_CHARSET, units(points), {}, 0, pointsShown, {}},
      {"hebrew points, advances", kWide, ANSI_CHARSET, units(points), {20, 5, 3, 40, 30, 7, 25}, 0, pointsShown,
       {25, 0, 37, 40, 0, 0, 28}},
      {"arabic vowels", kWide, ANSI_CHARSET, units(bismi), {}, 0, bismiShown, {}},
      {"arabic vowels, advances", kWide, ANSI_CHARSET, units(bismi), {30, 6, 20, 4, 25, 5}, 0, bismiShown,
       {0, 30, 0, 24, 0, 36}},
      {"latin first, right-to-left reading by alignment", kWide, ANSI_CHARSET, units(U"ab \u05D0\u05D1"), {}, 0,
       alefBetAb, {}, TA_RTLREADING},
      {"latin first, wmf, right-to-left reading by alignment", kWmf, HEBREW_CHARSET, abAlefBet, {}, 0, alefBetAb, {},
       TA_RTLREADING},
      {"latin first, wmf, right-to-left reading, no rectangle", kWmf, HEBREW_CHARSET, abAlefBet, {}, ETO_RTLREADING,
       alefBetAb, {}},
      {"latin first, wmf, right-to-left reading, advances, no rectangle", kWmf, HEBREW_CHARSET, abAlefBet,
       {20, 20, 10, 30, 40}, ETO_RTLREADING, alefBetAb, {40, 30, 10, 20, 20}},
      {"latin first, wmf, right-to-left reading, rectangle", kWmfRect, HEBREW_CHARSET, abAlefBet, {}, ETO_RTLREADING,
       alefBetAb, {}},
      {"latin, bidi controls and joiner", kWide, ANSI_CHARSET, units(U"a\u200Eb\u200Dc\u2066d\u2069e"), {}, 0,
       {{U"abcde", false}}, {}},
      {"hebrew, isolate, advances", kWide, ANSI_CHARSET, units(U"\u05E9\u05DC\u2067\u05D5\u2069\u05DD"),
       {20, 40, 10, 60, 5, 30}, 0, {{shalom, true}}, {35, 70, 40, 20}},
      // Seen alone, lam-alef alone, meem alone.
      {"arabic, non-joiner", kWide, ANSI_CHARSET, units(U"\u0633\u200C\u0644\u0627\u0645"), {}, 0,
       {{U"\uFEB1\uFEFB\uFEE1", true}}, {}},
  };
  const auto box = [](std::size_t i) {
    const LONG x = 5 + static_cast<LONG>(i % 2) * 395, y = 5 + static_cast<LONG>(i / 2) * 80;
    return RECT{x, y, x + 380, y + 70};
  };
  const int width = NaturalWidthAt40();
  ASSERT_GT(width, 0);
  // A page of the window holds 14 lines: the cases are played a page at a
  // time.
  constexpr std::size_t kPageLines = 14;
  for (std::size_t first = 0; first < cases.size(); first += kPageLines) {
    const std::size_t end = std::min(cases.size(), first + kPageLines);
    page->DeleteChildren();
    fs::remove_all(folder / "frames");
    for (std::size_t i = first; i < end; ++i) {
      const CASE& c = cases[i];
      if (c.kind == kWmf || c.kind == kWmfRect) {
        WmfWriter m = std::move(WmfWriter().WindowOrg(0, 0).WindowExt(380, 70));
        WmfFont(m, -40, "DejaVu Sans", c.charset, width);
        m.Select(0).Record(0x0102, {TRANSPARENT});
        if (c.align) m.Record(0x012E, {static_cast<int>(c.align)});
        const RECT whole{0, 0, 380, 70};
        WmfText(m, 10, 10, std::string(c.units.begin(), c.units.end()), c.dx, c.options,
                c.kind == kWmfRect ? &whole : nullptr);
        Picture("t" + std::to_string(i) + ".wmf", m.Bytes(), box(i - first));
        continue;
      }
      EmfWriter e = std::move(EmfWriter(0, 0, 380, 70).Device(1000, 1000, 260, 260));
      EmfFont(e, 1, -40, "DejaVu Sans", c.charset, width);
      e.Select(1).Record(18, {TRANSPARENT});
      if (c.align) e.Record(22, {static_cast<std::int32_t>(c.align)});
      EmfUnits(e, 10, 10, c.units, c.dx, c.kind == kNarrow, c.options);
      Picture("t" + std::to_string(i) + ".emf", e.Bytes(), box(i - first));
    }
    ASSERT_TRUE(Play());
    for (std::size_t i = first; i < end; ++i) {
      SCOPED_TRACE(cases[i].name);
      const INK want = FromCorner(ShapedLine(cases[i].shown, cases[i].cells));
      ASSERT_GT(want.size(), 150u);
      const INK got = FromCorner(InkOff(box(i - first)));
      EXPECT_LE(Apart(got, want), want.size() / 50);
    }
  }
}

}  // namespace metafile_play
