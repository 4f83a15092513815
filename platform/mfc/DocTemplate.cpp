/*
 * Makes documents, frames and views from runtime classes and ties them together. OpenDocumentFile
 * makes the document, then the frame with its view, then loads the document and last runs the
 * initial update, undoing the earlier steps when one fails. A document joins its template through
 * the virtual AddDocument and leaves it from its own destructor, which calls RemoveDocument.
 */
#include "platform/mfc/DocTemplate.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {
// Positions are list indexes plus one, so that the end of the list is null.
POSITION PositionOf(std::size_t index) { return reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(index + 1)); }
// Undoes PositionOf: the first document is stored as 1 and gives index 0. A null position would
// wrap to the largest index, so callers must test for it first.
std::size_t IndexOf(POSITION position) { return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(position)) - 1; }
}  // namespace

// ---- CDocTemplate.

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() = default;

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* made = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  // Null when there is no class, when nothing was made or when the object is no CDocument;
  // deleting null is harmless.
  auto* doc = dynamic_cast<CDocument*>(made);
  if (!doc) {
    delete made;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*) {
  CObject* made = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(made);
  if (!frame) {
    delete made;
    return nullptr;
  }
  // Carries the view class and document through LoadFrame to OnCreateClient, which makes the view.
  // It lives only for this call.
  CCreateContext context;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentDoc = doc;
  context.m_pNewDocTemplate = this;
  // A frame that cannot be made deletes itself.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

// This back pointer is what lets a deleted document leave the template's list.
void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* doc) { doc->m_pDocTemplate = nullptr; }

BOOL CDocTemplate::LoadDocument(CDocument* doc, LPCSTR path) {
  if (!path || !*path) return doc->OnNewDocument();
  if (!doc->OnOpenDocument(path)) return FALSE;
  // Set only after a successful read, so a failed open leaves the path as it was.
  doc->SetPathName(path);
  return TRUE;
}

// ---- CMultiDocTemplate.

CMultiDocTemplate::CMultiDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                                     const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : CDocTemplate(resourceId, docClass, frameClass, viewClass) {}

// Each delete shortens the list, because the document's destructor calls RemoveDocument; without
// that the loop would not end. It must run here, while the virtual call still reaches this class's
// override.
CMultiDocTemplate::~CMultiDocTemplate() {
  while (!m_docList.empty()) delete m_docList.back();
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  if (!frame) {
    delete doc;
    return nullptr;
  }
  if (!LoadDocument(doc, path)) {
    // The frame's view goes with its window; the document after it.
    frame->DestroyWindow();
    delete doc;
    return nullptr;
  }
  // Comes after loading, so the view's first update sees the filled document.
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
  CDocTemplate::AddDocument(doc);
  m_docList.push_back(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
  CDocTemplate::RemoveDocument(doc);
  m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), doc), m_docList.end());
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docList.empty() ? nullptr : PositionOf(0); }

// With two documents, position 1 returns index 0 and becomes 2; position 2 returns index 1 and
// becomes null. Positions are plain indexes, so removing a document during the walk shifts the
// ones after it.
CDocument* CMultiDocTemplate::GetNextDoc(POSITION& position) const {
  const std::size_t i = IndexOf(position);
  position = i + 1 < m_docList.size() ? PositionOf(i + 1) : nullptr;
  return m_docList[i];
}
