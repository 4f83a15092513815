// One tick of the player, repaint included, on a page of 100 objects that
// move along their hold paths and flash, in an 800 x 600 window on the
// headless backend.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/user/User.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "title/ActionScripts.h"
#include "title/VelmoraDoc.h"

namespace {

VelmoraDoc* MovingFlashingTitle() {
  auto* doc = new VelmoraDoc;
  WindowSTYLE* ws = doc->m_pTitleScript->WindowsStyle.get();
  ws->SizeOption = 1;
  ws->PosInScreen = 1;
  ws->HasCaption = 0;
  ws->InitCX = 800;
  ws->InitCY = 600;
  PageNODE* page = doc->AddNewTopPage();
  page->m_strName = "Busy";
  page->SetPageScript(new PageSCRIPT);
  page->m_nFlags |= LF_LOADED;
  for (int i = 0; i < 100; ++i) {
    const int x = 20 + (i % 10) * 76, y = 20 + (i / 10) * 56;
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "Box";
    node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
    auto* rect = new ShapeRECT(x, y, x + 30, y + 30);
    rect->BrushColor1 = 0x2080C0 + i * 0x010203;
    rect->PenLineType = 1;
    if (rect->Fill) rect->Fill->Type = FILL_SOLID;
    node->SetObject(rect);
    node->SetObjectScript(new ObjectSCRIPT);
    auto* hold = new HoldSCRIPT;
    hold->Mode = 1;  // flash
    hold->FlashMode = i % 2;
    hold->MovePath.reset(new SimpleMOVE);
    hold->MovePath->InsertPathPoint(0, x + 15, y + 15);
    hold->MovePath->InsertPathPoint(1, x + 55, y + 40);
    hold->MovePath->Speed = 60;
    hold->MovePath->Times = 0;
    hold->MovePath->Mode = 3;
    node->GetObjectScript()->HoldScript.reset(hold);
  }
  return doc;
}

void BM_TickOfAHundredMovingFlashingObjects(benchmark::State& state) {
  SetBackend(std::make_unique<HeadlessBackend>());
  HeadlessBackend* backend = GetHeadlessBackend();
  RegisterShapeClasses();
  ResetPlayerState();
  auto* view = new PlayFRAME;
  view->InitPlayer(nullptr, MovingFlashingTitle(), 1, nullptr, nullptr);
  HWND hwnd = view->m_hWnd;
  view->StartTitle(nullptr, 0);
  view->KillTimer(kTickTimerId);
  backend->Advance(20);
  ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
  int moving = 0;
  for (PlayNODE* n = view->m_pShown->GetHeadNode(); n; n = PlayLIST::Next(n)) moving += n->m_pMove != nullptr;
  if (moving != 100) state.SkipWithError("the objects do not move");
  for (auto _ : state) {
    backend->Advance(20);
    ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
  }
  view->DestroyWindow();
  ResetPlayerState();
  ResetBackend();
}
BENCHMARK(BM_TickOfAHundredMovingFlashingObjects)->Unit(benchmark::kMillisecond);

}  // namespace
