// The transition pages of the demo title: three pages that enter and leave
// through whole-page transitions of each kind (regions, cells, piece lists)
// and one whose objects come together, each through a transition of its own;
// they follow the "Welcome" page and lead on to wherever it led.
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"
#include "tools/demotitle/DemoPages.h"

namespace {

struct TransitionPAGE {
  const char* name;
  int colour;       // stored colour word (red in the low byte)
  int enterMode;    // transition of the whole page
  int exitMode;
  const char16_t* heading;  // the text of its heading bar
};

constexpr TransitionPAGE kPages[] = {
    {"Transitions", 0xC0E8F8, 26, 25, u"Page transitions: regions"},
    {"Cells", 0xD0F0D0, 41, 64, u"Page transitions: cells"},
    {"Pieces", 0xF0D8E8, 55, 58, u"Page transitions: pieces"},
    {"Objects", 0xE8E8E8, 0, 0, nullptr},
};
// The transitions of the objects on the last page, one after another.
constexpr int kObjectModes[6] = {45, 29, 3, 34, 57, 62};

ScriptBASE* Box(RECT r, int colour) {
  auto* rect = new ShapeRECT(r.left, r.top, r.right, r.bottom);
  rect->BrushColor1 = colour;
  rect->PenColor = 0x202020;
  rect->PenLineType = 1;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  return rect;
}

ObjectNODE* AddBox(PageNODE* page, const char* name, RECT r, int colour, int mode, int start) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  node->SetObject(Box(r, colour));
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  EnterSCRIPT* enter = node->GetObjectScript()->EnterScript.get();
  if (!enter) {
    node->GetObjectScript()->EnterScript.reset(new EnterSCRIPT);
    enter = node->GetObjectScript()->EnterScript.get();
  }
  enter->Mode = mode;
  enter->During = 12;
  enter->StartTime = start;
  enter->BlockRate = 2;
  return node;
}

LinkSCRIPT* LinkTo(const CString& page) {
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = page;
  return link;
}

}  // namespace

void AddTransitionDemo(VelmoraDoc& doc) {
  PageNODE* welcome = doc.FindTopPage("Welcome");
  PageSCRIPT* first = welcome ? welcome->GetPageScript() : nullptr;
  CString after = first && first->AutoLink ? first->AutoLink->PageName : CString("Welcome");
  const int count = static_cast<int>(sizeof kPages / sizeof kPages[0]);
  for (int i = 0; i < count; ++i) {
    const TransitionPAGE& p = kPages[i];
    CString next = i + 1 < count ? CString(kPages[i + 1].name) : after;
    PageNODE* page = doc.AddNewTopPage();
    page->m_strName = p.name;
    auto* settings = new PageSCRIPT;
    settings->BackColor = p.colour;
    settings->PageCaption = p.name;
    settings->EnterOption = 0;
    settings->EnterScript->Mode = p.enterMode;
    settings->EnterScript->During = 15;
    settings->EnterScript->BlockRate = 3;
    settings->ExitOption = 0;
    settings->ExitScript->Mode = p.exitMode;
    settings->ExitScript->During = 12;
    settings->ExitScript->BlockRate = 3;
    settings->AfterEnter = 1;
    settings->HoldTime = 40;
    settings->AutoLink.reset(LinkTo(next));
    // Space moves on at once.
    auto* key = new KeyboardSCRIPT;
    key->Key = 0x20;
    key->LinkScript.reset(LinkTo(next));
    settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    settings->KeyActions->Add(key);
    page->SetPageScript(settings);
    page->m_nFlags |= LF_LOADED;
    AddBox(page, "Background", RECT{0, 0, 640, 480}, p.colour, 0, 0);
    const int colours[3] = {0x3030D0, 0x40B040, 0xD05030};
    if (p.enterMode) {
      AddHeading(page, "Band", RECT{40, 40, 600, 140}, 0x3060A0, p.heading, 28, 0, 0, 12);
      for (int k = 0; k < 3; ++k)
        AddBox(page, "Box", RECT{60 + k * 190, 200, 200 + k * 190, 420}, colours[k], 0, 0);
      continue;
    }
    settings->EnterOption = 2;
    for (int k = 0; k < 6; ++k) {
      RECT r{40 + (k % 3) * 200, 40 + (k / 3) * 220, 220 + (k % 3) * 200, 240 + (k / 3) * 220};
      AddBox(page, "Box", r, colours[k % 3], kObjectModes[k], k * 8);
    }
  }
  if (!first) return;
  first->AutoLink.reset(LinkTo(kPages[0].name));
  if (first->KeyActions && first->KeyActions->GetCount() > 0) {
    if (auto* key = dynamic_cast<KeyboardSCRIPT*>(first->KeyActions->GetObjectAt(0)))
      key->LinkScript.reset(LinkTo(kPages[0].name));
  }
}
