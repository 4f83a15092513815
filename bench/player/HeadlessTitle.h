// Scaffolding shared by the player benchmarks: a title of one 800 x 600
// page without a caption, and a play view over it on the headless backend,
// started and ticked once.
#pragma once

#include <memory>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/user/User.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/ShapeClasses.h"
#include "title/ActionScripts.h"
#include "title/VelmoraDoc.h"

// A new title whose window is 800 x 600, with one loaded page of the name.
inline VelmoraDoc* NewBenchTitle(const char* pageName, PageNODE** page) {
  auto* doc = new VelmoraDoc;
  WindowSTYLE* ws = doc->m_pTitleScript->WindowsStyle.get();
  ws->SizeOption = 1;
  ws->PosInScreen = 1;
  ws->HasCaption = 0;
  ws->InitCX = 800;
  ws->InitCY = 600;
  *page = doc->AddNewTopPage();
  (*page)->m_strName = pageName;
  (*page)->SetPageScript(new PageSCRIPT);
  (*page)->m_nFlags |= LF_LOADED;
  return doc;
}

// The title playing in a view on a fresh headless backend, its tick timer
// stopped and one tick run; Stop ends it all.
class HeadlessTITLE {
 public:
  explicit HeadlessTITLE(VelmoraDoc* doc) {
    SetBackend(std::make_unique<HeadlessBackend>());
    backend = GetHeadlessBackend();
    RegisterShapeClasses();
    ResetPlayerState();
    view = new PlayFRAME;
    view->InitPlayer(nullptr, doc, 1, nullptr, nullptr);
    hwnd = view->m_hWnd;
    view->StartTitle(nullptr, 0);
    view->KillTimer(kTickTimerId);
    Tick();
  }
  void Tick() {
    backend->Advance(20);
    ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
  }
  // Shown nodes that pass the test.
  template <class TEST>
  int CountShown(TEST test) const {
    int n = 0;
    for (PlayNODE* node = view->m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node)) n += test(node) ? 1 : 0;
    return n;
  }
  ~HeadlessTITLE() {
    view->DestroyWindow();
    ResetPlayerState();
    ResetBackend();
  }
  HeadlessBackend* backend = nullptr;
  PlayFRAME* view = nullptr;
  HWND hwnd = nullptr;
};
