// The demo's page of pictures and buttons. The pictures are Windows bitmaps
// drawn and written here, into the picture folder beside the title file: a
// landscape shown at its own size and stretched, a badge whose magenta background is
// its transparent key, the two faces of a picture button, and the three
// kinds of drawn buttons.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shapes/DrawOBJ.h"
#include "shapes/MediaObjects.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"
#include "tools/demotitle/DemoPages.h"

namespace {

using PIXEL = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB

// A 24-bit bottom-up Windows bitmap of w x h.
bool WriteBitmap(const std::string& path, int w, int h, const PIXEL& pixel) {
  const int stride = (w * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(stride) * h, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()));
  put(10, 54);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(w));
  put(22, static_cast<std::uint32_t>(h));
  b[26] = 1, b[28] = 24;
  put(38, 3780), put(42, 3780);  // 96 dots per inch
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = pixel(x, y);
      std::uint8_t* p = &b[54 + static_cast<std::size_t>(h - 1 - y) * stride + 3 * x];
      p[0] = static_cast<std::uint8_t>(c), p[1] = static_cast<std::uint8_t>(c >> 8), p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t) {
  auto ch = [&](int s) {
    return static_cast<std::uint32_t>(((a >> s) & 255) * (1 - t) + ((b >> s) & 255) * t + 0.5) << s;
  };
  return ch(16) | ch(8) | ch(0);
}

std::uint32_t Landscape(int x, int y) {
  const double hill = 62 + 12 * std::sin(x / 17.0) + 6 * std::sin(x / 5.3);
  if (y > hill) return Mix(0x3C8C32, 0x1E4A1A, (y - hill) / 40.0);
  const double dx = x - 118, dy = y - 26;
  if (dx * dx + dy * dy < 144) return 0xF8D030;
  return Mix(0x5090E0, 0xD8ECFF, y / 70.0);
}

std::uint32_t Badge(int x, int y) {
  const double dx = x - 31.5, dy = y - 31.5, r = std::sqrt(dx * dx + dy * dy);
  if (r > 30) return 0xFF00FF;
  if (r > 26) return 0x804000;
  return std::abs(dx) < 6 || std::abs(dy) < 6 ? 0xFFFFFF : 0xF09020;
}

PIXEL Face(bool down) {
  return [down](int x, int y) -> std::uint32_t {
    if (x == 0 || y == 0 || x == 95 || y == 31) return 0x202020;
    const bool lit = down ? (x > 93 || y > 29) : (x < 3 || y < 3);
    const bool dark = down ? (x < 3 || y < 3) : (x > 92 || y > 28);
    if (lit) return 0xF0F0FF;
    if (dark) return 0x30305A;
    const bool arrow = x > 38 + (down ? 2 : 0) && x < 58 + (down ? 2 : 0) && std::abs(y - 16 - (down ? 1 : 0)) < (58 - x) / 2;
    return arrow ? 0xFFFFFF : Mix(0x4060C0, 0x2A3F8A, y / 32.0);
  };
}

template <class OBJECT>
OBJECT* Add(PageNODE* page, const char* name, int classCode, OBJECT* object, int start) {
  AddShape(page, name, classCode, object, start, 2, 5);
  return object;
}

ShapeIMAGE* AddPicture(PageNODE* page, const char* name, const char* file, RECT box, int dispAttr, int start) {
  auto* p = Add(page, name, CLS_SHAPEIMAGE, new ShapeIMAGE(box.left, box.top, box.right, box.bottom), start);
  p->FileName = file;
  p->DispAttr = dispAttr;
  return p;
}

ShapeBUTTON* AddButton(PageNODE* page, const char* name, int type, RECT box, const char* caption, int state,
                       int start) {
  auto* b = Add(page, name, CLS_SHAPEBUTTON, new ShapeBUTTON(box.left, box.top, box.right, box.bottom), start);
  b->ButtonType = type;
  b->Caption = caption;
  b->CurState = state;
  b->PenColor = 0;
  return b;
}

}  // namespace

// Writes the pictures next to the title and adds the page "Pictures" at the
// end of the tour: the last page so far goes on to it after a while, and the
// space key goes back to "Welcome". Answers false when a picture could not
// be written.
bool AddPicturePage(VelmoraDoc& doc, const char* titlePath) {
  // The title's pictures live in its picture folder, "image".
  const std::string folder = DemoPictureFolder(titlePath);
  PageNODE* last = nullptr;
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext)) last = p;
  if (PageSCRIPT* before = last ? last->GetPageScript() : nullptr; before && !before->AutoLink) {
    before->HoldTime = 30;
    before->AutoLink.reset(new LinkSCRIPT);
    before->AutoLink->PageName = "Pictures";
  }
  if (!WriteBitmap(folder + "/landscape.bmp", 160, 100, Landscape) || !WriteBitmap(folder + "/badge.bmp", 64, 64, Badge) ||
      !WriteBitmap(folder + "/up.bmp", 96, 32, Face(false)) || !WriteBitmap(folder + "/down.bmp", 96, 32, Face(true)))
    return false;
  PageNODE* page = AddTourPage(doc, "Pictures", 0xF0F0F0, 0, nullptr);

  AddPicture(page, "Landscape", "landscape.bmp", RECT{40, 40, 240, 160}, 0, 0);
  AddPicture(page, "Stretched", "landscape.bmp", RECT{280, 40, 600, 240}, 1, 5);
  auto* panel = new ShapeRECT(40, 190, 240, 280);
  panel->BrushColor1 = 0x70B0C0;  // stored with red in the low byte
  panel->PenLineType = 1;
  if (panel->Fill) panel->Fill->Type = FILL_SOLID;
  Add(page, "Panel", CLS_SHAPERECT, panel, 10);
  ShapeIMAGE* badge = AddPicture(page, "Badge", "badge.bmp", RECT{108, 203, 172, 267}, 0, 12);
  badge->Transparent = 1;
  badge->TransColor = 0xFF00FF;
  AddButton(page, "Push", BT_PUSH, RECT{40, 320, 160, 350}, "Push", 0, 15);
  AddButton(page, "Pressed", BT_PUSH, RECT{180, 320, 300, 350}, "Pressed", 1, 16);
  AddButton(page, "Check", BT_CHECK, RECT{40, 370, 200, 390}, "Sound on", 1, 17);
  AddButton(page, "Radio", BT_RADIO, RECT{40, 400, 200, 420}, "Large print", 1, 18);
  AddButton(page, "Radio2", BT_RADIO, RECT{40, 425, 200, 445}, "Small print", 0, 18);
  ShapeBUTTON* pictured = AddButton(page, "Next", BT_PUSH, RECT{340, 320, 436, 352}, "", 0, 20);
  pictured->UseImage = 1;
  pictured->UpImageFile = "up.bmp";
  pictured->DownImageFile = "down.bmp";
  return true;
}
