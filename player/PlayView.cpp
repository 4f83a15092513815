#include "player/PlayView.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "platform/afx/CodePage.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/Input.h"
#include "platform/user/Metrics.h"
#include "platform/user/User.h"
#include "media/MediaDevice.h"
#include "platform/mci/Mci.h"
#include "player/PageEntry.h"
#include "player/PagePaint.h"
#include "player/PlayRecords.h"
#include "player/ScriptHost.h"
#include "script/ScriptRunner.h"
#include "text/inline/InlineElements.h"
#include "render/BitmapDC.h"
#include "title/ResText.h"
#include "title/VelmoraDoc.h"

namespace {

// Lock keys keep their normal processing.
constexpr UINT kVkScroll = 0x91;
constexpr UINT kVkCapital = 0x14;
constexpr UINT kVkNumLock = 0x90;

PlayerHOST g_host;
PlayerGUARDS g_guards;
ScriptErrorFALLBACK g_reportFallback;
// The status of a script that ran out of memory: its text is the fallback's.
constexpr UINT kNoMemoryStatus = 0x4052;

std::vector<std::string>& OpenTitles() {
  static std::vector<std::string> titles;
  return titles;
}

std::set<std::string>& DamagedPages() {
  static std::set<std::string> pages;
  return pages;
}

std::string LowerPath(const char* path) {
  std::string s = path ? path : "";
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


}  // namespace

std::string FormatScriptError(const char* format, const char* context, int line, const char* status) {
  std::string out;
  int next = 0;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (p[0] != '%' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    if (*p == '%') {
      out += '%';
      continue;
    }
    // Flags, width and precision, then length modifiers (h, l, ll, L, q, j,
    // z, t) come before the conversion letter.
    while (*p && !std::isalpha(static_cast<unsigned char>(*p))) ++p;
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    if (!*p) break;
    if (next == 0) out += context ? context : "";
    if (next == 1) out += std::to_string(line);
    if (next == 2) out += status ? status : "";
    ++next;
  }
  return out;
}


PlayerHOST& ThePlayerHost() { return g_host; }
PlayerGUARDS& ThePlayerGuards() { return g_guards; }
std::vector<std::string>& OpenTitleList() { return OpenTitles(); }

int IsTitleOpen(const char* path) {
  std::string lower = LowerPath(path);
  for (const std::string& s : OpenTitles())
    if (s == lower) return 1;
  return 0;
}

int NoteDamagedPage(const char* titlePath, PageNODE* page) {
  if (!page) return 0;
  // Pages of one title may share a name; their content offsets tell them
  // apart.
  std::string key = LowerPath(titlePath) + '\n' + static_cast<LPCSTR>(GetPagePath(page)) + '\n' +
                    std::to_string(page->m_nContentOffset);
  return DamagedPages().insert(std::move(key)).second ? 1 : 0;
}

void ResetPlayerState() {
  OpenTitles().clear();
  DamagedPages().clear();
  g_guards = PlayerGUARDS{};
  g_host = PlayerHOST{};
  ForgetLastEnteredNode(nullptr);
  ResetTransitionCaches();
  SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
}

IMPLEMENT_DYNCREATE(PlayFRAME, CScrollView)

namespace {

constexpr MessageRow kPlayRows[] = {
    OnMessage<WM_PAINT, &PlayFRAME::OnPaint>(),
    OnMessage<WM_MOUSEMOVE, &PlayFRAME::OnMouseMove>(),
    OnMessage<WM_LBUTTONDOWN, &PlayFRAME::OnLButtonDown>(),
    OnMessage<WM_LBUTTONUP, &PlayFRAME::OnLButtonUp>(),
    OnMessage<WM_LBUTTONDBLCLK, &PlayFRAME::OnLButtonDblClk>(),
    OnMessage<WM_RBUTTONDOWN, &PlayFRAME::OnRButtonDown>(),
    OnMessage<WM_PAINT, &PlayFRAME::OnPaint>(),
    OnMessage<WM_KEYDOWN, &PlayFRAME::OnKeyDown>(),
    OnMessage<WM_KEYUP, &PlayFRAME::OnKeyUp>(),
    OnMessage<WM_SYSKEYUP, &PlayFRAME::OnSysKeyUp>(),
    OnMessage<WM_DESTROY, &PlayFRAME::OnDestroy>(),
    OnMessage<WM_TIMER, &PlayFRAME::OnTimer>(),
    OnMessage<WM_PLAY_IDLE, &PlayFRAME::OnPlayIdle>(),
    // Media notices: completion of a media-control command (wParam the
    // code, lParam the medium), an event of the streaming-media library
    // (lParam its handle), changed frames of a built-in player (sent, so
    // the rectangle lParam points to is read during the call).
    OnMessage<MM_MCINOTIFY, &PlayFRAME::OnMciNotify>(),
    OnMessage<MediaEventMessage, &PlayFRAME::OnMediaEvent>(),
    OnMessage<MediaFrameMessage, &PlayFRAME::OnMediaFrame>(),
    OnMessage<WM_SETCURSOR, &PlayFRAME::OnSetCursor>(),
};

}  // namespace

const MessageTable PlayFRAME::kMessages{&CScrollView::kMessages, kPlayRows, std::size(kPlayRows)};

PlayFRAME::PlayFRAME() = default;

PlayFRAME::~PlayFRAME() {
  EndTitleScript(this);
  FinishEnteringPage(0, 0, nullptr);
  FinishLeavingPage(0, nullptr);
  DeleteLists();
  if (m_hScreenImage) DeleteObject(m_hScreenImage);
  if (m_hBackBrush) DeleteObject(m_hBackBrush);
  if (m_hFrozenScreen) DeleteObject(m_hFrozenScreen);
  m_hScreenImage = nullptr;
  m_hBackBrush = nullptr;
  m_hFrozenScreen = nullptr;
}

void PlayFRAME::DeleteLists() {
  // Nodes first leave the lists that only borrow them.
  delete m_pWindowedAnims;
  delete m_pFlashNodes;
  delete m_pLayers;
  delete m_pHistory;
  delete m_pShown;
  delete m_pReleaseQueue;
  delete m_pEffects;
  delete m_pCommands;
  delete m_pWaitingMedia;
  for (MciNODE** channel : {&m_pWaveChannel, &m_pMidiChannel, &m_pMpegChannel, &m_pCdChannel}) {
    delete *channel;
    *channel = nullptr;
  }
  m_pWindowedAnims = m_pFlashNodes = m_pWaitingMedia = nullptr;
  m_pLayers = nullptr;
  m_pHistory = nullptr;
  m_pShown = m_pReleaseQueue = nullptr;
  m_pEffects = nullptr;
  m_pCommands = nullptr;
}

void PlayFRAME::EmptyPlayLists() {
  // Nodes first leave the lists that only borrow them.
  for (VirLIST* list : std::initializer_list<VirLIST*>{m_pWindowedAnims, m_pFlashNodes, m_pLayers, m_pHistory,
                                                       m_pShown, m_pReleaseQueue, m_pEffects, m_pCommands,
                                                       m_pWaitingMedia})
    if (list) list->DeleteAll();
  if (m_pEffects) m_pEffects->m_pCursor = nullptr;
}

const WindowSTYLE& TitleWindowSettings(const VelmoraDoc* doc) {
  static const WindowSTYLE defaults;
  if (doc && doc->m_pTitleScript && doc->m_pTitleScript->WindowsStyle) return *doc->m_pTitleScript->WindowsStyle.get();
  return defaults;
}

DWORD TitleWindowStyle(const WindowSTYLE& ws) {
  DWORD style = WS_POPUP | WS_CLIPCHILDREN;
  if (ws.BorderStyle == 1) style |= WS_THICKFRAME;
  if (ws.HasCaption) style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  return style;
}

bool PlayFRAME::PlaceTitleWindow(const WindowSTYLE& ws) {
  int screenW = GetSystemMetrics(SM_CXSCREEN);
  int screenH = GetSystemMetrics(SM_CYSCREEN);
  int width = std::min(ws.InitCX, screenW);
  int height = std::min(ws.InitCY, screenH);
  RECT place{0, 0, screenW, screenH};
  if (ws.SizeOption) {
    // The frame around the client area is what the window has now.
    RECT outer{}, client{};
    GetWindowRect(&outer);
    GetClientRect(&client);
    int outerW = outer.right - outer.left + (width - (client.right - client.left));
    int outerH = outer.bottom - outer.top + (height - (client.bottom - client.top));
    int x = 0, y = 0;
    int centreX = (screenW - outerW) / 2, centreY = (screenH - outerH) / 2;
    int rightX = screenW - outerW, bottomY = screenH - outerH;
    switch (ws.PosInScreen) {
      case 0: x = centreX, y = centreY; break;
      case 1: break;
      case 2: x = centreX; break;
      case 3: x = rightX; break;
      case 4: y = centreY; break;
      case 5: x = rightX, y = centreY; break;
      case 6: y = bottomY; break;
      case 7: x = centreX, y = bottomY; break;
      case 8: x = rightX, y = bottomY; break;
      default: break;
    }
    place = RECT{x, y, x + outerW, y + outerH};
  }
  const BOOL placed = SetWindowPos(nullptr, place.left, place.top, place.right - place.left,
                                   place.bottom - place.top, SWP_SHOWWINDOW | SWP_NOZORDER);
  RECT client{};
  GetClientRect(&client);
  m_nClientW = client.right;
  m_nClientH = client.bottom;
  return placed != FALSE;
}

void PlayFRAME::TogglePause() {
  if (!m_Clock.IsPaused()) {
    if (!m_Clock.Pause(&m_bEventsEnabled)) return;
    PauseAllMedia();
    if (m_hWnd) {
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
      ::UpdateWindow(m_hWnd);
    }
    return;
  }
  if (!m_Clock.Resume(&m_bEventsEnabled)) return;
  ResumeAllMedia();
  if (g_host.runIdle) g_host.runIdle();
}

BOOL PlayFRAME::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_CLASSDC | CS_DBLCLKS, UserStockCursor(IDC_ARROW));
  return TRUE;
}

