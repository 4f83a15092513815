// The demo's formula page: a text frame whose lines hold formulas in the
// running text, a formula set as a block of its own, and a note set apart
// at half the size.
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

  auto* frame = new ShapeTxtFRAME(40, 40, 600, 440);
  frame->Frame.MarginLeft = frame->Frame.MarginRight = 8;
  frame->Frame.MarginTop = 6;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());

  const std::u16string size = {0x81C, 28, 0};
  AddParagraph(section, size,
               u"Formulas stand in the text: " + Formula(u"x^2+y^2=r^2") + u", a fraction " +
                   Formula(u"\\frac{a+b}{2}") + u" and a root " + Formula(u"\\sqrt{x_1^2+x_2^2}") + u".");
  AddParagraph(section, size, u"A formula set apart, centred below:" + Formula(u"\\sum_{i=1}^{n} i = {n(n+1)} \\over 2",
                                                                         0x1000 + 0x2000));
  AddParagraph(section, size,
               u"Integrals " + Formula(u"\\int_0^1 f(x)\\,dx") + u", matrices " +
                   Formula(u"\\left( \\matrix{a & b \\cr c & d} \\right)") + u" and " +
                   SmallText(u"(a note at half the size)", 0x2000) + u".");

  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Formulas";
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
  node->SetObject(frame);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
}
