/*
 * Create opens the picture, makes the window, then starts the sound and the animation. After that
 * messages drive it: OnPaint draws, and a finished medium reports through OnMediaNotify or
 * OnClipEvent, which both lead to Completed to start it again. m_nAnim selects the mode: kNoMedium
 * means a still in m_pPicture, otherwise the animation routines draw. Media are closed in
 * OnDestroy, not in the destructor, so DestroyWindow comes before deleting the object.
 */
#include "app/LogoWND.h"

#include "app/VelmoraApp.h"
#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/MessageMap.h"
#include "platform/user/User.h"
#include "render/WinDC.h"
#include "title/PathRoutines.h"

namespace {

constexpr UINT WM_QZ_FRAME_CHANGED = 1224;
constexpr UINT WM_QZ_CLIP_EVENT = 1225;
constexpr UINT WM_QZ_MCINOTIFY = 0x3B9;
constexpr WPARAM kNotifySuccessful = 1;
constexpr COLORREF kFrameColor = 0xC4C4C4;

constexpr MessageRow kLogoRows[] = {
    OnMessage<WM_PAINT, &LogoWND::OnPaint>(),
    OnMessage<WM_QZ_FRAME_CHANGED, &LogoWND::OnFrameChanged>(),
    OnMessage<WM_QZ_MCINOTIFY, &LogoWND::OnMediaNotify>(),
    OnMessage<WM_QZ_CLIP_EVENT, &LogoWND::OnClipEvent>(),
    OnMessage<WM_QZ_IDLE, &LogoWND::OnIdleStep>(),
    OnMessage<WM_DESTROY, &LogoWND::OnDestroy>(),
    OnMessage<WM_CLOSE, &LogoWND::OnClose>(),
};

}  // namespace

const MessageTable LogoWND::kMessages{&CWnd::kMessages, kLogoRows, std::size(kLogoRows)};

LogoWND::~LogoWND() {
  delete m_pPicture;
  m_pPicture = nullptr;
}

// Returns 0 when the picture cannot be opened or the window cannot be made. A sound or an
// animation that fails to play is not fatal: the window then stays up without it.
int LogoWND::Create(const char* pictureFile, const char* soundFile) {
  m_nSound = m_nAnim = kNoMedium;
  m_pPicture = nullptr;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int width = 0, height = 0;
  int kind = GetAnimKind(GetFileExt(pictureFile));
  if (kind == 0 || kind == 1) {
    try {
      m_nAnim = OpenAnim(pictureFile, kind, 0, 0, nullptr, nullptr, 0, -1, 0);
      m_nAnimKind = kind;
      GetAnimSize(m_nAnim, kind, &width, &height);
      // WS_BORDER takes its edge out of the size given to CreateEx, so both edges are added here
      // to leave the animation its full size.
      width += 2 * GetSystemMetrics(SM_CXBORDER);
      height += 2 * GetSystemMetrics(SM_CYBORDER);
    } catch (MciEXPECTION&) {
      m_nAnim = kNoMedium;
      return 0;
    }
  } else {
    m_pPicture = LoadImageBuff(pictureFile, -1, -1, -1);
    if (!m_pPicture) return 0;
    width = m_pPicture->m_nWidth;
    height = m_pPicture->m_nHeight;
  }
  // Centres in the work area, whose origin need not be 0: with left 0, right 1024 and a width of
  // 640, the window starts at 192.
  int left = work.left + (work.right - work.left - width) / 2;
  int top = work.top + (work.bottom - work.top - height) / 2;
  LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW), nullptr);
  // The picture answers no input: a click on it does nothing, and keys
  // typed while it has the keyboard are for the title's window, given to it
  // when it shows (Alt+F4 still closes the picture).
  if (!CreateEx(WS_EX_TOPMOST, cls, "", WS_POPUP | WS_VISIBLE | WS_DISABLED | WS_CLIPCHILDREN | WS_BORDER, left, top, width,
                height, nullptr, 0))
    return 0;
  HoldKeysOf(m_hWnd);
  TheApp().AddIdleWindow(m_hWnd);
  try {
    m_nSound = PlaySoundFile(m_hWnd, soundFile, 0, 0, 5);
  } catch (MciEXPECTION&) {
    m_nSound = kNoMedium;
  }
  // Playing waits until here because PlayAnim is given m_hWnd, which exists only after CreateEx.
  if (m_nAnim != kNoMedium) {
    try {
      PlayAnim(m_nAnim, m_nAnimKind, 0, 0, 0, 1, m_hWnd);
    } catch (MciEXPECTION&) {
    }
  }
  return 1;
}