int PlayFRAME::InitPlayer(CWnd* parent, VelmoraDoc* doc, int ownsDoc, PlayerDestroyCALLBACK onDestroy,
                          TitleLookupCALLBACK lookup) {
  m_pDestroyCallback = onDestroy;
  m_pTitleLookup = lookup;
  m_bOwnsDocument = ownsDoc;
  m_pDoc = doc;
  m_bEventsEnabled = m_bPageTimersOn = m_bReleaseQueueOn = 1;
  m_Clock.Reset();
  m_bScriptRunning = 0;
  m_nLastKey = 0;
  m_hScreenImage = m_hFrozenScreen = nullptr;
  m_pLeaving = m_pEntering = nullptr;
  m_nPaintTime = 0;
  m_pWaveChannel = m_pMidiChannel = m_pMpegChannel = m_pCdChannel = nullptr;
  m_pPressedButton = m_pDragged = nullptr;
  m_bTimerGuard = m_bMouseMoveGuard = 0;
  m_nCursorId = -1;
  m_nPrintX = m_nPrintY = 0;
  m_nLastTick = GetPlayTime();

  m_pWaitingMedia = new MciLIST;
  m_pWindowedAnims = new MciLIST;
  m_pLayers = new PlayPageLIST;
  m_pHistory = new HistoryLIST;
  m_pShown = new PlayLIST;
  m_pReleaseQueue = new PlayLIST;
  m_pEffects = new EffectLIST;
  m_pCommands = new CommandLIST;
  m_pFlashNodes = new MciLIST;

  m_LastPointer = POINT{-10000, -10000};
  std::fill(std::begin(m_Hovered), std::end(m_Hovered), nullptr);
  m_nHovered = 0;

  const WindowSTYLE* ws = &TitleWindowSettings(doc);
  DWORD style = TitleWindowStyle(*ws);
  int screenW = GetSystemMetrics(SM_CXSCREEN);
  int screenH = GetSystemMetrics(SM_CYSCREEN);
  int width = std::min(ws->InitCX, screenW);
  int height = std::min(ws->InitCY, screenH);

  m_pPaintCache = NewPaintCache();
  HDC screen = ::GetDC(nullptr);
  void* bits = nullptr;
  alignas(8) BYTE info[1064];
  m_hScreenImage = CreateScreenDIB(screen, screenW + 1, screenH + 1, &bits, info);
  if (m_hScreenImage) {
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, m_hScreenImage);
    PatBlt(mem, 0, 0, screenW + 1, screenH + 1, WHITENESS);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  ::ReleaseDC(nullptr, screen);
  m_hBackBrush = CreateSolidBrush(static_cast<COLORREF>(ws->DefBackColor) & 0x00FFFFFF);

  HWND parentWnd = parent ? parent->m_hWnd : nullptr;
  bool sized = ws->SizeOption != 0;
  // Without the screen image or the window's own picture the title cannot
  // show: memory ran out in start-up, which ends it.
  if (!m_hScreenImage) throw std::bad_alloc();
  if (!CreateEx(0, nullptr, ws->CaptionStr, style, 0, 0, sized ? width : screenW, sized ? height : screenH, parentWnd,
                nullptr))
    return 0;
  // The backdrop is made before the window shows: a window that showed on
  // its own first would go from the screen as it moves onto the backdrop,
  // with a close asked of it meanwhile.
  if (ws->BlackScreen) MakeBackdrop(parentWnd);
  if (!PlaceTitleWindow(*ws)) throw std::bad_alloc();
  // The window shows the screen image where the page is composed, so a
  // paint does not copy the page again.
  if (m_hScreenImage) UserShowBitmapInWindow(m_hWnd, m_hScreenImage);

  m_hTitleMenu = BuildTitleMenu();
  if (m_hTitleMenu) ::SetMenu(m_hWnd, m_hTitleMenu);

  RegisterOpenTitle();
  ClearDirtyRects();
  return 1;
}

