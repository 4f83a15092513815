#include "title/IndexedLayout.h"

#include <algorithm>

#include "platform/dialogs/MessageBox.h"
#include "title/TitleMessages.h"
#include "title/VelmoraDoc.h"

namespace {

constexpr int kMaxReportedFailures = 10;
constexpr DWORD kMinIndexEntry = 2 + 5 + 12;

// Clears what a failed read left of a page: its flags, offsets and settings
// always, and the one child list whose read failed. The other list is kept
// (a page whose sub-pages fail keeps the objects it read).
enum class FailedList { Objects, SubPages };

void EmptyPage(PageNODE* page, FailedList failed) {
  page->m_nFlags = 0;
  if (failed == FailedList::Objects)
    page->DeleteChildren();
  else
    page->DeleteSubPages();
  page->m_nContentOffset = 0;
  page->m_nIndexOffset = 0;
  page->m_nSubIndexOffset = 0;
  delete page->m_pPageScript;
  page->m_pPageScript = new PageSCRIPT;
  page->m_nFlags |= LF_LOADED;
}

}  // namespace

TreeStreamINFO::TreeStreamINFO(VelmoraDoc* doc, TitleSTREAM* index, TitleSTREAM* content, DWORD base,
                               DWORD version)
    : m_pDoc(doc),
      m_pIndex(index),
      m_pContent(content),
      m_nBase(base),
      m_IndexAr(index, 0, version),
      m_ContentAr(content, 0, version) {
  m_nMaxNodes = index->GetLength() / kMinIndexEntry + 1;
}

void TreeStreamINFO::EnterList(DWORD offset, int depth) {
  if (depth > kMaxTreeNesting) ThrowTitleLoadError();
  if (offset > 0xFFFFFFFFu - m_nBase) ThrowTitleLoadError();
  DWORD at = m_nBase + offset;
  if (std::find(m_Path.begin(), m_Path.end(), at) != m_Path.end()) ThrowTitleLoadError();
  m_Path.push_back(at);
  m_pIndex->Seek(at);
}

void TreeStreamINFO::LeaveList() {
  if (!m_Path.empty()) m_Path.pop_back();
}

void TreeStreamINFO::CountNode() {
  if (++m_nNodes > m_nMaxNodes) ThrowTitleLoadError();
}

namespace {

// Keeps the path of list offsets in step with the recursion, also when a
// read throws.
class ListSCOPE {
 public:
  ListSCOPE(TreeStreamINFO& info, DWORD offset, int depth) : m_info(info) { info.EnterList(offset, depth); }
  ~ListSCOPE() { m_info.LeaveList(); }
  ListSCOPE(const ListSCOPE&) = delete;
  ListSCOPE& operator=(const ListSCOPE&) = delete;

 private:
  TreeStreamINFO& m_info;
};

}  // namespace

void ObjectLIST::SerializeIndexed(TreeStreamINFO& info, LayoutOBJECT* parent, int depth) {
  TitleARCHIVE& ix = info.m_IndexAr;
  DWORD count = ix.ReadDword();
  ix.CheckCount(count, kMinIndexEntry);
  for (DWORD i = 0; i < count; ++i) {
    info.CountNode();
    auto* node = static_cast<ObjectNODE*>(CreateNode());
    if (!node) AfxThrowMemoryException();
    Append(node);
    node->m_pParent = parent;
    node->SerializeIndexEntry(ix);
  }
  // Bodies after the entries, so that the index is read front to back.
  for (ListNODE* n = GetHead(); n; n = n->m_pNext) {
    auto* node = static_cast<ObjectNODE*>(n);
    info.m_pContent->Seek(node->m_nContentOffset);
    node->SerializeObject(info.m_ContentAr);
  }
  for (ListNODE* n = GetHead(); n; n = n->m_pNext) {
    auto* node = static_cast<ObjectNODE*>(n);
    ListSCOPE scope(info, node->m_nIndexOffset, depth + 1);
    node->SerializeChildren(info, depth + 1);
  }
}