void LogoWND::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (m_nAnim == kNoMedium) {
    if (m_pPicture) {
      WinDC device(dc, 1);
      DrawImageBuff(&device, 0, 0, m_pPicture->m_nWidth, m_pPicture->m_nHeight, m_pPicture, 0, 0, nullptr, 0, 0,
                    kNodeSize, kNodeSize);
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HPEN pen = CreatePen(PS_SOLID, 1, kFrameColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // LineTo leaves out its end point, so each corner is drawn by the line that starts there, and
    // the last line ends on a pixel the first one has already drawn.
    MoveToEx(dc, 0, client.bottom, nullptr);
    LineTo(dc, 0, 0);
    LineTo(dc, client.right - 1, 0);
    LineTo(dc, client.right - 1, client.bottom - 1);
    LineTo(dc, 0, client.bottom - 1);
    // A pen still selected in a device context must not be deleted, so the old one goes back
    // first.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  } else {
    UpdateAnim(m_nAnim, m_nAnimKind, dc, &ps.rcPaint);
  }
  EndPaint(m_hWnd, &ps);
}

LRESULT LogoWND::OnFrameChanged(WPARAM wParam, LPARAM lParam) {
  // lParam carries a pointer to the changed rectangle. Frames of another animation and null
  // pointers are ignored.
  if (wParam == m_nAnim && lParam) {
    ::InvalidateRect(m_hWnd, reinterpret_cast<const RECT*>(lParam), FALSE);
    ::UpdateWindow(m_hWnd);
  }
  return 0;
}

void LogoWND::Completed(UINT handle) {
  try {
    // The kNoMedium test keeps a handle of that value from matching a medium that was never
    // opened.
    if (handle == m_nSound && m_nSound != kNoMedium) {
      PlayOpenSound(m_hWnd, m_nSound, 0, 0, 5);
    } else if (handle == m_nAnim && m_nAnim != kNoMedium) {
      PlayAnim(m_nAnim, m_nAnimKind, 0, 0, 0, 1, m_hWnd);
    }
  } catch (MciEXPECTION&) {
  }
}

LRESULT LogoWND::OnMediaNotify(WPARAM wParam, LPARAM lParam) {
  // Only a play that ran to its end is repeated; another result must not start the medium again.
  if (wParam != kNotifySuccessful) return 0;
  Completed(static_cast<UINT>(lParam));
  return 1;
}

LRESULT LogoWND::OnClipEvent(WPARAM, LPARAM lParam) {
  // Takes events until one has code 1 or none can be got. lParam names both the event source and
  // the medium to restart.
  for (;;) {
    LONG code = 0;
    LPARAM p1 = 0, p2 = 0;
    if (AMGetEventByLParam(lParam, &code, &p1, &p2) < 0) return 0;
    AMFreeEventByLParam(lParam, code, p1, p2);
    if (code == 1) {
      Completed(static_cast<UINT>(lParam));
      return 1;
    }
  }
}

LRESULT LogoWND::OnIdleStep(WPARAM, LPARAM) {
  StepAnimPlayersIdle();
  return 0;
}

// Closing the picture ends the player as closing the title's window does;
// the window itself goes when start-up ends its showing.
void LogoWND::OnClose() {
  // Start-up reads this flag after loading, to drop the title and end the program.
  m_bCloseAsked = true;
  PostQuitMessage(0);
}

void LogoWND::OnDestroy() {
  // Undoes the AddIdleWindow of Create, so the idle loop keeps no handle of a destroyed window.
  TheApp().RemoveIdleWindow(m_hWnd);
  delete m_pPicture;
  // Cleared because the destructor deletes the same pointer later.
  m_pPicture = nullptr;
  if (m_nSound != kNoMedium) CloseSound(m_nSound);
  if (m_nAnim != kNoMedium) CloseAnim(m_nAnim, m_nAnimKind);
  m_nSound = m_nAnim = kNoMedium;
  Default();
}
