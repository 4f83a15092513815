// The demo's page of vector drawings: a DXF floor plan (hatched floors,
// labels, multi-line text, doors inserted from one block, a spline path and
// an elliptic table) and an HP-GL/2 plot (labels, line types, hatched and
// cross-hatched fills, an encoded polyline, scaled units and a clipping
// window), each on a sheet of paper. The files are put in the title's
// picture folder; the page follows "Vector pictures" in the tour.
#include <cstdio>
#include <filesystem>
#include <string>

#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"
#include "tools/demotitle/DemoPages.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// Groups of a DXF file, one code and value a line each.
std::string G(int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; }
std::string G(int code, double value) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", value);
  return G(code, std::string(b));
}

std::string Line(double x1, double y1, double x2, double y2, int colour = 256) {
  return G(0, "LINE") + G(8, "WALLS") + G(62, colour) + G(10, x1) + G(20, y1) + G(11, x2) + G(21, y2);
}

std::string Text(double x, double y, double height, const std::string& text, int colour, double angle = 0) {
  return G(0, "TEXT") + G(8, "NOTES") + G(62, colour) + G(10, x) + G(20, y) + G(40, height) + G(50, angle) +
         G(1, text);
}

std::string Door(double x, double y, double angle) {
  return G(0, "INSERT") + G(8, "WALLS") + G(2, "DOOR") + G(10, x) + G(20, y) + G(50, angle);
}

// A solid hatch of one rectangle.
std::string Floor(double x1, double y1, double x2, double y2, int colour) {
  return G(0, "HATCH") + G(8, "FLOORS") + G(62, colour) + G(2, "SOLID") + G(70, 1) + G(71, 0) + G(91, 1) +
         G(92, 2) + G(72, 0) + G(73, 1) + G(93, 4) + G(10, x1) + G(20, y1) + G(10, x2) + G(20, y1) + G(10, x2) +
         G(20, y2) + G(10, x1) + G(20, y2) + G(97, 0) + G(75, 0) + G(76, 1) + G(98, 0);
}

std::string FloorPlan() {
  std::string s = G(0, "SECTION") + G(2, "TABLES") + G(0, "TABLE") + G(2, "LAYER") + G(0, "LAYER") +
                  G(2, "WALLS") + G(62, 250) + G(0, "LAYER") + G(2, "NOTES") + G(62, 5) + G(0, "ENDTAB") +
                  G(0, "ENDSEC");
  // A door: its leaf and its swing, drawn in the colour of the insert.
  s += G(0, "SECTION") + G(2, "BLOCKS") + G(0, "BLOCK") + G(2, "DOOR") + G(10, 0.0) + G(20, 0.0) + G(0, "LINE") +
       G(8, "0") + G(62, 0) + G(10, 0.0) + G(20, 0.0) + G(11, 0.0) + G(21, 1.0) + G(0, "ARC") + G(8, "0") +
       G(62, 0) + G(10, 0.0) + G(20, 0.0) + G(40, 1.0) + G(50, 0.0) + G(51, 90.0) + G(0, "ENDBLK") + G(0, "ENDSEC");
  s += G(0, "SECTION") + G(2, "ENTITIES");
  s += Floor(0, 0, 6, 5, 51) + Floor(6, 0, 10, 5, 141) + Floor(0, 5, 10, 8, 31);
  s += Line(0, 0, 10, 0) + Line(10, 0, 10, 8) + Line(10, 8, 0, 8) + Line(0, 8, 0, 0);
  s += Line(6, 0, 6, 2) + Line(6, 3, 6, 5) + Line(0, 5, 2, 5) + Line(3, 5, 10, 5);
  s += Door(6, 2, 90) + Door(2, 5, 0) + Door(4, 0, 0);
  s += Text(0.6, 3.6, 0.55, "KITCHEN", 1) + Text(6.6, 3.6, 0.55, "BATH", 1) + Text(1.0, 6.2, 0.6, "Living room", 5);
  s += G(0, "MTEXT") + G(8, "NOTES") + G(62, 3) + G(10, 0.0) + G(20, 9.6) + G(40, 0.5) + G(71, 1) +
       G(1, "{\\fArial|b1;Ground floor}\\P1:100, all in metres");
  s += G(0, "ELLIPSE") + G(8, "NOTES") + G(62, 6) + G(10, 8.8) + G(20, 6.5) + G(11, 0.8) + G(21, 0.0) +
       G(40, 0.5) + G(41, 0.0) + G(42, 6.283185307);
  // A garden path outside the east wall: a cubic spline through four points.
  s += G(0, "SPLINE") + G(8, "NOTES") + G(62, 3) + G(70, 8) + G(71, 3) + G(72, 8) + G(73, 4) + G(40, 0.0) +
       G(40, 0.0) + G(40, 0.0) + G(40, 0.0) + G(40, 1.0) + G(40, 1.0) + G(40, 1.0) + G(40, 1.0) + G(10, 10.5) +
       G(20, 0.0) + G(10, 13.0) + G(20, 2.0) + G(10, 10.0) + G(20, 5.0) + G(10, 12.5) + G(20, 8.0);
  s += G(0, "ENDSEC") + G(0, "EOF");
  return s;
}

