/*
 * Builds the pages, objects and sounds from which gallery titles are put together. AddPage makes
 * the page first, then the object builders hang nodes on it, and SaveTitle writes the finished
 * document. The builders that return a node let OnClick and EnterWith add behaviour to it
 * afterwards, both through one shared settings object per node. The small string functions produce
 * the codes that go into a paragraph's prefix or text.
 */
#include "tests/gallery/GalleryPages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "tests/support/TitleObjects.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/TitleWriter.h"
#include "text/formats/ParaText.h"
#include "text/formats/TextContainers.h"
#include "text/layout/TextFrame.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace gallery {

std::filesystem::path SaveTitle(VelmoraDoc& doc, const std::filesystem::path& path) {
  return qztest::TitleWRITER().SaveRuntimeTitle(doc, path.string()) ? path : std::filesystem::path();
}

PageNODE* AddPage(VelmoraDoc& doc, const char* name, int backRgb, const char* next) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = name;
  auto* settings = new PageSCRIPT;
  // Kept in the caller's 0xRRGGBB order, whereas the shapes below pass their colours through
  // Stored, which swaps red and blue.
  settings->BackColor = backRgb;
  settings->PageCaption = name;
  // A null next leaves the page without key actions, as suits a title's last page.
  if (next) {
    auto* key = new KeyboardSCRIPT;
    key->Key = 0x27;  // Right
    key->LinkScript.reset(new LinkSCRIPT);
    key->LinkScript->Type = 2;
    // The link holds a name, not a node, so it may name a page that is added later, as the clip
    // art title does with "Vector".
    key->LinkScript->PageName = next;
    settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    settings->KeyActions->Add(key);
  }
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  return page;
}

// Size(24) gives the units 0x81C, 24, 0. The closing zero is part of the code, so these strings
// must be handled by length, not as zero-terminated text.
std::u16string Size(int size) { return {0x81C, static_cast<char16_t>(size), 0}; }
std::u16string Align(int align) { return {0x404, static_cast<char16_t>(align)}; }
std::u16string Language(int language) { return {0x406, static_cast<char16_t>(language)}; }
// The position is the fifth of eight units: LeftTab(120) gives 0x200, 6, 0, 0, 120, 0, 0, 0.
std::u16string LeftTab(int position) { return {0x200, 6, 0, 0, static_cast<char16_t>(position), 0, 0, 0}; }

std::u16string Code(int kind, int value, long long extra) {
  WCHAR code[16];
  const int n = MakeFormatCode(code, static_cast<DWORD>(kind), value, static_cast<std::intptr_t>(extra));
  // The length is the count MakeFormatCode returns, so zero units inside a code are kept.
  return std::u16string(reinterpret_cast<const char16_t*>(code), static_cast<std::size_t>(n));
}

ShapeTxtFRAME* AddTextFrame(PageNODE* page, const char* name, RECT box, const std::vector<PARA>& paragraphs,
                            int fillRgb, bool vertical) {
  RegisterTextClasses();
  auto* frame = new ShapeTxtFRAME(box.left, box.top, box.right, box.bottom);
  frame->BrushColor1 = Stored(fillRgb);
  frame->PenLineType = 0;
  if (frame->Fill) frame->Fill->Type = FILL_SOLID;
  frame->Frame.MarginLeft = frame->Frame.MarginRight = 8;
  frame->Frame.MarginTop = 6;
  if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
  for (const PARA& para : paragraphs) {
    auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
    // Both lengths are passed explicitly because the codes may contain zero units.
    p->SetContent(reinterpret_cast<const WCHAR*>(para.prefix.data()), static_cast<int>(para.prefix.size()),
                  reinterpret_cast<const WCHAR*>(para.text.data()), static_cast<int>(para.text.size()));
  }
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
  node->SetObject(frame);
  return frame;
}

ObjectNODE* AddBox(PageNODE* page, const char* name, RECT box, int rgb) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  // Stored turns 0xF0C020 into 0x20C0F0.
  rect->BrushColor1 = Stored(rgb);
  rect->PenColor = Stored(0x202020);
  rect->PenLineType = 1;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
  return node;
}

namespace {
// Creates the settings on first use and hands back the same ones later, so OnClick and EnterWith
// can be called in either order without undoing each other.
ObjectSCRIPT* SettingsOf(ObjectNODE* node) {
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return node->GetObjectScript();
}
}  // namespace

void OnClick(ObjectNODE* node, const char* program) {
  ObjectSCRIPT* settings = SettingsOf(node);
  // A second call on the same node replaces the earlier program instead of adding to it.
  settings->LBUp.reset(new FeedbackSCRIPT);
  settings->LBUp->ProgramText = program;
}

void EnterWith(ObjectNODE* node, int start, int mode, int during) {
  ObjectSCRIPT* settings = SettingsOf(node);
  // An existing entry script is kept, and only the three values below are overwritten.
  if (!settings->EnterScript) settings->EnterScript.reset(new EnterSCRIPT);
  settings->EnterScript->StartTime = start;
  settings->EnterScript->Mode = mode;
  settings->EnterScript->During = during;
}

// A tone that dies away, 22050 Hz mono 16-bit PCM.
std::vector<unsigned char> ToneWave(double hertz, double seconds) {
  // The frame count is cut to a whole number: half a second gives 11025 frames, hence 22050 bytes
  // of samples.
  const int rate = 22050, frames = static_cast<int>(rate * seconds);
  std::vector<unsigned char> out;
  auto put = [&](std::uint32_t v, int bytes) {
    // Writes the lowest byte first, the order wave files require.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  for (char c : std::string("RIFF")) out.push_back(static_cast<unsigned char>(c));
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 2 a frame,
  // so 22086 for half a second.
  put(36 + frames * 2, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<unsigned char>(c));
  // In order: format chunk length, PCM, one channel, frames a second, bytes a second, bytes a
  // frame, bits a sample.
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<unsigned char>(c));
  put(frames * 2, 4);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The last factor rises over the first 64 frames, about 3 ms, so the tone starts without a
    // click. The decay leaves about 14 percent of the level after one second.
    const double v = std::exp(-2.0 * t) * std::sin(2 * 3.14159265358979 * hertz * t) * std::min(1.0, i / 64.0);
    // No factor exceeds 1 in size, so samples stay within 16000 either way and fit 16 bits.
    // Negative ones are written in two's complement, -1 as FF FF.
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 16000)), 2);
  }
  return out;
}

ObjectNODE* AddButton(PageNODE* page, const char* name, RECT box, const char* caption, const char* program) {
  auto* button = new ShapeBUTTON(box.left, box.top, box.right, box.bottom);
  button->ButtonType = BT_PUSH;
  button->Caption = caption;
  button->PenColor = 0;
  ObjectNODE* node = qztest::AddObject(page, name, CLS_SHAPEBUTTON, button);
  OnClick(node, program);
  return node;
}

}  // namespace gallery