void LayoutOBJECT::SerializeChildren(TreeStreamINFO& info, int depth) {
  auto* list = new ObjectLIST;
  try {
    list->SerializeIndexed(info, this, depth);
  } catch (...) {
    delete list;
    throw;
  }
  if (IsPage()) {
    DeleteChildren();
    if (list->GetCount() == 0) {
      delete list;
      list = nullptr;
    }
    SetChildList(list);
    return;
  }
  // A group takes its member list (an empty one when it has no members);
  // other objects have none.
  auto* self = static_cast<ObjectNODE*>(this);
  if (self->IsGroup() && self->m_pObject) {
    SetChildList(list);
  } else {
    delete list;
  }
}

void PageNODE::SerializeSubPages(TreeStreamINFO& info, int depth) {
  auto* list = new PageLIST;
  try {
    list->SerializeIndexed(info, this, depth);
  } catch (...) {
    delete list;
    throw;
  }
  DeleteSubPages();
  if (list->GetCount() == 0) {
    delete list;
  } else {
    m_pSubPages = list;
  }
}

void PageLIST::SerializeIndexed(TreeStreamINFO& info, LayoutOBJECT* parent, int depth) {
  TitleARCHIVE& ix = info.m_IndexAr;
  try {
    DWORD count = ix.ReadDword();
    ix.CheckCount(count, kMinIndexEntry);
    for (DWORD i = 0; i < count; ++i) {
      info.CountNode();
      auto* page = static_cast<PageNODE*>(CreateNode());
      if (!page) AfxThrowMemoryException();
      try {
        page->m_pParent = parent;
        page->m_pDoc = info.m_pDoc;
        page->SerializeIndexEntry(ix);
        DWORD next = info.m_pIndex->GetPosition();
        info.m_pContent->Seek(page->m_nContentOffset);
        page->SerializePageScript(info.m_ContentAr);
        info.m_pIndex->Seek(next);
      } catch (...) {
        delete page;
        throw;
      }
      Append(page);
    }
  } catch (TitleLoadERROR&) {
    ShowTitleMessage(IDS_BAD_PAGE_LIST, nullptr, MB_OK);
  } catch (CException* e) {
    e->Delete();
    ShowTitleMessage(IDS_BAD_PAGE_LIST, nullptr, MB_OK);
  }

  for (ListNODE* n = GetHead(); n; n = n->m_pNext) {
    auto* page = static_cast<PageNODE*>(n);
    bool objectsFailed = false;
    try {
      ListSCOPE scope(info, page->m_nIndexOffset, depth + 1);
      page->SerializeChildren(info, depth + 1);
    } catch (TitleLoadERROR&) {
      objectsFailed = true;
    } catch (CException* e) {
      e->Delete();
      objectsFailed = true;
    }
    if (objectsFailed) {
      if (info.m_nFailures < kMaxReportedFailures) ShowTitleMessage(IDS_BAD_PAGE_OBJECTS, page->m_strName, MB_OK);
      ++info.m_nFailures;
      // The sub-page offset of an emptied page is gone with the rest of it:
      // its sub-pages are not read.
      EmptyPage(page, FailedList::Objects);
      continue;
    }
    bool subPagesFailed = false;
    try {
      ListSCOPE scope(info, page->m_nSubIndexOffset, depth + 1);
      page->SerializeSubPages(info, depth + 1);
    } catch (TitleLoadERROR&) {
      subPagesFailed = true;
    } catch (CException* e) {
      e->Delete();
      subPagesFailed = true;
    }
    if (subPagesFailed) {
      // Only object failures are counted; a sub-page failure is reported
      // while fewer than ten of those were.
      if (info.m_nFailures < kMaxReportedFailures) ShowTitleMessage(IDS_BAD_SUB_PAGES, page->m_strName, MB_OK);
      EmptyPage(page, FailedList::SubPages);
    }
  }
}
