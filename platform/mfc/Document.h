// CDocument: the class library's document: title, path, modified flag and
// the views that show it.
#pragma once

#include <vector>

#include "platform/afx/String.h"
#include "platform/mfc/CmdTarget.h"

class CView;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument() = default;
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCSTR title) { m_strTitle = title; }
  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCSTR path, BOOL addToMru = TRUE);
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCSTR path);
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}

  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& GetViews() const { return m_views; }
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

 protected:
  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_views;
};
