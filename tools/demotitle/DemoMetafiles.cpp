// The demo's page of vector pictures: a Windows metafile and an enhanced
// metafile written record by record here, a DXF drawing and an HP-GL/2 plot,
// all four files put next to the title. The page follows "Pictures" in the
// tour and leads back to "Welcome".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "tests/media/metafile/MetaWriters.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"
#include "tools/demotitle/DemoPages.h"

namespace {

using qztest::EmfWriter;
using qztest::MetaBytes;
using qztest::WmfWriter;

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// COLORREF words: red in the low byte.
constexpr std::uint32_t kNavy = 0x804020, kGold = 0x30C0F0, kRed = 0x3030D0, kGreen = 0x40A040;

// A placeable metafile of 1440 units an inch: a sky, a sun, hills and a
// five-pointed star, with a caption.
MetaBytes WindowsPicture() {
  WmfWriter w(8);
  w.WindowOrg(0, 0).WindowExt(2880, 1920);
  w.SolidBrush(0xF0D8A0).Select(0).Pen(5, 0, 0).Select(1).Rect(0, 0, 2880, 1920);
  w.SolidBrush(kGold).Select(2).Pen(0, 3, 0x2080C0).Select(3).Record(0x0418, {700, 2500, 200, 2000});
  w.SolidBrush(kGreen).Select(4);
  MetaBytes hill;
  qztest::Put16(hill, 11);
  const auto point = [](MetaBytes& b, double x, double y) {
    qztest::Put16(b, static_cast<unsigned>(static_cast<int>(x)) & 0xFFFF);
    qztest::Put16(b, static_cast<unsigned>(static_cast<int>(y)) & 0xFFFF);
  };
  point(hill, 0, 1920);
  for (int i = 0; i < 9; ++i) point(hill, i * 360, 1300 - 200 * std::sin(i * 0.8));
  point(hill, 2880, 1920);
  w.Raw(0x0324, hill);
  w.SolidBrush(kRed).Select(5);
  MetaBytes star;
  qztest::Put16(star, 10);
  for (int i = 0; i < 10; ++i) {
    const double a = -1.5708 + i * 3.14159 / 5, r = i % 2 ? 180 : 450;
    point(star, 900 + r * std::cos(a), 700 + r * std::sin(a));
  }
  w.Raw(0x0324, star);
  return w.Placeable(0, 0, 2880, 1920, 1440);
}

// An enhanced metafile of 300 x 200 units: a pie chart and a heart filled
// through a path of cubic pieces.
MetaBytes EnhancedPicture() {
  EmfWriter w(0, 0, 300, 200, 8);
  w.SolidBrush(1, 0xFFF4E8).Select(1).Pen(2, 5, 0, 0)  // null pen
      .Select(2).Rect(0, 0, 300, 200);
  w.Pen(3, 0, 2, kNavy).Select(3);  // solid
  const std::uint32_t colours[3] = {kRed, kGold, kGreen};
  const double cuts[4] = {0, 2.2, 4.1, 6.2832};
  for (int i = 0; i < 3; ++i) {
    w.SolidBrush(4 + i, colours[i]).Select(4 + i);
    const auto x = [](double a) { return static_cast<std::int32_t>(90 + 100 * std::cos(a)); };
    const auto y = [](double a) { return static_cast<std::int32_t>(100 - 100 * std::sin(a)); };
    w.Record(47, {20, 30, 160, 170, x(cuts[i]), y(cuts[i]), x(cuts[i + 1]), y(cuts[i + 1])});  // PIE
  }
  w.SolidBrush(7, 0x8040E0).Select(7);
  w.Record(59, {});                                           // BEGINPATH
  w.Record(27, {230, 80});                                    // MOVETOEX
  w.Record(5, {0, 0, 300, 200, 3, 230, 40, 290, 50, 230, 140});    // POLYBEZIERTO
  w.Record(5, {0, 0, 300, 200, 3, 170, 50, 230, 40, 230, 80});
  w.Record(61, {});                                           // CLOSEFIGURE
  w.Record(60, {});                                           // ENDPATH
  w.Record(63, {0, 0, 300, 200});                             // STROKEANDFILLPATH
  return w.Bytes();
}

const char kDrawing[] =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nWALLS\n62\n5\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLWPOLYLINE\n8\nWALLS\n90\n5\n70\n1\n10\n0\n20\n0\n10\n8\n20\n0\n10\n8\n20\n5\n10\n4\n20\n8\n10\n0\n20\n5\n"
    "0\nSOLID\n8\n0\n62\n1\n10\n3\n20\n0\n11\n5\n21\n0\n12\n3\n22\n3\n13\n5\n23\n3\n"
    "0\nCIRCLE\n8\n0\n62\n3\n10\n4\n20\n5.6\n40\n0.8\n"
    "0\nARC\n8\n0\n62\n6\n10\n4\n20\n0\n40\n6\n50\n20\n51\n160\n"
    "0\nLINE\n8\n0\n10\n-2\n20\n0\n11\n10\n21\n0\n"
    "0\nENDSEC\n0\nEOF\n";

const char kPlot[] =
    "IN;SP1;PW0.5;PU0,0;PD2000,0,2000,1200,0,1200,0,0;"
    "SP2;PU400,300;PM0;PD800,900,1200,300;PM2;FP;"
    "SP5;PU1500,600;CI300;"
    "SP3;PU100,1100;PD300,1100;PR200,-200,200,200;PU;";

}  // namespace

bool AddMetafilePage(VelmoraDoc& doc, const char* titlePath) {
  // Beside the other pictures, in the title's picture folder "image".
  const std::string folder = DemoPictureFolder(titlePath);
  const MetaBytes wmf = WindowsPicture(), emf = EnhancedPicture();
  if (!WriteFile(folder + "/scene.wmf", wmf.data(), wmf.size()) ||
      !WriteFile(folder + "/chart.emf", emf.data(), emf.size()) ||
      !WriteFile(folder + "/house.dxf", kDrawing, sizeof kDrawing - 1) ||
      !WriteFile(folder + "/plot.plt", kPlot, sizeof kPlot - 1))
    return false;

  PageNODE* pictures = nullptr;
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p->m_strName == "Pictures") pictures = p;
  if (PageSCRIPT* before = pictures ? pictures->GetPageScript() : nullptr; before && !before->AutoLink) {
    before->HoldTime = 40;
    before->AutoLink.reset(new LinkSCRIPT);
    before->AutoLink->PageName = "Vector pictures";
  }
  PageNODE* page = AddTourPage(doc, "Vector pictures", 0xF8F8F8, 40, "Welcome");

  const struct {
    const char* name;
    const char* file;
    RECT box;
  } pictures4[] = {{"Metafile", "scene.wmf", {40, 40, 310, 220}},
                   {"Enhanced", "chart.emf", {330, 40, 600, 220}},
                   {"Drawing", "house.dxf", {40, 250, 310, 430}},
                   {"Plot", "plot.plt", {330, 250, 600, 430}}};
  int start = 0;
  for (const auto& p : pictures4) {
    auto* picture = new ShapeIMAGE(p.box.left, p.box.top, p.box.right, p.box.bottom);
    AddShape(page, p.name, CLS_SHAPEIMAGE, picture, start, 2, 5);
    picture->FileName = p.file;
    picture->DispAttr = 1;  // stretched to the box
    start += 5;
  }
  return true;
}
