// The demo's page of adjustable shape parts: a few members entering one
// after another, one of them turned, on the tour after the colours.
#include <initializer_list>

#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/parts/PartFrame.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

// Colours as the drawing objects store them, red in the low byte.
int StoredColour(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

struct DEMO_PART {
  int n;
  const char* name;
  RECT box;  // pixels
  int colour;
  double angle;
};

void AddPart(PageNODE* page, const DEMO_PART& d, int start) {
  const POINT at{d.box.left, d.box.top};
  ScriptBASE* object = CreateDrawPart(PartCode(d.n), &at);
  if (!object) return;
  DrawOBJ* part = object->AsDrawObject();
  // Dragged out from its corner as the editor does, so that the adjust
  // parameters take the proportions of a new part.
  part->DragHandle(4, (d.box.right - d.box.left) * 8, (d.box.bottom - d.box.top) * 8, 0);
  part->BrushColor1 = StoredColour(d.colour);
  part->PenColor = StoredColour(0x202020);
  part->PenLineType = 2;
  if (d.angle != 0.0) part->RotateAboutCenter(d.angle, 0.0);
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = d.name;
  node->m_nClassCode = static_cast<WORD>(PartCode(d.n));
  node->SetObject(object);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!settings->EnterScript) settings->EnterScript.reset(new EnterSCRIPT);
  settings->EnterScript->StartTime = start;
  settings->EnterScript->Mode = 2;
  settings->EnterScript->During = 5;
}

PageNODE* FindTopPage(VelmoraDoc& doc, const char* name) {
  for (PageNODE* page = doc.GetFirstPage(); page; page = static_cast<PageNODE*>(page->m_pNext))
    if (page->m_strName == name) return page;
  return nullptr;
}

}  // namespace

// Adds the page "Parts" to the tour, after the page "Colours".
void AddPartsDemo(VelmoraDoc& doc) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Parts";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0xF8F0E0;
  settings->PageCaption = "Parts";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  const DEMO_PART parts[] = {
      {100, "Star", {40, 40, 180, 170}, 0xF0C020, 0.0},      {0, "Ring", {230, 40, 370, 170}, 0x3080D0, 0.0},
      {66, "Curved arrow", {430, 40, 600, 170}, 0x40B060, 0.0}, {12, "Box", {40, 250, 180, 400}, 0xD06040, 0.0},
      {159, "Cloud", {250, 230, 420, 340}, 0xFFFFFF, 0.0},    {56, "Four ways", {460, 250, 600, 400}, 0xC050C0, 0.4},
  };
  int start = 0;
  for (const DEMO_PART& d : parts) {
    AddPart(page, d, start);
    start += 6;
  }
  // The page joins the tour after "Colours": that page leads here, and this
  // one on to wherever it led (after three seconds, or at once with space).
  PageNODE* from = FindTopPage(doc, "Colours");
  PageSCRIPT* before = from ? from->GetPageScript() : nullptr;
  if (!before) return;
  CString next = before->AutoLink ? before->AutoLink->PageName : CString("Welcome");
  before->HoldTime = 30;
  before->AutoLink.reset(new LinkSCRIPT);
  before->AutoLink->PageName = "Parts";
  settings->HoldTime = 30;
  settings->AutoLink.reset(new LinkSCRIPT);
  settings->AutoLink->PageName = next;
  auto* key = new KeyboardSCRIPT;
  key->Key = 0x20;
  key->LinkScript.reset(new LinkSCRIPT);
  key->LinkScript->PageName = next;
  settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  settings->KeyActions->Add(key);
}
