// The demo's formula page: a text frame whose lines hold formulas in the
// running text, a formula set as a block of its own, a block in the middle
// of its span with the text going on at both sides, and a note set apart at
// half the size; beside it a vertical frame with a formula in its column,
// digits set across the column and a formula block.
#include <string>

#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/inline/InlineElements.h"
#include "text/layout/TextFrame.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

// A formula field with the given placement word (32: in the line).
std::u16string Formula(const char16_t* source, WORD placement = 32) {
  TechObjINFO info;
  info.Kind = placement;
  info.SetText(reinterpret_cast<const WCHAR*>(source), -1);
  std::u16string out(std::char_traits<char16_t>::length(source) + 11, u'\0');
  MakeFormulaField(reinterpret_cast<WCHAR*>(out.data()), info);
  return out;
}

// A text field at a scale of the current size (2.14).
std::u16string SmallText(const char16_t* text, int scale) {
  std::u16string out = {TE_FIELD, kFieldText};
  WCHAR numbers[6];
  const int values[3] = {scale, 0, 0};
  PackNumbers(numbers, values, 3);
  out.append(reinterpret_cast<const char16_t*>(numbers), 6);
  out += static_cast<char16_t>(TE_SEPARATOR);
  out += text;
  out += static_cast<char16_t>(TE_CLOSE);
  return out;
}

void AddParagraph(ParaSECTION* section, const std::u16string& prefix, const std::u16string& text) {
  auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
  p->SetContent(reinterpret_cast<const WCHAR*>(prefix.data()), static_cast<int>(prefix.size()),
                reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
}

// A text frame with side and top margins and one empty section.
ShapeTxtFRAME* NewFrame(const RECT& box, int side, int top, bool vertical, ParaSECTION** section) {
  auto* frame = new ShapeTxtFRAME(box.left, box.top, box.right, box.bottom);
  if (vertical) frame->Frame.FrameFlag |= 0x10000;
  frame->Frame.MarginLeft = frame->Frame.MarginRight = side;
  frame->Frame.MarginTop = top;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  *section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
  return frame;
}

void AddFrame(PageNODE* page, const char* name, ShapeTxtFRAME* frame) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
  node->SetObject(frame);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
}

}  // namespace

// Adds the page "Formulas" after the text page, which goes on to it after a
// while.
void AddFormulaDemo(VelmoraDoc& doc) {
  RegisterTextClasses();
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Formulas";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0xFFF8F0;
  settings->PageCaption = "Formulas";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p->m_strName == "Text" && p->GetPageScript() && !p->GetPageScript()->AutoLink) {
      p->GetPageScript()->HoldTime = 30;
      p->GetPageScript()->AutoLink.reset(new LinkSCRIPT);
      p->GetPageScript()->AutoLink->PageName = "Formulas";
    }
  page->m_nFlags |= LF_LOADED;

  ParaSECTION* section = nullptr;
  auto* frame = NewFrame(RECT{25, 30, 450, 455}, 8, 6, false, &section);

  const std::u16string size = {0x81C, 18, 0};
  AddParagraph(section, size,
               u"Formulas stand in the text: " + Formula(u"x^2+y^2=r^2") + u", a fraction " +
                   Formula(u"\\frac{a+b}{2}") + u" and a root " + Formula(u"\\sqrt{x_1^2+x_2^2}") + u".");
  AddParagraph(section, size, u"A formula set apart, centred below:" + Formula(u"\\sum_{i=1}^{n} i = {n(n+1)} \\over 2",
                                                                         0x1000 + 0x2000));
  AddParagraph(section, size,
               u"Integrals " + Formula(u"\\int_0^1 f(x)\\,dx") + u", matrices " +
                   Formula(u"\\left( \\matrix{a & b \\cr c & d} \\right)") + u" and " +
                   SmallText(u"(a note at half size)", 0x2000) + u".");

  AddParagraph(section, size,
               u"A block in the middle of its line" + Formula(u"\\matrix{1 & 0 \\cr 0 & 1}", 0x6000 + 0x2000) +
                   u" lets the text go on at both of its sides, row by row, and below it again.");
  AddFrame(page, "Formulas", frame);

  // Vertical text: lines run down and from right to left; the formula turns
  // with its column, the year stands across it, and a block takes a column
  // of its own.
  ParaSECTION* columnSection = nullptr;
  auto* column = NewFrame(RECT{465, 30, 615, 455}, 6, 8, true, &columnSection);
  const std::u16string columnSize = {0x81C, 20, 0};
  AddParagraph(columnSection, columnSize,
               u"\u516C\u5F0F" + Formula(u"a^2+b^2=c^2") + u"\u662F" + SmallText(u"2026", 0) + u"\u5E74");
  AddParagraph(columnSection, columnSize, u"\u6839" + Formula(u"\\sqrt{x+1}", 0x6000) + u"\u53F7");
  AddFrame(page, "Vertical formulas", column);
}