void PlayFRAME::StartTitle(PageNODE* page, int pageState) {
  // The title-wide script may wait, dispatching messages, a close among them.
  HandlerSCOPE scope(this);
  // The play clock counts from the start of play.
  m_Clock.Start();
  m_nLastTick = GetPlayTime();
  m_nStartTime = GetPlayTime();
  m_bIdleListed = g_host.addIdleWindow ? g_host.addIdleWindow(m_hWnd) : 0;
  SetTimer(kTickTimerId, kTickPeriodMs, nullptr);
  m_bTickTimerParked = 0;
  SetFocus();
  // Pictures that stand in the title's text are found in its picture folder.
  SetInlinePictureDocument(m_pDoc);
  if (!StartTitleScript(this, m_pDoc ? static_cast<LPCSTR>(m_pDoc->m_strScriptText) : "")) return;
  PageNODE* first = page ? page : (m_pDoc ? m_pDoc->GetFirstPage() : nullptr);
  if (first) EnterPage(first, pageState, 1, nullptr, nullptr, m_nStartTime, nullptr, nullptr);
}

LRESULT PlayFRAME::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    m_bClosing = 1;
    // Dispatched by a wait inside one of the view's handlers: the window
    // goes once that handler has returned.
    if (m_nHandlerDepth > 0) {
      m_bCloseWaiting = 1;
      return 0;
    }
    return CScrollView::WindowProc(message, wParam, lParam);
  }
  // Closing: what comes now is answered as by a window without handlers
  // (a paint is taken as done, a timer or a pointer message does nothing).
  if (m_bClosing && message != WM_DESTROY && message != WM_NCDESTROY) return CWnd::DefWindowProc(message, wParam, lParam);
  HandlerSCOPE scope(this);
  if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)) {
    // Responses that came due before the input reached the player go first
    // (they waited with it, behind a program that held the view).
    RunTimedBeforeInput(::GetMessageTime());
    if (m_bClosing) return CWnd::DefWindowProc(message, wParam, lParam);
  }
  return CScrollView::WindowProc(message, wParam, lParam);
}

