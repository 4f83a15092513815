/*
 * Keeps a document's path, title, modified flag and its links to views and template. The view link
 * has two ends, which AddView and RemoveView change together and the destructor clears. The base
 * open and new handlers only empty the document and reset its state; reading a file is left to
 * overrides.
 */
#include "platform/mfc/Document.h"

#include <algorithm>
#include <string>

#include "platform/afx/CodePage.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/View.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::~CDocument() {
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
  for (CView* v : m_views) v->SetDocument(nullptr);
}

void CDocument::SetPathName(LPCSTR path, BOOL) {
  m_strPathName = path;
  std::string p = path ? path : "";
  std::size_t slash = qz::LastPathSeparator(p);
  // A path ending in "\b.txt" gives the title "b.txt"; one without a separator is used whole.
  m_strTitle = CString(p.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName = "";
  m_bModified = FALSE;
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR) {
  DeleteContents();
  m_bModified = FALSE;
  return TRUE;
}

void CDocument::OnCloseDocument() { DeleteContents(); }

void CDocument::AddView(CView* view) {
  // A view is listed once, so it gets each update once.
  if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->SetDocument(this);
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return;
  m_views.erase(it);
  view->SetDocument(nullptr);
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  for (CView* v : m_views) {
    // A null sender updates every view.
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
  }
}

