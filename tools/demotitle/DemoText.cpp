// The demo's text page: a text frame with Latin and Chinese text, a hot-text
// word that links to the first page, pinyin over the Chinese line, and a
// paragraph of text effects: underlines, emphasis marks, ruby, a slanted
// run and a two-line group.
#include <string>

#include "shapes/FillRecords.h"
#include "text/formats/ParaText.h"
#include "text/layout/TextFrame.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"
#include "tools/demotitle/DemoPages.h"

namespace {

void Append(std::u16string& out, const WCHAR* units, int n) {
  out.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
}

ParaGRAPH* AddParagraph(ParaSECTION* section, const std::u16string& prefix, const std::u16string& text) {
  auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
  p->SetContent(reinterpret_cast<const WCHAR*>(prefix.data()), static_cast<int>(prefix.size()),
                reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
  return p;
}

}  // namespace

ObjectNODE* AddHeading(PageNODE* page, const char* name, RECT box, int fillRgb, const char16_t* text, int size,
                       int start, int mode, int during) {
  RegisterTextClasses();
  auto* frame = new ShapeTxtFRAME(box.left, box.top, box.right, box.bottom);
  // Drawing objects store their colours with red in the low byte.
  frame->BrushColor1 = ((fillRgb & 0xFF) << 16) | (fillRgb & 0xFF00) | ((fillRgb >> 16) & 0xFF);
  frame->PenColor = 0x202020;
  frame->PenLineType = 2;
  if (frame->Fill) frame->Fill->Type = FILL_SOLID;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
  section->m_nFlags = 0x10 | 1;  // the lines stand in the middle of the frame
  // Base size, centred lines.
  const std::u16string prefix = {0x81C, static_cast<char16_t>(size), 0, 0x404, 0};
  std::u16string line;
  WCHAR code[16];
  Append(line, code, MakeFormatCode(code, 8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(2))));  // white
  line += text;
  AddParagraph(section, prefix, line);
  return AddShape(page, name, CLS_SHAPETXTFRAME, frame, start, mode, during);
}

// Adds the page "Text" at the end of the tour; its hot word leads back to
// the first page.
bool AddTextDemo(VelmoraDoc& doc) {
  RegisterTextClasses();
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Text";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0xF8F0E8;
  settings->PageCaption = "Text";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;

  auto* frame = new ShapeTxtFRAME(40, 40, 600, 396);
  frame->ScrollBar = 1;
  frame->Frame.MarginLeft = frame->Frame.MarginRight = 8;
  frame->Frame.MarginTop = 6;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());

  // Base size 24 for every paragraph, lines set flush left; the Chinese one
  // asks for pinyin. Justified lines (the default alignment) would also spread
  // a paragraph's last line whenever it fills half the width or more.
  const std::u16string size = {0x81C, 24, 0, 0x404, 15};
  AddParagraph(section, size,
               u"Text frames lay rich text out in lines: pair spacing, justification and breaks follow "
               u"the character classes, and long lines wrap inside the frame.");
  std::u16string chinese;
  WCHAR code[16];
  Append(chinese, code, MakeFormatCode(code, 19, 1, 0));  // pinyin above the ideographs
  chinese += u"\u4E2D\u6587\u6392\u7248\uFF1A\u6C49\u5B57\u4E0E\u62FC\u97F3\u3002";
  AddParagraph(section, size, chinese);
  std::u16string link = u"Click ";
  Append(link, code, MakeFormatCode(code, kHotTextKind, 0, 1));
  Append(link, code, MakeFormatCode(code, 8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(5))));
  link += u"here";
  Append(link, code, MakeFormatCode(code, 134, 31, 0));
  Append(link, code, MakeFormatCode(code, 8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(0))));
  link += u" to go back to the first page.";
  AddParagraph(section, size, link);

  std::u16string effects = u"Runs can be ";
  Append(effects, code, MakeFormatCode(code, 133, 0, 0));  // underline style 0
  effects += u"underlined";
  Append(effects, code, MakeFormatCode(code, 134, 0, 0));
  effects += u" or ";
  Append(effects, code, MakeFormatCode(code, 133, 6, 0));  // wavy underline
  effects += u"wavy";
  Append(effects, code, MakeFormatCode(code, 134, 6, 0));
  effects += u", ideographs take emphasis marks ";
  Append(effects, code, MakeFormatCode(code, 133, 19, 0));  // a dot well above
  effects += u"重点";
  Append(effects, code, MakeFormatCode(code, 134, 19, 0));
  effects += u", a ruby ";
  // The ruby text {15, 256, text, 21} stands over the group {4, base, 5}.
  const WCHAR ruby[] = {15, 256, 'z', 'h', 0xF9, 'y', 0x12B, 'n', 21, 4, 0x6CE8, 0x97F3, 5};
  Append(effects, ruby, static_cast<int>(sizeof ruby / sizeof ruby[0]));
  effects += u", ";
  Append(effects, code, MakeFormatCode(code, 3, 150000, 0));  // a slant of 15 degrees
  effects += u"slanted letters";
  Append(effects, code, MakeFormatCode(code, 3, 0, 0));
  effects += u" and a group in two small lines ";
  const WCHAR group[] = {19, 258, 22, 0xF8F1, 0x4E24, 0x884C, 0x5C0F, 0x5B57, 0x6CE8, 0x91CA, 21};
  Append(effects, group, static_cast<int>(sizeof group / sizeof group[0]));
  effects += u".";
  AddParagraph(section, size, effects);

  auto* hot = new HotTXT;
  hot->ID = 1;
  hot->Feedback.reset(new FeedbackSCRIPT);
  hot->Feedback->LinkScript.reset(new LinkSCRIPT);
  hot->Feedback->LinkScript->Type = 2;  // the page it names, not the next one
  hot->Feedback->LinkScript->PageName = "Welcome";
  frame->HotTxtArray->Add(hot);

  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p != page && !p->m_pNext->m_pNext && p->GetPageScript()) {
      // The page before this one goes on to it after a while.
      PageSCRIPT* before = p->GetPageScript();
      if (!before->AutoLink) {
        before->HoldTime = 30;
        before->AutoLink.reset(new LinkSCRIPT);
        before->AutoLink->Type = 2;
        before->AutoLink->PageName = "Text";
      }
    }

  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Story";
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
  node->SetObject(frame);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return true;
}
