// CView and CScrollView: a child-or-popup window that shows a document.
// A view owns itself: it is deleted when its window is destroyed.
#pragma once

#include "platform/mfc/Document.h"
#include "platform/mfc/Wnd.h"

// Printing is not supported; the type exists for the overrides that name it.
struct CPrintInfo;

class CView : public CWnd {
  DECLARE_DYNCREATE(CView)

 public:
  CView() = default;
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  void SetDocument(CDocument* doc);

  virtual void OnDraw(CDC*) {}
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);

  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  void PostNcDestroy() override;

  // WM_PAINT of a view: prepare a paint DC and draw the document.
  void OnPaint();

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

 protected:
  CDocument* m_pDocument = nullptr;
};

#define MM_TEXT 1

// A view that could scroll its document; the sizes are kept, the position
// stays at the origin.
class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)

 public:
  CScrollView() = default;
  void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = SIZE{0, 0}, const SIZE& line = SIZE{0, 0});
  CPoint GetScrollPosition() const { return CPoint(0, 0); }
  CSize GetTotalSize() const { return m_totalSize; }
  void ScrollToPosition(POINT) {}

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

 protected:
  int m_nMapMode = MM_TEXT;
  CSize m_totalSize;
  CSize m_pageSize;
  CSize m_lineSize;
};
