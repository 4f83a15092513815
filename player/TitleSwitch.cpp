// Title switching: a link to another title file plays it in a new play
// window or in this one, which is cleared and set up again for the new
// document. A title already shown by some play window is never opened twice.
#include <algorithm>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "title/PathRoutines.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

// The kind given to a title name without either extension: this program
// plays runtime titles.
constexpr int kRuntimeMode = 1;

enum class TitleKIND { CONTENT, RUNTIME };

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return s;
}

std::string WithExtension(const std::string& path, const char* ext) { return ChangeFileExt(path.c_str(), ext); }

const char* ExtensionOf(TitleKIND kind) { return kind == TitleKIND::CONTENT ? ".qzl" : ".qzr"; }

}  // namespace

void PlayFRAME::PlayOtherTitle(const char* name, int newWindow, const char* pageName, int pageState) {
  std::string title = name ? name : "";
  std::string path;
  if (title.size() > 3 && title[1] == ':') {
    path = title;
  } else {
    path = JoinPath(m_pDoc && m_pDoc->m_pTitleScript ? static_cast<LPCSTR>(m_pDoc->m_pTitleScript->MainDir) : "",
                    title.c_str());
  }
  // Only the comparison is made without regard to case: the file is opened
  // by the name as written.
  std::string lower = Lower(path);
  TitleKIND kind = TitleKIND::RUNTIME;
  if (lower.find(".qzl") != std::string::npos) {
    kind = TitleKIND::CONTENT;
  } else if (lower.find(".qzr") == std::string::npos) {
    kind = kRuntimeMode == 1 ? TitleKIND::RUNTIME : TitleKIND::CONTENT;
    path = WithExtension(path, ExtensionOf(kind));
  }
  int borrowed = 0, refused = 0;
  auto open = [&](TitleKIND k, const std::string& p) {
    return k == TitleKIND::CONTENT ? OpenContentDocument(p.c_str(), &borrowed, &refused)
                                   : OpenRuntimeDocument(p.c_str(), &refused);
  };
  VelmoraDoc* doc = open(kind, path);
  if (refused) return;
  if (!doc) {
    kind = kind == TitleKIND::CONTENT ? TitleKIND::RUNTIME : TitleKIND::CONTENT;
    path = WithExtension(path, ExtensionOf(kind));
    doc = open(kind, path);
    if (refused) return;
  }
  if (!doc) return;
  PageNODE* page = doc->FindTopPage(pageName ? pageName : "");
  if (newWindow) {
    auto* frame = new PlayFRAME;
    if (!frame->InitPlayer(this, doc, borrowed ? 0 : 1, nullptr, m_pTitleLookup)) {
      frame->m_bOwnsDocument = 0;
      frame->m_pDoc = nullptr;
      if (frame->m_hWnd) {
        frame->DestroyWindow();
      } else {
        delete frame;
      }
      if (!borrowed) delete doc;
      return;
    }
    frame->StartTitle(page, page ? pageState : 0);
    return;
  }
  ReinitForTitle(doc, borrowed ? 0 : 1);
  if (!page) page = doc->GetFirstPage();
  m_nStartTime = GetPlayTime();
  if (page) EnterPage(page, pageState, 1, nullptr, nullptr, 0, nullptr, nullptr);
}

VelmoraDoc* PlayFRAME::OpenContentDocument(const char* path, int* borrowed, int* refused) {
  if (IsTitleOpen(path)) {
    if (refused) *refused = 1;
    return nullptr;
  }
  if (m_pTitleLookup) {
    if (VelmoraDoc* doc = m_pTitleLookup(path)) {
      if (borrowed) *borrowed = 1;
      return doc;
    }
  }
  auto* doc = new VelmoraDoc;
  if (!doc->OpenTitle(path, 0, nullptr)) {
    delete doc;
    return nullptr;
  }
  return doc;
}

VelmoraDoc* PlayFRAME::OpenRuntimeDocument(const char* path, int* refused) {
  if (IsTitleOpen(path)) {
    if (refused) *refused = 1;
    return nullptr;
  }
  auto* doc = new VelmoraDoc;
  if (!doc->OpenRuntimeTitle(path)) {
    delete doc;
    return nullptr;
  }
  return doc;
}

void PlayFRAME::ReinitForTitle(VelmoraDoc* doc, int ownsDocument) {
  if (m_pEntering) FinishEnteringPage(0, 1, nullptr);
  if (m_pLeaving) FinishLeavingPage(1, nullptr);
  if (m_hScreenImage) {
    // The window keeps the old title's picture until the new one paints.
    UserShowBitmapInWindow(m_hWnd, nullptr);
    ForgetPaints();
    HDC screen = ::GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, m_hScreenImage);
    PatBlt(mem, 0, 0, GetSystemMetrics(SM_CXSCREEN) + 1, GetSystemMetrics(SM_CYSCREEN) + 1, WHITENESS);
    SelectObject(mem, old);
    DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    UserShowBitmapInWindow(m_hWnd, m_hScreenImage);
  }
  if (m_hTitleMenu) {
    ::SetMenu(m_hWnd, nullptr);
    DestroyMenu(m_hTitleMenu);
    m_hTitleMenu = nullptr;
  }
  StopAllMedia();

  // Everything of the old title goes before its document: play nodes hold
  // clones of its objects and the script state its compiled code.
  EmptyPlayLists();
  UnregisterOpenTitle();
  EndTitleScript(this);
  if (m_bOwnsDocument) delete m_pDoc;

  m_bOwnsDocument = ownsDocument;
  m_bEventsEnabled = m_bPageTimersOn = m_bReleaseQueueOn = 1;
  m_bScriptRunning = 0;
  m_Clock.Reset();
  m_pDoc = doc;
  if (m_hFrozenScreen) DeleteObject(m_hFrozenScreen);
  m_hFrozenScreen = nullptr;
  m_pLeaving = m_pEntering = nullptr;
  m_nPaintTime = 0;
  m_pWaveChannel = m_pMidiChannel = m_pCdChannel = nullptr;
  m_pPressedButton = m_pDragged = nullptr;
  std::fill(std::begin(m_Hovered), std::end(m_Hovered), nullptr);
  m_nHovered = 0;

  const WindowSTYLE* ws = &TitleWindowSettings(doc);
  // The new title stands on a black screen or in a window of its own, as
  // it would when started directly.
  if (!ws->BlackScreen) RemoveBackdrop();
  if (ws->BlackScreen) MakeBackdrop(::GetParent(m_hWnd));
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(TitleWindowStyle(*ws) | WS_VISIBLE));
  PlaceTitleWindow(*ws);
  ::SetWindowTextA(m_hWnd, ws->CaptionStr);
  m_hTitleMenu = BuildTitleMenu();
  if (m_hTitleMenu) ::SetMenu(m_hWnd, m_hTitleMenu);
  if (m_hBackBrush) DeleteObject(m_hBackBrush);
  m_hBackBrush = CreateSolidBrush(static_cast<COLORREF>(ws->DefBackColor) & 0x00FFFFFF);
  RegisterOpenTitle();
  SetScrollSizes(MM_TEXT, SIZE{m_nClientW, m_nClientH});
  // The new title has a global context of its own, with its title-wide
  // script compiled and run.
  StartTitleScript(this, doc ? static_cast<LPCSTR>(doc->m_strScriptText) : "");
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::UpdateWindow(m_hWnd);
}
