// A play view on the headless backend (800 x 600 virtual screen, virtual
// clock starting above 0) and the pieces of in-memory titles the player
// tests build: pages of rectangles with their enter settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/DrawOBJ.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/VelmoraDoc.h"

namespace qztest {

constexpr std::uint32_t kWhite = 0xFFFFFF;


// A rectangle shape with a solid fill of the colour and pen width class
// penLineType (0: no outline).
inline ScriptBASE* NewRectShape(RECT box, int colour, int penLineType) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = colour;
  rect->PenColor = 0;
  rect->PenLineType = penLineType;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  return rect;
}

// A solid rectangle object with a black one-pixel outline or none.
inline ObjectNODE* AddRectObject(PageNODE* page, const char* name, RECT box, int colour, bool outline = false) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  node->SetObject(NewRectShape(box, colour, outline ? 1 : 0));
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  return node;
}

inline EnterSCRIPT* EnterOf(ObjectNODE* node) {
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!settings->EnterScript) settings->EnterScript.reset(new EnterSCRIPT);
  return settings->EnterScript.get();
}

// Appends an action of the class code to the response's effect list and
// answers the action's settings.
template <class ACTION>
ACTION* AddAction(FeedbackSCRIPT* response, int classCode) {
  if (!response->EffectScript) response->EffectScript.reset(new EffectSCRIPT);
  auto& effects = response->EffectScript->Effects;
  if (!effects) effects.reset(new ScriptARRAY(CLS_SIMPLEEFFECT));
  auto* element = new SimpleEFFECT;
  element->Switch.SetClass(static_cast<WORD>(classCode));
  effects->Add(element);
  return static_cast<ACTION*>(element->Switch.Object);
}

inline PageNODE* AddLoadedPage(VelmoraDoc& doc, const char* name, int backColor = 0xFFFFFF) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = name;
  auto* settings = new PageSCRIPT;
  settings->BackColor = backColor;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  return page;
}

class PlayViewFIXTURE : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(std::make_unique<HeadlessBackend>());
    backend = GetHeadlessBackend();
    RegisterShapeClasses();
    ResetPlayerState();
    ResetOutlinePaintState();
  }
  void TearDown() override {
    if (view && ::IsWindow(hwnd)) view->DestroyWindow();
    view = nullptr;
    UserResetState();
    AfxResetState();
    ResetPlayerState();
    ResetOutlinePaintState();
    ResetBackend();
  }

  // A title that plays in a 400 x 300 window at the top-left corner with a
  // white background.
  std::unique_ptr<VelmoraDoc> NewDoc() {
    auto doc = std::make_unique<VelmoraDoc>();
    WindowSTYLE* ws = doc->m_pTitleScript->WindowsStyle.get();
    ws->SizeOption = 1;
    ws->PosInScreen = 1;
    ws->HasCaption = 0;
    ws->InitCX = 400;
    ws->InitCY = 300;
    ws->DefBackColor = 0xFFFFFF;
    return doc;
  }

  // Makes the view (it owns the document) without starting play.
  PlayFRAME* Make(std::unique_ptr<VelmoraDoc> doc) {
    view = new PlayFRAME;
    EXPECT_EQ(view->InitPlayer(nullptr, doc.release(), 1, nullptr, nullptr), 1);
    hwnd = view->m_hWnd;
    return view;
  }
  PlayFRAME* Play(std::unique_ptr<VelmoraDoc> doc) {
    Make(std::move(doc));
    view->StartTitle(nullptr, 0);
    return view;
  }

  // Writes the title into the folder, reads it back and plays it through
  // the start-up's entry into the player.
  void WriteAndPlay(VelmoraDoc& doc, const std::string& folder) {
    const std::string path = folder + "/t.qzr";
    ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(doc, path));
    auto* opened = new VelmoraDoc;
    ASSERT_EQ(opened->OpenRuntimeTitle(path.c_str()), 1);
    CWnd* window = CreatePlayView(opened);
    ASSERT_NE(window, nullptr);
    view = static_cast<PlayFRAME*>(window);
    hwnd = view->m_hWnd;
  }

  // Lets ms pass on the virtual clock, then runs one tick.
  void TickAfter(std::uint32_t ms) {
    backend->Advance(ms);
    ::SendMessageA(hwnd, WM_PLAY_IDLE, 0, 0);
  }

  // A tick, then what the message loop would deliver before the next one:
  // timers that fell due and posted notices (a medium's end of play).
  void TickAndPump(std::uint32_t ms) {
    TickAfter(ms);
    MSG m{};
    for (int i = 0; i < 1000 && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (m.message == WM_QUIT) break;
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
  }

  // A pixel of the window's client surface as 0xRRGGBB.
  std::uint32_t Pixel(int x, int y) const {
    const GdiSurface* s = UserWindowSurface(hwnd);
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0xDEADBEEF;
    return s->Row(y)[x] & 0xFFFFFF;
  }

  HeadlessBackend* backend = nullptr;
  PlayFRAME* view = nullptr;
  HWND hwnd = nullptr;
};

}  // namespace qztest