void PlayFRAME::PostNcDestroy() {
  if (m_nHandlerDepth > 0) {
    m_bDeleteWhenFree = 1;
    return;
  }
  CScrollView::PostNcDestroy();
}

PlayFRAME::HandlerSCOPE::~HandlerSCOPE() {
  if (--view_->m_nHandlerDepth > 0) return;
  if (view_->m_bDeleteWhenFree) {
    delete view_;
    return;
  }
  if (!view_->m_bCloseWaiting) return;
  view_->m_bCloseWaiting = 0;
  // The message loop hands the close back to the view with nothing of it on
  // the stack.
  if (view_->m_hWnd) ::PostMessageA(view_->m_hWnd, WM_CLOSE, 0, 0);
}

void PlayFRAME::OnDestroy() {
  // However the window goes (closed, or destroyed with its owner), what
  // comes from now on reaches no handler.
  m_bClosing = 1;
  FinishEnteringPage(0, 0, nullptr);
  FinishLeavingPage(0, nullptr);
  if (m_hScreenImage) DeleteObject(m_hScreenImage);
  m_hScreenImage = nullptr;
  if (m_hTitleMenu) {
    SetMenu(nullptr);
    DestroyMenu(m_hTitleMenu);
    m_hTitleMenu = nullptr;
  }
  if (m_hBackBrush) DeleteObject(m_hBackBrush);
  m_hBackBrush = nullptr;
  StopAllMedia();
  KillTimer(kTickTimerId);
  if (g_host.removeIdleWindow) g_host.removeIdleWindow(m_hWnd);
  m_bIdleListed = 0;
  if (m_pDestroyCallback) m_pDestroyCallback();
  if (m_pLayers) m_pLayers->DeleteAll();
  UnregisterOpenTitle();
  if (m_pHistory && m_pHistory->GetCount() > 0 && g_host.playerClosed)
    g_host.playerClosed(m_pDoc, m_pHistory->GetCount());
  if (InlinePictureDocument() == m_pDoc) SetInlinePictureDocument(nullptr);
  if (m_bOwnsDocument) {
    delete m_pDoc;
    m_bOwnsDocument = 0;
  }
  m_pDoc = nullptr;
  EndTitleScript(this);
  RemoveBackdrop();
  CWnd::OnDestroy();
}

