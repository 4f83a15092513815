// The demo's video: an MPEG-1 clip (made at build time by qz_videnc into the
// title's "video" folder) played inside a page, reached from the
// animations page.
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

// Adds the page "Video" after the page "Animation" in the tour.
void AddVideoDemo(VelmoraDoc& doc) {
  doc.m_pTitleScript->VideoDir = "video";
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Video";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0x302820;
  settings->PageCaption = "Video";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;

  auto* back = static_cast<ObjectNODE*>(page->AddNewChild());
  back->m_strName = "Background";
  back->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(0, 0, 640, 480);
  rect->BrushColor1 = 0x202830;  // red in the low byte
  rect->PenLineType = 0;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  back->SetObject(rect);

  // 320 x 240 in the middle of the page, drawn into it, played twice and
  // then held on its last frame.
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Clip";
  node->m_nClassCode = static_cast<WORD>(CLS_OBJECTVIDEO);
  auto* video = new ObjectANIMATE("demo.mpg");
  video->_Left = 160 * 8;
  video->_Top = 120 * 8;
  video->_Right = 480 * 8;
  video->_Bottom = 360 * 8;
  video->CanOverlay = 1;
  video->Times = 2;
  video->HoldEndFrame = 1;
  node->SetObject(video);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  ObjectSCRIPT* objectSettings = node->GetObjectScript();
  if (!objectSettings->EnterScript) objectSettings->EnterScript.reset(new EnterSCRIPT);
  objectSettings->EnterScript->During = 1;

  PageNODE* from = nullptr;
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (p->m_strName == "Animation") from = p;
  PageSCRIPT* before = from ? from->GetPageScript() : nullptr;
  if (!before || !before->AutoLink) return;
  settings->HoldTime = 60;
  settings->AutoLink.reset(new LinkSCRIPT);
  settings->AutoLink->PageName = before->AutoLink->PageName;
  before->AutoLink->PageName = "Video";
}
