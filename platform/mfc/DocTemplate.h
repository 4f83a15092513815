// CDocTemplate and CMultiDocTemplate: what makes documents of one kind and
// the frames and views that show them. The multi-document template keeps
// every document it made, each in a child frame of the main frame, until
// the document is deleted; deleting the template deletes those still open.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/FrameWnd.h"

// A place in a template's document list.
struct QzPOSITION;
using POSITION = QzPOSITION*;

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)

 public:
  ~CDocTemplate() override;

  // A new document of the template's class, added to its list; null when
  // the class makes no document.
  virtual CDocument* CreateNewDocument();
  // A frame of the template's class holding a view of its class on doc;
  // null when either cannot be made.
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  // With a path, the document read from it; without, a new document; each
  // in a new frame. Null (and nothing left behind) when that fails.
  virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;

  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& position) const = 0;

 protected:
  CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  // Fills a new document: from the file at path, or as a new one.
  virtual BOOL LoadDocument(CDocument* doc, LPCSTR path);

  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)

 public:
  CMultiDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                    const CRuntimeClass* viewClass);
  ~CMultiDocTemplate() override;

  CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& position) const override;

 private:
  std::vector<CDocument*> m_docList;
};