// Base-64 digits of encoded polylines: a value doubled (plus one when
// negative), least significant digit first, the last one from 191.
std::string Encode(int v) {
  unsigned n = v < 0 ? static_cast<unsigned>(-v) * 2 + 1 : static_cast<unsigned>(v) * 2;
  std::string out;
  while (n >= 64) {
    out += static_cast<char>(63 + (n & 63));
    n >>= 6;
  }
  out += static_cast<char>(191 + n);
  return out;
}

std::string Plot() {
  std::string s = "IN;SP1;PW0.3;PA0,0;PD4000,0,4000,3000,0,3000,0,0;";
  s += "SI0.3,0.5;PU200,2500;LBLine types\x03";
  for (int t = 1; t <= 6; ++t)
    s += "LT" + std::to_string(t) + ",8,1;PU200," + std::to_string(2400 - t * 120) + ";PD1800," +
         std::to_string(2400 - t * 120) + ";";
  s += "LT;SP2;FT3,60,45;PU2200,1500;RA3000,2500;SP1;EA3000,2500;";
  s += "SP3;FT4,80,0;PU3100,1500;RA3800,2500;SP1;EA3800,2500;";
  s += "SP4;FT10,40;PU200,200;PM0;PD900,1200,1600,200;PM2;FP;SP1;EP;";
  // An encoded zigzag.
  s += "SP5;PU1900,300;PE";
  for (int i = 0; i < 8; ++i) s += Encode(100) + Encode(i % 2 ? -300 : 300);
  s += ";";
  // A circle in user units of ten plotter units, clipped by the window to
  // its left half.
  s += "SP6;IP0,0,4000,3000;IW2600,200,3200,1300;SC0,400,0,300;PA320,75;CI40;SC;IW;";
  s += "SP1;DI0,1;SI0.3,0.4;PU3900,200;LBrotated\x03";
  return s;
}

}  // namespace

bool AddVectorDemo(VelmoraDoc& doc, const char* titlePath) {
  const std::string folder = DemoPictureFolder(titlePath);
  if (!WriteText(folder + "/plan.dxf", FloorPlan()) || !WriteText(folder + "/chart.plt", Plot())) return false;

  PageNODE* page = AddTourPage(doc, "Vector drawings", 0, 40, nullptr);

  const struct {
    const char* name;
    const char* file;
    RECT box;
  } drawings[] = {{"Plan", "plan.dxf", {30, 60, 310, 270}}, {"Chart", "chart.plt", {330, 60, 610, 270}}};
  int start = 0;
  for (const auto& d : drawings) {
    // A sheet of paper under the drawing, which draws only its lines.
    AddRect(page, "Sheet", RECT{d.box.left - 10, d.box.top - 10, d.box.right + 10, d.box.bottom + 10}, 0xFCFAF4, 1,
            start, 2, 5);
    auto* picture = new ShapeIMAGE(d.box.left, d.box.top, d.box.right, d.box.bottom);
    AddShape(page, d.name, CLS_SHAPEIMAGE, picture, start + 3, 2, 5);
    picture->FileName = d.file;
    picture->DispAttr = 1;  // stretched to the box
    start += 6;
  }
  return true;
}