void PlayFRAME::MakeBackdrop(HWND parentWnd) {
  if (m_pBackdrop) return;
  LPCSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  auto* backdrop = new BlackWND;
  backdrop->m_pFrame = this;
  if (!backdrop->CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                          GetSystemMetrics(SM_CYSCREEN), parentWnd, nullptr)) {
    delete backdrop;
    return;
  }
  m_pBackdrop = backdrop;
  ::SetParent(m_hWnd, backdrop->m_hWnd);
  BringWindowToTop();
}

void PlayFRAME::RemoveBackdrop() {
  if (!m_pBackdrop) return;
  BlackWND* backdrop = m_pBackdrop;
  m_pBackdrop = nullptr;
  backdrop->m_pFrame = nullptr;
  // A popup again, with the owner it was made with.
  ::SetParent(m_hWnd, nullptr);
  backdrop->DestroyWindow();
  delete backdrop;
}

void PlayFRAME::RegisterOpenTitle() {
  if (!m_pDoc) return;
  // The first view of a document whose pages stayed in the title file opens
  // the file again when the last view before it closed it.
  if (m_pDoc->m_nUseCount == 0 && !m_pDoc->m_pContentFile && m_pDoc->m_bPagesInFile) m_pDoc->ReopenContentFile();
  ++m_pDoc->m_nUseCount;
  OpenTitles().push_back(LowerPath(m_pDoc->GetPathName()));
}

