// The demo's scripts: a title-wide script that counts visits with a PUBLIC
// function, and a page "Script" whose button runs a program that prints,
// writes the count into a text frame, bends a kite, flashes and moves boxes,
// waits, and then changes the page; the page runs it once by itself too.
#include <string>

#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/LineShapes.h"
#include "text/layout/TextFrame.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

// Colours of drawing objects keep red in the low byte.
int StoredColour(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

ObjectNODE* AddBox(PageNODE* page, const char* name, RECT box, int colour) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = StoredColour(colour);
  rect->PenColor = StoredColour(0x202020);
  rect->PenLineType = 2;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return node;
}

ObjectNODE* AddObject(PageNODE* page, const char* name, int classCode, ScriptBASE* object) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(classCode);
  node->SetObject(object);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return node;
}

// A kite of four nodes around (320, 200), its lower node curved.
ScriptBASE* NewKite() {
  auto* kite = new ShapePOLYGON;
  kite->Path.reset(new CDWordArray);
  kite->CurveFlag.reset(new CDWordArray);
  for (POINT p : {POINT{320, 110}, POINT{370, 180}, POINT{320, 290}, POINT{270, 180}}) {
    kite->Path->Add(static_cast<DWORD>(p.x * 8));
    kite->Path->Add(static_cast<DWORD>(p.y * 8));
    kite->CurveFlag->Add(0);
  }
  kite->BrushColor1 = StoredColour(0xE0B030);
  kite->PenColor = StoredColour(0x202020);
  kite->PenLineType = 2;
  if (kite->Fill) kite->Fill->Type = FILL_SOLID;
  return kite;
}

constexpr const char* kTitleScript =
    "PUBLIC visits AS INTEGER\n"
    "PUBLIC FUNCTION Visit() AS INTEGER\n"
    "  visits = visits + 1\n"
    "  Visit = visits\n"
    "END FUNCTION\n"
    "visits = 0\n";

constexpr const char* kButtonProgram =
    "n = Visit()\n"
    "PRINT \"Visit \"; n; \" of page \"; GetCurPageName(0); \", \"; WeekDay(GetYear(), GetMonth(), GetDay())\n"
    "x = ChangeText(\"Note\", 1, 9, 100, Trim(Str(n)) + \" visit(s)\", 1)\n"
    "x = SetPolyNode(\"Kite\", 2, 370 + 10 * (n MOD 3), 180, n MOD 2, 1)\n"
    "x = FlashObject(1, \"Button\", 0, 0.4, 2, COLOR_YELLOW)\n"
    "x = OffsetObject(0, \"Left\", 60, 0)\n"
    "x = OffsetObject(0, \"Right\", -60, 0)\n"
    "h = BeginConcurrence()\n"
    "DO WHILE IsConcurrenceEnd(h) = 0\n"
    "  x = ConcurrenceStep()\n"
    "LOOP\n"
    "x = Delay(1)\n"
    "IF n MOD 2 = 0 THEN x = GotoNamedPage(\"Welcome\", 0)\n"
    "x = OffsetObject(1, \"Left\", -60, 0)\n"
    "x = OffsetObject(1, \"Right\", 60, 0)\n";

}  // namespace

// The title-wide script and the page "Script", reached by space from the
// page "Sounds"; every second press of its button leads back to the start.
void AddScriptDemo(VelmoraDoc& doc) {
  doc.m_strScriptText = kTitleScript;

  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Script";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0xE8E8F8;
  settings->PageCaption = "Script";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  AddBox(page, "Left", RECT{80, 120, 200, 240}, 0xC04040);
  AddBox(page, "Right", RECT{440, 120, 560, 240}, 0x4040C0);
  ObjectNODE* button = AddBox(page, "Button", RECT{240, 320, 400, 380}, 0x40A040);
  AddObject(page, "Kite", CLS_SHAPEPOLYGON, NewKite());
  auto* note = new ShapeTxtFRAME(40, 400, 600, 440);
  note->GetTextInfo(1)->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(note->TextInfo()->m_pText->m_Sections.AddNew());
  const std::u16string text = u"Visits: none yet";
  static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew())
      ->SetContent(nullptr, 0, reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
  AddObject(page, "Note", CLS_SHAPETXTFRAME, note);
  auto* press = new FeedbackSCRIPT;
  press->ProgramText = kButtonProgram;
  button->GetObjectScript()->LBDown.reset(press);
  // The page runs the button's program once by itself half a second after
  // it was entered, so the tour shows it at work without a click.
  auto* timed = new TimeACTION;
  timed->StartTime = 5;
  timed->ProgramText = kButtonProgram;
  settings->TimeActions.reset(new ScriptARRAY(CLS_TIMEACTION));
  settings->TimeActions->Add(timed);

  // Space on "Sounds" leads here, and from here back to the start.
  auto spaceTo = [](PageSCRIPT* s, const char* target) {
    auto* key = new KeyboardSCRIPT;
    key->Key = 0x20;
    key->LinkScript.reset(new LinkSCRIPT);
    key->LinkScript->Type = 2;
    key->LinkScript->PageName = target;
    if (!s->KeyActions) s->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
    s->KeyActions->Add(key);
  };
  spaceTo(settings, "Welcome");
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p->m_strName == "Sounds" && p->GetPageScript()) spaceTo(p->GetPageScript(), "Script");
}
