// The demo's animations: a turning bar as an FLC and a pulsing disc as a GIF,
// both made here frame by frame and written into the title's "anim" folder,
// and a page on which they play, reached from the sounds page.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "tests/support/AnimWriters.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

using qztest::Bytes;

// A bar turning about the centre of a size x size square over `frames`
// frames: the first frame full, the others byte deltas, the last the ring
// frame back to the first.
Bytes TurningBar(int size, int frames) {
  std::vector<qztest::RGB> colours(256, qztest::RGB{0, 0, 0});
  colours[1] = {250, 245, 230};
  colours[2] = {200, 60, 40};
  colours[3] = {40, 90, 180};
  auto picture = [&](int k) {
    Bytes p(static_cast<std::size_t>(size) * size, 1);
    const double a = 3.14159265358979 * k / (frames - 1);
    const double c = size / 2.0, dx = std::cos(a), dy = std::sin(a);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double u = x - c, v = y - c;
        const double along = u * dx + v * dy, across = -u * dy + v * dx;
        if (std::abs(along) < size * 0.42 && std::abs(across) < size * 0.07) p[static_cast<std::size_t>(y) * size + x] = 2;
        else if (u * u + v * v < 36) p[static_cast<std::size_t>(y) * size + x] = 3;
      }
    return p;
  };
  std::vector<qztest::FlicFRAME> list;
  Bytes previous = picture(0);
  list.push_back({{qztest::ColourChunk(0, colours), qztest::ByteRunChunk(previous, size, size)}});
  for (int k = 1; k < frames; ++k) {
    Bytes next = picture(k % (frames - 1));
    list.push_back({{qztest::ByteDeltaChunk(previous, next, size, size)}});
    previous = next;
  }
  return qztest::FlicFile(0xAF12, size, size, 80, list, frames - 1);
}

// A disc that grows and shrinks, one image a step.
Bytes PulsingDisc(int size, int steps) {
  qztest::GifSPEC spec;
  spec.width = spec.height = size;
  spec.globalColours = {{240, 240, 220}, {30, 150, 90}, {250, 200, 40}, {0, 0, 0}};
  spec.application = true;
  for (int k = 0; k < steps; ++k) {
    qztest::GifIMAGE im;
    im.width = im.height = size;
    im.hasControl = true;
    im.delay = 12;
    const double r = size * (0.15 + 0.3 * std::sin(3.14159265358979 * k / steps));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double u = x - size / 2.0, v = y - size / 2.0, d = std::sqrt(u * u + v * v);
        im.pixels.push_back(static_cast<std::uint8_t>(d < r ? 1 : d < r + 4 ? 2 : 0));
      }
    spec.images.push_back(im);
  }
  return qztest::GifFile(spec);
}

void AddAnimation(PageNODE* page, const char* name, const char* file, RECT box) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_OBJECTANIMATE);
  auto* anim = new ObjectANIMATE(file);
  anim->_Left = box.left * 8;
  anim->_Top = box.top * 8;
  anim->_Right = box.right * 8;
  anim->_Bottom = box.bottom * 8;
  anim->CanOverlay = 1;  // drawn into the page, not in a window of its own
  anim->Times = 0;       // endless
  node->SetObject(anim);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!settings->EnterScript) settings->EnterScript.reset(new EnterSCRIPT);
  settings->EnterScript->During = 1;
}

// The page's colour behind its objects, as a page-size rectangle.
void AddBackdrop(PageNODE* page, int colour) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Background";
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(0, 0, 640, 480);
  rect->BrushColor1 = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  rect->PenLineType = 0;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
}

}  // namespace

// Writes the animations beside the title and adds the page "Animation" after
// the sounds page.
bool AddAnimationDemo(VelmoraDoc& doc, const char* titlePath) {
  const std::filesystem::path folder = std::filesystem::path(titlePath).parent_path() / "anim";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!qztest::WriteFileBytes((folder / "bar.flc").string(), TurningBar(160, 13)) ||
      !qztest::WriteFileBytes((folder / "disc.gif").string(), PulsingDisc(120, 10)))
    return false;
  doc.m_pTitleScript->AnimDir = "anim";

  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Animation";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0xE8E0F0;
  settings->PageCaption = "Animation";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  AddBackdrop(page, 0xE8E0F0);
  AddAnimation(page, "Bar", "bar.flc", RECT{80, 140, 240, 300});
  AddAnimation(page, "Disc", "disc.gif", RECT{360, 160, 480, 280});

  // The page joins the tour after "Sounds": that page leads here, and this
  // one on to wherever it led (after four seconds, or at once with space).
  PageNODE* from = nullptr;
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p->m_strName == "Sounds") from = p;
  PageSCRIPT* before = from ? from->GetPageScript() : nullptr;
  if (!before) return true;
  CString next = before->AutoLink ? before->AutoLink->PageName : CString("Welcome");
  if (before->HoldTime == 0) before->HoldTime = 40;
  before->AutoLink.reset(new LinkSCRIPT);
  before->AutoLink->PageName = "Animation";
  settings->HoldTime = 40;
  settings->AutoLink.reset(new LinkSCRIPT);
  settings->AutoLink->PageName = next;
  auto* key = new KeyboardSCRIPT;
  key->Key = 0x20;
  key->LinkScript.reset(new LinkSCRIPT);
  key->LinkScript->PageName = next;
  settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  settings->KeyActions->Add(key);
  return true;
}