void PlayFRAME::UnregisterOpenTitle() {
  if (!m_pDoc) return;
  std::string lower = LowerPath(m_pDoc->GetPathName());
  auto& titles = OpenTitles();
  for (std::size_t i = titles.size(); i-- > 0;)
    if (titles[i] == lower) titles.erase(titles.begin() + static_cast<std::ptrdiff_t>(i));
  if (m_pDoc->m_nUseCount > 0 && --m_pDoc->m_nUseCount == 0 && m_pDoc->m_pContentFile) m_pDoc->CloseContentFile();
}

void PrepareScriptErrorFallback() {
  ScriptErrorFALLBACK& f = g_reportFallback;
  std::snprintf(f.caption, sizeof f.caption, "%s", LoadResText(IDS_SCRIPT_ERROR_CAPTION));
  std::snprintf(f.text, sizeof f.text, "%s", LoadResText(kNoMemoryStatus));
  std::string line = "qzplayer: " + qz::AnsiToUtf8(f.caption) + ": " + qz::AnsiToUtf8(f.text) + "\n";
  std::snprintf(f.utf8, sizeof f.utf8, "%s", line.c_str());
}

int PlayFRAME::ReportScriptError(const char* context, int line, int status) {
  int answer = 0;
  try {
    // After a PUBLIC function failed, the report names the script that
    // called it, then the function and where the title-wide script's runner
    // stopped in it; the runner is forgotten once named.
    std::string where = context ? context : "";
    if (m_pHost && m_pHost->m_pErrorRunner) {
      line = m_pHost->m_pErrorRunner->CurrentLine();
      m_pHost->m_pErrorRunner = nullptr;
      where += ",";
      where += LoadResText(IDS_PUBLIC_FUNCTION_FAILED);
    }
    std::string text = FormatScriptError(LoadResText(IDS_SCRIPT_ERROR_FORMAT), where.c_str(), line,
                                         LoadResText(static_cast<UINT>(status)));
    answer = MessageBoxA(m_hWnd, text.c_str(), LoadResText(IDS_SCRIPT_ERROR_CAPTION), MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) {
      PostMessage(WM_CLOSE);
      return 1;
    }
  } catch (const std::bad_alloc&) {
    answer = 0;
  }
  if (answer != 0) return 0;
  // The report could not be made or shown (memory ran out while it was
  // made): the short text made at the start says so, in a box when one can
  // be shown, else on standard error; play goes on.
  if (m_pHost) m_pHost->m_pErrorRunner = nullptr;
  ReportMemoryShortage();
  return 0;
}

void PlayFRAME::ReportMemoryShortage() {
  const ScriptErrorFALLBACK& f = g_reportFallback;
  int shown = 0;
  try {
    shown = MessageBoxA(m_hWnd, f.text, f.caption, MB_OK | MB_ICONWARNING);
  } catch (const std::bad_alloc&) {
    shown = 0;
  }
  if (shown == 0 && f.utf8[0]) {
    ssize_t written = ::write(2, f.utf8, std::strlen(f.utf8));
    (void)written;
  }
}

int PlayFRAME::WarnAndAskClose(const char* text) {
  if (MessageBoxA(m_hWnd, text, LoadResText(IDS_WARNING_CAPTION), MB_YESNO | MB_ICONWARNING) == IDYES) {
    PostMessage(WM_CLOSE);
    return 1;
  }
  return 0;
}

void PlayFRAME::ClientToLogical(POINT* point) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  ::DPtoLP(dc.m_hDC, point, 1);
}

void PlayFRAME::LogicalToClient(POINT* point) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  ::LPtoDP(dc.m_hDC, point, 1);
}

