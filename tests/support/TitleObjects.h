// Pages and objects that tests put into titles they write: a loaded top
// page, a plain window and a filled rectangle without outline.
#pragma once

#include <string>

#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace qztest {

// A program that adds a line to a file of the title's folder: a response
// that ran leaves its mark there.
inline std::string NoteLine(const char* file) {
  return std::string("f = FileOpen(GetDir(3) + \"\\") + file +
         "\", OM_APPEND, OA_WRITE, 0)\nq = FilePrint(f, \"x\", PRN_NEWLINE)\nq = FileClose(f)\n";
}

// A title window of cx x cy at the top-left of the screen, without caption,
// on a page colour.
inline void SetPlainWindow(VelmoraDoc& doc, int cx, int cy, int backColour) {
  WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
  ws->SizeOption = 1;
  ws->PosInScreen = 1;
  ws->HasCaption = 0;
  ws->InitCX = cx;
  ws->InitCY = cy;
  ws->DefBackColor = backColour;
}

// A top-level page whose content counts as read.
inline PageNODE* AddTopPage(VelmoraDoc& doc, const char* name) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = name;
  page->SetPageScript(new PageSCRIPT);
  page->m_nFlags |= LF_LOADED;
  return page;
}

// A timed response of the page: its program runs once, tenths of a second
// after the page was entered.
inline TimeACTION* AddTimedProgram(PageNODE* page, int tenths, const char* program) {
  PageSCRIPT* settings = page->GetPageScript();
  if (!settings->TimeActions) settings->TimeActions.reset(new ScriptARRAY(CLS_TIMEACTION));
  auto* timed = new TimeACTION;
  timed->StartTime = tenths;
  timed->ProgramText = program;
  settings->TimeActions->Add(timed);
  return timed;
}

// An object of the page holding a drawing object of the class code.
inline ObjectNODE* AddObject(PageNODE* page, const char* name, int classCode, ScriptBASE* object) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(classCode);
  node->SetObject(object);
  return node;
}

// A rectangle filled with a colour (a stored colour word, red in the low
// byte), without outline.
inline ObjectNODE* AddFilledBox(PageNODE* page, const char* name, RECT box, int colour) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = colour;
  rect->PenLineType = 0;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
  return node;
}

// A menu bar of one menu, `label`, holding one command of id 1; the command,
// for its response.
inline MenuITEM* AddOneMenu(VelmoraDoc& doc, const char* label, const char* command) {
  auto* menus = new ScriptARRAY(CLS_MENUITEM);
  auto* top = new MenuITEM;
  top->Level = 0;
  top->String = label;
  menus->Add(top);
  auto* item = new MenuITEM;
  item->Level = 1;
  item->ID = 1;
  item->String = command;
  menus->Add(item);
  doc.m_pTitleScript->Menus.reset(menus);
  return item;
}

}  // namespace qztest
