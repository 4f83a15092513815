/*
 * Makes frame windows with their views and keeps the list of MDI children. A frame owns itself:
 * PostNcDestroy deletes it after its window, and LoadFrame deletes it when creation fails, so
 * callers must drop the pointer after FALSE. Children stand in order of activation with the active
 * one last; they join in LoadFrame and leave in OnFrameDestroy.
 */
#include "platform/mfc/FrameWnd.h"

#include <algorithm>

#include "platform/mfc/WinApp.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

// ---- CFrameWnd.

BOOL CFrameWnd::LoadFrame(UINT, DWORD style, CWnd* parent, CCreateContext* context) {
  // Lives on the stack because the object may be deleted inside CreateEx or DestroyWindow, after
  // which no member can be read. PostNcDestroy sets it through m_pGone, which is cleared before a
  // normal return so that it does not point at a dead local.
  bool gone = false;
  m_pGone = &gone;
  BOOL made = CreateEx(0, nullptr, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       parent ? parent->m_hWnd : nullptr, nullptr);
  if (made && !gone && !OnCreateClient(context)) {
    DestroyWindow();
    made = FALSE;
  }
  if (gone) return FALSE;
  m_pGone = nullptr;
  if (!made) {
    // No window was made, so none will delete the object.
    OnFrameDestroy();
    delete this;
  }
  return made;
}

void CFrameWnd::PostNcDestroy() {
  OnFrameDestroy();
  if (m_pGone) *m_pGone = true;
  delete this;
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context) {
  // A frame without a view class is valid and simply has no view.
  if (!context || !context->m_pNewViewClass) return TRUE;
  CObject* made = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(made);
  if (!view) {
    delete made;
    return FALSE;
  }
  RECT client{};
  GetClientRect(&client);
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST)) {
    delete view;
    return FALSE;
  }
  // Links the document before OnInitialUpdate runs, so the view can already reach it there.
  if (context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
  m_pActiveView = view;
  return TRUE;
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pActiveView ? m_pActiveView->GetDocument() : nullptr; }

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible) {
  if (m_pActiveView) m_pActiveView->OnInitialUpdate();
  if (makeVisible) ShowWindow(SW_SHOW);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Dropped at the start of destruction, so GetActiveDocument does not follow a pointer to a view
  // that goes with the window. OnFrameDestroy runs again from PostNcDestroy and must allow that.
  if (message == WM_DESTROY) {
    OnFrameDestroy();
    m_pActiveView = nullptr;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CMDIFrameWnd.

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  if (maximized) *maximized = FALSE;
  return m_children.empty() ? nullptr : m_children.back();
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
  // Moves the child to the end: activating A in A, B, C gives B, C, A. A window that is not in the
  // list is ignored.
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return;
  CMDIChildWnd* frame = *it;
  m_children.erase(it);
  m_children.push_back(frame);
  frame->BringWindowToTop();
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* active = MDIGetActive();
  return active ? static_cast<CFrameWnd*>(active) : this;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child) { m_children.push_back(child); }

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child) {
  m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

// ---- CMDIChildWnd.

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
  // Without a parent the main window is used, and either must be an MDI frame with a window.
  // Otherwise the object deletes itself, as the base LoadFrame does on failure.
  auto* frame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
  if (!frame || !frame->m_hWnd) {
    delete this;
    return FALSE;
  }
  // Known to the main frame (and active) from the start, so that its view
  // finds it while it is being made.
  m_pMDIFrame = frame;
  // If creation then fails, OnFrameDestroy takes the child off the list again.
  frame->AddChild(this);
  return CFrameWnd::LoadFrame(resourceId, style | WS_CHILD, frame, context);
}

void CMDIChildWnd::MDIActivate() {
  if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::OnFrameDestroy() {
  if (m_pMDIFrame) m_pMDIFrame->RemoveChild(this);
  // Makes a second call do nothing.
  m_pMDIFrame = nullptr;
}