void PlayFRAME::ClientToLogical(RECT* rect) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  ::DPtoLP(dc.m_hDC, reinterpret_cast<POINT*>(rect), 2);
}

void PlayFRAME::LogicalToClient(RECT* rect) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  ::LPtoDP(dc.m_hDC, reinterpret_cast<POINT*>(rect), 2);
  if (rect->left > rect->right) std::swap(rect->left, rect->right);
  if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
}

void PlayFRAME::PrepareAttachedDC(CDC* dc, HDC hdc) {
  dc->Attach(hdc);
  OnPrepareDC(dc);
}

namespace {

constexpr MessageRow kBlackRows[] = {
    OnMessage<WM_CLOSE, &BlackWND::OnClose>(),
    OnMessage<WM_DESTROY, &BlackWND::OnDestroy>(),
};

}  // namespace

const MessageTable BlackWND::kMessages{&CWnd::kMessages, kBlackRows, std::size(kBlackRows)};

void BlackWND::OnClose() {
  // The backdrop is all the desktop sees of a title on a black screen: a
  // close asked of it closes the title, which takes the backdrop with it.
  if (m_pFrame && m_pFrame->m_hWnd) {
    ::SendMessageA(m_pFrame->m_hWnd, WM_CLOSE, 0, 0);
    return;
  }
  Default();
}

void BlackWND::OnDestroy() {
  if (m_pFrame) {
    m_pFrame->m_pBackdrop = nullptr;
    m_pFrame = nullptr;
    m_bDeleteSelf = true;
  }
  CWnd::OnDestroy();
}

void BlackWND::PostNcDestroy() {
  if (m_bDeleteSelf) delete this;
}

int PlayFRAME::IsPointOnNode(PlayNODE* node, POINT client) {
  return node ? ObjectTouchesClientPoint(node->GetDrawObject(), client) : 0;
}

PlayNODE* PlayFRAME::FindNodeAtPoint(POINT client) {
  if (!m_pShown) return nullptr;
  for (auto* node = m_pShown->GetTailNode(); node; node = static_cast<PlayNODE*>(node->m_pPrev))
    if (IsPointOnNode(node, client)) return node;
  return nullptr;
}

BOOL PlayFRAME::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYDOWN && msg->message <= 0x108) {
    UINT key = static_cast<UINT>(msg->wParam);
    if (key == kVkNumLock || key == kVkScroll || key == kVkCapital) return FALSE;
    if (msg->hwnd != m_hWnd) return CScrollView::PreTranslateMessage(msg);
    // Straight to the window: no character messages are made.
    ::SendMessageA(m_hWnd, msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  if (msg->message >= WM_MOUSEMOVE && msg->message <= 0x206 && msg->hwnd == m_hWnd) {
    // The cursor as it stood when the message was posted: a click that
    // waited in the queue (while a program waited, or the view was busy)
    // is answered where it was made, not where the pointer has gone since.
    POINT p = msg->pt;
    ScreenToClient(&p);
    msg->lParam = static_cast<LPARAM>((static_cast<DWORD>(p.y) << 16) | (static_cast<DWORD>(p.x) & 0xFFFF));
  }
  return FALSE;
}

CWnd* CreatePlayView(VelmoraDoc* doc) {
  auto* view = new PlayFRAME;
  // A view that could not be made goes with what it has; the document stays
  // the caller's.
  auto drop = [view] {
    view->m_bOwnsDocument = 0;
    view->m_pDoc = nullptr;
    if (view->m_hWnd) {
      view->DestroyWindow();
    } else {
      delete view;
    }
  };
  int made = 0;
  try {
    made = view->InitPlayer(nullptr, doc, 1, nullptr, nullptr);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the view was made: the shortage ends start-up.
    drop();
    throw;
  }
  if (!made) {
    drop();
    return nullptr;
  }
  view->StartTitle(nullptr, 0);
  return view;
}
