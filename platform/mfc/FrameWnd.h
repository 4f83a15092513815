// CFrameWnd, CMDIFrameWnd and CMDIChildWnd: the class library's frame
// windows. A frame holds the view of a document; the multi-document main
// frame keeps its child frames, one of them active, and answers the active
// one as its active frame. Frames own themselves: each is deleted when its
// window is destroyed.
#pragma once

#include <vector>

#include "platform/mfc/View.h"

class CDocTemplate;
class CMDIChildWnd;

// What a frame is made with: the kind of view to make in it and the
// document that view shows.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

// The id of a frame's view window.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd() = default;

  // Makes the frame's window (a child of parent when the frame is a child
  // frame) and, with a context naming a view class, the view filling it.
  // On failure the frame object is gone.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context);
  // The frame whose view has the user's attention: this one, or the active
  // child of a multi-document frame.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* view) { m_pActiveView = view; }
  // The document of the active view, or null.
  virtual CDocument* GetActiveDocument();
  // The first update of the frame's views, then shows it.
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

 protected:
  // Makes the view of the context; false when it cannot be made.
  virtual BOOL OnCreateClient(CCreateContext* context);
  // Called as the frame's window is destroyed, before its children (and
  // again as the frame object goes).
  virtual void OnFrameDestroy() {}

  CView* m_pActiveView = nullptr;

 private:
  bool* m_pGone = nullptr;  // told when the object is deleted during LoadFrame
};

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)

 public:
  // The active child frame, or null when it has none.
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  // Makes a child frame of this frame the active one.
  void MDIActivate(CWnd* child);
  CFrameWnd* GetActiveFrame() override;

 private:
  friend class CMDIChildWnd;
  void AddChild(CMDIChildWnd* child);
  void RemoveChild(CMDIChildWnd* child);
  // The child frames, the active one last.
  std::vector<CMDIChildWnd*> m_children;
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)

 public:
  // Without a parent, the child of the application's main frame; false
  // when there is no multi-document frame to hold it.
  BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) override;
  CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
  void MDIActivate();

 protected:
  void OnFrameDestroy() override;

 private:
  CMDIFrameWnd* m_pMDIFrame = nullptr;
};
