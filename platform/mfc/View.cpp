/*
 * Gives views their default life cycle: the first update invalidates the window, WM_PAINT then
 * prepares a paint DC and draws, and the end of the window deletes the view, which takes itself
 * off its document.
 */
#include "platform/mfc/View.h"

#include <algorithm>

#include "platform/mfc/WinApp.h"

IMPLEMENT_DYNCREATE(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

// ---- CView.

constexpr MessageRow kViewRows[] = {
    OnMessage<WM_PAINT, &CView::OnPaint>(),
};
const MessageTable CView::kMessages{&CWnd::kMessages, kViewRows, std::size(kViewRows)};
const MessageTable CScrollView::kMessages{&CView::kMessages, nullptr, 0};

CView::~CView() {
  if (m_pDocument) {
    CDocument* doc = m_pDocument;
    // Cleared before the call, so GetDocument already answers null while RemoveView runs.
    m_pDocument = nullptr;
    doc->RemoveView(this);
  }
}

void CView::SetDocument(CDocument* doc) { m_pDocument = doc; }

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

BOOL CView::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!cs.lpszClass) {
    // The window colour as the background, as (HBRUSH)(COLOR_WINDOW + 1).
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, UserStockCursor(IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(5 + 1)));
  }
  return TRUE;
}

// The view must come from new, and nothing may touch it after this call.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  CPaintDC dc(this);
  // Preparation precedes drawing so that an override's DC settings apply to OnDraw.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
  m_nMapMode = mapMode;
  m_totalSize = total;
  m_pageSize = page;
  m_lineSize = line;
}
