// The interaction pages of the demo: a page with a button that links to a
// second page, whose objects move and flash while they hold, and a key that
// comes back from there.
#include "shapes/DrawOBJ.h"
#include "title/SettingsScripts.h"
#include "tools/demotitle/DemoInteraction.h"

namespace {

// Swaps the red and blue bytes and leaves green in place: 0x3070D0 becomes 0xD07030. Bits above
// the low 24 are dropped.
int Stored(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

ObjectNODE* AddBox(PageNODE* page, const char* name, RECT box, int colour) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = Stored(colour);
  rect->PenColor = Stored(0x202020);
  rect->PenLineType = 2;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
  return node;
}

// backColor goes into the page settings as given, while AddBox swaps its bytes for the shape, so
// callers pass 0xRRGGBB once for both.
PageNODE* AddLoadedPage(VelmoraDoc& doc, const char* name, int backColor) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = name;
  auto* settings = new PageSCRIPT;
  settings->BackColor = backColor;
  settings->PageCaption = name;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  // AddBox gives each box an outline, so it is taken off again here for the box that fills the 640
  // x 480 page.
  AddBox(page, "Background", RECT{0, 0, 640, 480}, backColor)->GetObject()->AsDrawObject()->SetPenLineType(0);
  return page;
}

// The caller must take over the returned link; the callers here hand it straight to a reset().
LinkSCRIPT* LinkToPage(const char* name) {
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = name;
  return link;
}

}  // namespace

// With a null page the item gets no Feedback and so no link, as for the menu's own title at level
// 0.
MenuITEM* AddMenuItem(ScriptARRAY* menus, int level, const char* text, int hotKey, const char* page) {
  auto* item = new MenuITEM;
  item->Level = level;
  item->String = text;
  item->HotKey = hotKey;
  if (page) {
    item->Feedback.reset(new FeedbackSCRIPT);
    item->Feedback->LinkScript.reset(LinkToPage(page));
  }
  menus->Add(item);
  return item;
}

void AddInteractionDemo(VelmoraDoc& doc) {
  // The title's menu bar: one menu that goes to the pages, with the names
  // of their keys.
  auto* menus = new ScriptARRAY(CLS_MENUITEM);
  AddMenuItem(menus, 0, "Pages", 0, nullptr);
  // The key's character code is combined with a high flag bit: 'W' gives 0x40000057.
  AddMenuItem(menus, 1, "Welcome", static_cast<int>(0x40000000u | 'W'), "Welcome");
  AddMenuItem(menus, 1, "Press", static_cast<int>(0x40000000u | 'P'), "Press");
  AddMenuItem(menus, 1, "", 0, nullptr)->ID = -1;
  AddMenuItem(menus, 1, "Colours", 0x70, "Colours");
  doc.m_pTitleScript->Menus.reset(menus);

  PageNODE* press = AddLoadedPage(doc, "Press", 0xE8E8F8);
  ObjectNODE* go = AddBox(press, "Go", RECT{240, 180, 400, 260}, 0x3070D0);
  ObjectSCRIPT* settings = go->GetObjectScript();
  settings->CursorIndex = 1;
  settings->LBDown.reset(new FeedbackSCRIPT);
  auto* flash = new SimpleEFFECT;
  // SetClass has to come first: the unchecked cast below relies on Switch.Object being of this
  // class.
  flash->Switch.SetClass(CLS_SIMPLEFLASH);
  auto* flashing = static_cast<SimpleFLASH*>(flash->Switch.Object);
  flashing->ObjectName = "Go";
  flashing->Mode = 1;
  flashing->Times = 2;
  flashing->During = 4;
  settings->LBDown->EffectScript.reset(new EffectSCRIPT);
  settings->LBDown->EffectScript->Effects.reset(new ScriptARRAY(CLS_SIMPLEEFFECT));
  settings->LBDown->EffectScript->Effects->Add(flash);
  // Links hold page names, so this one can be set before "Pressed" is added below; renaming a page
  // means changing its links too.
  settings->LBDown->LinkScript.reset(LinkToPage("Pressed"));

  PageNODE* pressed = AddLoadedPage(doc, "Pressed", 0xF8F0D8);
  for (int i = 0; i < 4; ++i) {
    const int x = 80 + i * 130;
    // Left edges run 80, 210, 340, 470, and colours from 0xC04040 to 0xC0B8D0. A fifth step would
    // carry blue into green.
    ObjectNODE* box = AddBox(pressed, "Mover", RECT{x, 120, x + 80, 200}, 0xC04040 + i * 0x002830);
    auto* hold = new HoldSCRIPT;
    hold->Mode = 1;
    hold->FlashMode = i % 3;
    hold->FlashColor = Stored(0xE02020);
    hold->MovePath.reset(new SimpleMOVE);
    // The path starts at the box's own centre, (x + 40, 160), and ends 200 pixels below it.
    hold->MovePath->InsertPathPoint(0, x + 40, 160);
    hold->MovePath->InsertPathPoint(1, x + 40, 360);
    hold->MovePath->Speed = 80 + i * 30;
    hold->MovePath->Times = 0;
    hold->MovePath->Mode = 3;
    box->GetObjectScript()->HoldScript.reset(hold);
  }
  // Esc goes back.
  auto* back = new KeyboardSCRIPT;
  back->Key = 0x1B;
  back->UseKeyDown = 1;
  back->LinkScript.reset(LinkToPage("Press"));
  pressed->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  pressed->GetPageScript()->KeyActions->Add(back);
}
