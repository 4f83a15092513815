// CDocument: the class library's document: title, path, modified flag, the
// views that show it and the template that lists it (a deleted document
// leaves its template's list).
#pragma once

#include <vector>

#include "platform/afx/String.h"
#include "platform/mfc/CmdTarget.h"

class CDocTemplate;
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
  // The template that made the document and lists it, or null.
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

 protected:
  friend class CDocTemplate;
  CDocTemplate* m_pDocTemplate = nullptr;
  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_views;
};
