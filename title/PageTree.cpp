/*
 * Keeps a title's pages, their objects and group members as a tree of owning lists, and moves that
 * tree between memory and a title archive. The shared child operations go through the virtual
 * ChildList and SetChildList, so one set of routines serves plain nodes, pages and groups, whose
 * members sit inside the group's object. A page tree is read index first: SerializeTree brings in
 * names, offsets and flags, and content follows through SerializeContents or, page by page,
 * through LoadContent. LoadContent finds its stream through m_pDoc and its place through
 * m_nContentOffset, so both must be set before it runs. Writing content gives a page a new offset,
 * so an index entry written earlier still holds the old one.
 */
#include "title/PageTree.h"

#include <cstring>

#include "title/PathRoutines.h"
#include "title/VelmoraDoc.h"

namespace {

TreeNOTIFIER g_readNotifier = nullptr;
TreeNOTIFIER g_writeNotifier = nullptr;

// Smallest stored index entry: code, empty name, three words.
constexpr DWORD kMinEntrySize = 2 + 5 + 12;

// Deletes an emptied child list and clears the owner's pointer to it.
template <class L>
void DropIfEmpty(L*& list) {
  if (list && list->GetCount() == 0) {
    delete list;
    list = nullptr;
  }
}

}  // namespace

// There is one read and one write notifier for the whole process. A later call replaces the
// earlier one, and null turns the notices off.
void SetTreeReadNotifier(TreeNOTIFIER notifier) { g_readNotifier = notifier; }
void SetTreeWriteNotifier(TreeNOTIFIER notifier) { g_writeNotifier = notifier; }
void NotifyTreeRead(int stage, void* node) {
  if (g_readNotifier) g_readNotifier(stage, node);
}
void NotifyTreeWrite(int stage, void* node) {
  if (g_writeNotifier) g_writeNotifier(stage, node);
}

// ---- lists -------------------------------------------------------------------

ListNODE* LayoutLIST::CreateNode() { return new LayoutOBJECT; }
int LayoutLIST::GetNodeSize() { return static_cast<int>(sizeof(LayoutOBJECT)); }
LayoutOBJECT* LayoutLIST::NodeAt(int i) const { return static_cast<LayoutOBJECT*>(GetAt(i)); }

// AddNewChild and SerializeInline cast what this list creates straight to ObjectNODE, so the class
// made here must stay ObjectNODE or one derived from it.
ListNODE* ObjectLIST::CreateNode() { return new ObjectNODE; }
int ObjectLIST::GetNodeSize() { return static_cast<int>(sizeof(ObjectNODE)); }
ObjectNODE* ObjectLIST::ObjectAt(int i) const { return static_cast<ObjectNODE*>(GetAt(i)); }

ListNODE* PageLIST::CreateNode() { return new PageNODE; }
int PageLIST::GetNodeSize() { return static_cast<int>(sizeof(PageNODE)); }
PageNODE* PageLIST::PageAt(int i) const { return static_cast<PageNODE*>(GetAt(i)); }

// ---- LayoutOBJECT --------------------------------------------------------------

LayoutOBJECT::LayoutOBJECT() : m_strName("Empty") {}

LayoutOBJECT::~LayoutOBJECT() { delete m_pChildren; }

// The copy has no parent and zero file offsets until someone sets them. It starts unselected and
// changed: flags 0x42 become 0x40 with LF_SELECTED gone, then 0x48 with LF_CHANGED added.
ListNODE* LayoutOBJECT::Clone() {
  auto* copy = new LayoutOBJECT;
  if (!copy) return nullptr;
  copy->m_nClassCode = m_nClassCode;
  copy->m_strName = m_strName;
  copy->m_nFlags = (m_nFlags & ~LF_SELECTED) | LF_CHANGED;
  if (m_pChildren) copy->CopyChildrenFrom(*m_pChildren);
  return copy;
}

ObjectLIST* LayoutOBJECT::ChildList() { return m_pChildren; }

// The former list is not deleted here. Callers delete it first or know there was none. A false
// answer means the list was not taken and still belongs to the caller.
bool LayoutOBJECT::SetChildList(ObjectLIST* list) {
  m_pChildren = list;
  return true;
}

int LayoutOBJECT::GetChildCount() {
  ObjectLIST* list = ChildList();
  return list ? list->GetCount() : 0;
}

LayoutOBJECT* LayoutOBJECT::GetChildAt(int i) {
  ObjectLIST* list = ChildList();
  return list ? list->NodeAt(i) : nullptr;
}

LayoutOBJECT* LayoutOBJECT::GetFirstChild() {
  ObjectLIST* list = ChildList();
  return list ? static_cast<LayoutOBJECT*>(list->GetHead()) : nullptr;
}

LayoutOBJECT* LayoutOBJECT::GetLastChild() {
  ObjectLIST* list = ChildList();
  return list ? static_cast<LayoutOBJECT*>(list->GetTail()) : nullptr;
}

int LayoutOBJECT::IndexOfChild(LayoutOBJECT* node) {
  ObjectLIST* list = ChildList();
  return list ? list->IndexOf(node) : -1;
}

// The new node gets blank settings but no object, and its class code is still 0. The caller fills
// in both, code first, because IsGroup and the drawing tests depend on the code.
LayoutOBJECT* LayoutOBJECT::AddNewChild() {
  ObjectLIST* list = ChildList();
  if (!list) {
    list = new ObjectLIST;
    // For a group node that has no object yet, ChildList answers null and SetChildList refuses the
    // new list, so the list is deleted and the caller gets null.
    if (!SetChildList(list)) {
      delete list;
      return nullptr;
    }
  }
  auto* node = static_cast<ObjectNODE*>(list->AddNew());
  if (!node) return nullptr;
  node->SetObjectScript(new ObjectSCRIPT);
  node->m_pParent = this;
  return node;
}

// On success the list owns the node and this becomes its parent. When null comes back because the
// list was refused, the node has not been touched and is still the caller's.
LayoutOBJECT* LayoutOBJECT::InsertChild(int i, LayoutOBJECT* node) {
  ObjectLIST* list = ChildList();
  if (!list) {
    list = new ObjectLIST;
    if (!SetChildList(list)) {
      delete list;
      return nullptr;
    }
  }
  auto* inserted = static_cast<LayoutOBJECT*>(list->InsertAt(i, node));
  if (inserted) inserted->m_pParent = this;
  return inserted;
}

// Relies on InsertAt taking -1 as the end of the list.
void LayoutOBJECT::AppendChild(LayoutOBJECT* node) { InsertChild(-1, node); }

LayoutOBJECT* LayoutOBJECT::RemoveLastChild() {
  ObjectLIST* list = ChildList();
  if (!list || !list->GetTail()) return nullptr;
  auto* last = static_cast<LayoutOBJECT*>(list->GetTail());
  last->m_pParent = nullptr;
  list->DeleteLast();
  // An empty list is dropped at once, so a null child list is the usual sign of "no children".
  // SerializeContent, for one, writes its presence word from the pointer and not from the count.
  if (list->GetCount() == 0) {
    delete list;
    SetChildList(nullptr);
  }
  return nullptr;
}

void LayoutOBJECT::DeleteChildAt(int i) {
  ObjectLIST* list = ChildList();
  if (!list) return;
  if (auto* node = list->NodeAt(i)) node->m_pParent = nullptr;
  list->DeleteAt(i);
  if (list->GetCount() == 0) {
    delete list;
    SetChildList(nullptr);
  }
}

// Ownership passes to the caller, unlike DeleteChildAt. The list itself may be deleted here, so a
// list pointer fetched earlier must not be used after the call.
LayoutOBJECT* LayoutOBJECT::DetachChildAt(int i) {
  ObjectLIST* list = ChildList();
  if (!list) return nullptr;
  auto* node = static_cast<LayoutOBJECT*>(list->DetachAt(i));
  if (node) node->m_pParent = nullptr;
  if (list->GetCount() == 0) {
    delete list;
    SetChildList(nullptr);
  }
  return node;
}

void LayoutOBJECT::DetachChild(LayoutOBJECT* node) {
  ObjectLIST* list = ChildList();
  // The membership test comes first so that a node from some other list keeps its parent and its
  // place.
  if (!list || !node || list->IndexOf(node) < 0) return;
  list->Detach(node);
  node->m_pParent = nullptr;
  if (list->GetCount() == 0) {
    delete list;
    SetChildList(nullptr);
  }
}

void LayoutOBJECT::DeleteChildren() {
  ObjectLIST* list = ChildList();
  delete list;
  SetChildList(nullptr);
}

// Moves the nodes themselves without copying, so pointers to them stay valid. The other list ends
// up empty but still belongs to the caller.
void LayoutOBJECT::TakeChildren(LayoutLIST* other) {
  if (!other || other->GetCount() == 0) return;
  ObjectLIST* list = ChildList();
  if (!list) {
    list = new ObjectLIST;
    if (!SetChildList(list)) {
      delete list;
      return;
    }
  }
  // Parents are set while the nodes can still be walked from the other list's own head.
  for (ListNODE* n = other->GetHead(); n; n = n->m_pNext) static_cast<LayoutOBJECT*>(n)->m_pParent = this;
  list->Splice(*other);
  other->ResetEmpty();
}

void LayoutOBJECT::MoveChildrenTo(LayoutLIST& target, int from, int to) {
  ObjectLIST* list = ChildList();
  if (!list) return;
  list->MoveRangeTo(target, from, to);
  if (list->GetCount() == 0) {
    delete list;
    SetChildList(nullptr);
  }
}

// Replaces the present children with copies. An empty source leaves the node with no list at all.
// The copies come without a parent, so each one is pointed here before the list is handed over.
void LayoutOBJECT::CopyChildrenFrom(const LayoutLIST& other) {
  DeleteChildren();
  if (other.GetCount() == 0) return;
  auto* list = new ObjectLIST;
  list->CopyFrom(other);
  for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) static_cast<LayoutOBJECT*>(n)->m_pParent = this;
  if (!SetChildList(list)) delete list;
}

// The base leaves the rectangle untouched, so a caller has to give it a value first if the node
// may not be a drawing object.
void LayoutOBJECT::GetRect(RECT*, int) {}
void* LayoutOBJECT::GetTextBlock() { return nullptr; }

LayoutOBJECT* LayoutOBJECT::ReplaceChildAt(int i, LayoutOBJECT* node) {
  if (!node || i < 0 || i >= GetChildCount()) return nullptr;
  // Inserting first pushes the old child to i + 1, where it is then detached. With a single child
  // at 0 the count goes 1, 2, 1. Detaching first would bring it to 0 and delete the list.
  if (!InsertChild(i, node)) return nullptr;
  return DetachChildAt(i + 1);
}

// Looks at direct children alone, compares case exactly and answers the first match. A null name
// is searched for as an empty one.
LayoutOBJECT* LayoutOBJECT::FindChildByName(const char* name) {
  for (LayoutOBJECT* n = GetFirstChild(); n; n = n->Next())
    if (std::strcmp(n->m_strName, name ? name : "") == 0) return n;
  return nullptr;
}

// ---- ObjectNODE -------------------------------------------------------------------

ObjectNODE::ObjectNODE() {
  m_nClassCode = 0;
  m_nFlags = LF_CHANGED;
}

// The node owns both its object and its settings. A group's members hang from the object's member
// list and not from m_pChildren.
ObjectNODE::~ObjectNODE() {
  delete m_pObject;
  delete m_pObjectScript;
}

ObjectLIST* ObjectNODE::ChildList() {
  if (!IsGroup() || !m_pObject) return nullptr;
  return m_pObject->GetMemberList();
}

bool ObjectNODE::SetChildList(ObjectLIST* list) {
  if (!IsGroup() || !m_pObject) return false;
  m_pObject->SetMemberList(list);
  return true;
}

LayoutOBJECT* ObjectNODE::AddNewChild() {
  // Without this test the base method would build a list for a plain object just to have
  // SetChildList refuse it.
  if (!IsGroup()) return nullptr;
  return LayoutOBJECT::AddNewChild();
}

LayoutOBJECT* ObjectNODE::RemoveLastChild() {
  ObjectLIST* list = ChildList();
  if (!list || !list->GetTail()) return nullptr;
  auto* last = static_cast<LayoutOBJECT*>(list->GetTail());
  last->m_pParent = nullptr;
  return last;
}

void ObjectNODE::GetRect(RECT* rect, int pixels) {
  if (rect && IsDrawObjectCode(m_nClassCode) && m_pObject) m_pObject->GetDrawRect(rect, pixels);
}

namespace {
TextBlockPROC g_textBlockFinder = nullptr;
}  // namespace

void SetTextBlockFinder(TextBlockPROC finder) { g_textBlockFinder = finder; }

void* ObjectNODE::GetTextBlock() {
  DrawOBJ* object = GetDrawObject();
  return object && g_textBlockFinder ? g_textBlockFinder(object) : nullptr;
}

// The class code is tested before the object is asked, so both a non-drawing code and a missing
// object give null.
DrawOBJ* ObjectNODE::GetDrawObject() const {
  if (!IsDrawObjectCode(m_nClassCode) || !m_pObject) return nullptr;
  return m_pObject->AsDrawObject();
}

// The node takes ownership, since its destructor deletes the object. The class code is not touched
// and must match the object, because reading and cloning create objects from the code.
void ObjectNODE::SetObject(ScriptBASE* object) {
  m_pObject = object;
  m_nFlags |= LF_CHANGED;
}

void ObjectNODE::SetObjectScript(ObjectSCRIPT* settings) {
  m_pObjectScript = settings;
  m_nFlags |= LF_CHANGED;
}

ListNODE* ObjectNODE::Clone() {
  auto* copy = new ObjectNODE;
  if (!copy) return nullptr;
  copy->m_strName = m_strName;
  // The code has to be copied before the members are looked up below: ChildList tests it through
  // IsGroup and would answer null for a group.
  copy->m_nClassCode = m_nClassCode;
  copy->m_nStateMask = m_nStateMask;
  copy->m_nFlags = (m_nFlags & ~LF_SELECTED) | LF_CHANGED;
  if (m_pObject) {
    copy->m_pObject = CreateTitleObject(m_nClassCode);
    if (copy->m_pObject) copy->m_pObject->Assign(m_pObject);
  }
  if (m_pObjectScript) {
    copy->m_pObjectScript = new ObjectSCRIPT;
    copy->m_pObjectScript->Assign(m_pObjectScript);
  }
  // The member nodes of the copied object must name the new node as parent, or FindOwnerPage and
  // GetPagePath would not climb through the copy.
  if (ObjectLIST* members = copy->ChildList())
    for (ListNODE* n = members->GetHead(); n; n = n->m_pNext) static_cast<LayoutOBJECT*>(n)->m_pParent = copy;
  return copy;
}

void ObjectNODE::SerializeIndexEntry(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteWord(m_nClassCode);
    ar.WriteString(m_strName);
    ar.WriteDword(m_nContentOffset);
    ar.WriteDword(m_nIndexOffset);
    ar.WriteDword(m_nStateMask);
    // Selection and change marks belong to an editing session and are left out of the index. Files
    // before kFirstFlagsVersion have no flags word, so the reader below marks those entries lazy
    // instead.
    if (ar.m_nVersion >= kFirstFlagsVersion) ar.WriteDword(m_nFlags & ~(LF_SELECTED | LF_CHANGED));
    return;
  }
  m_nClassCode = ar.ReadWord();
  ar.ReadString(m_strName);
  m_nContentOffset = ar.ReadDword();
  m_nIndexOffset = ar.ReadDword();
  m_nStateMask = ar.ReadDword();
  if (ar.m_nVersion >= kFirstFlagsVersion)
    m_nFlags = ar.ReadDword();
  else
    m_nFlags |= LF_LAZY;
}

// Both old bodies are deleted and their pointers cleared before anything is read, so an exception
// leaves null pointers and not ones the destructor would delete again. The class code must already
// be set, as it selects the object to create.
void ObjectNODE::ReadObjectBodies(TitleARCHIVE& ar) {
  delete m_pObject;
  m_pObject = nullptr;
  delete m_pObjectScript;
  m_pObjectScript = nullptr;
  m_pObject = ar.ReadNewObject(m_nClassCode);
  if (ObjectLIST* members = ChildList())
    for (ListNODE* n = members->GetHead(); n; n = n->m_pNext) static_cast<LayoutOBJECT*>(n)->m_pParent = this;
  auto* settings = new ObjectSCRIPT;
  try {
    // The settings are attached once they have been read whole. If that fails, the object read
    // just before stays with the node and goes when the node is deleted.
    settings->Serialize(ar);
  } catch (...) {
    delete settings;
    throw;
  }
  m_pObjectScript = settings;
  m_nFlags &= ~LF_CHANGED;
}

void ObjectNODE::SerializeObject(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    if (m_pObject) {
      m_pObject->Serialize(ar);
    } else {
      ScriptBASE* blank = CreateTitleObject(m_nClassCode);
      if (!blank) ThrowTitleLoadError(kShortWriteError);
      blank->Serialize(ar);
      delete blank;
    }
    ObjectSCRIPT blankSettings;
    (m_pObjectScript ? m_pObjectScript : &blankSettings)->Serialize(ar);
    NotifyTreeWrite(1, this);
    return;
  }
  ReadObjectBodies(ar);
  NotifyTreeRead(1, this);
}

void ObjectNODE::SerializeWithObject(LayoutOBJECT* parent, TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteWord(m_nClassCode);
    ar.WriteString(m_strName);
    ar.WriteDword(m_nContentOffset);
    ar.WriteDword(m_nIndexOffset);
    ar.WriteDword(m_nStateMask);
    // LF_CHANGED may go into this record, since ReadObjectBodies clears it when the record is read
    // back.
    ar.WriteDword(m_nFlags & ~LF_SELECTED);
    SerializeObject(ar);
    return;
  }
  m_pParent = parent;
  m_nClassCode = ar.ReadWord();
  ar.ReadString(m_strName);
  m_nContentOffset = ar.ReadDword();
  m_nIndexOffset = ar.ReadDword();
  m_nStateMask = ar.ReadDword();
  m_nFlags = ar.ReadDword();
  ReadObjectBodies(ar);
  NotifyTreeRead(1, this);
}

void ObjectLIST::SerializeInline(LayoutOBJECT* parent, TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteDword(static_cast<DWORD>(GetCount()));
    for (ListNODE* n = GetHead(); n; n = n->m_pNext) static_cast<ObjectNODE*>(n)->SerializeWithObject(parent, ar);
    return;
  }
  DWORD count = ar.ReadDword();
  // An inline record has its flags word in each version, so its smallest size is 19 + 4 = 23
  // bytes. The count is checked before any node is created.
  ar.CheckCount(count, kMinEntrySize + 4);
  for (DWORD i = 0; i < count; ++i) {
    auto* node = static_cast<ObjectNODE*>(CreateNode());
    if (!node) AfxThrowMemoryException();
    // The node joins the list before it is read, so the read notifier called from
    // SerializeWithObject sees it in place.
    Append(node);
    try {
      node->SerializeWithObject(parent, ar);
    } catch (...) {
      // The list keeps only whole records: the objects read before a damaged
      // one are as the file holds them, the half-read one goes.
      Detach(node);
      delete node;
      throw;
    }
  }
}

// ---- PageNODE -------------------------------------------------------------------------

PageNODE::PageNODE() {
  m_nClassCode = CLS_PAGESCRIPT;
  m_nFlags = LF_NAVIGATION | LF_CHANGED;
}

// The objects in m_pChildren are deleted by the base destructor.
PageNODE::~PageNODE() {
  delete m_pPageScript;
  delete m_pSubPages;
}

PageNODE* PageNODE::CloneWithoutSubPages() {
  // The sub-pages stay with this page; the copy is made while they are out
  // of sight.
  PageLIST* subPages = m_pSubPages;
  m_pSubPages = nullptr;
  auto* copy = static_cast<PageNODE*>(Clone());
  m_pSubPages = subPages;
  return copy;
}

// A loaded page is copied in full. For an unloaded one the copy takes the content offset and the
// document, so it can load the same stored content later by itself. Sub-pages are cloned
// recursively, and the top copy has no parent.
ListNODE* PageNODE::Clone() {
  auto* copy = new PageNODE;
  if (!copy) return nullptr;
  copy->m_strName = m_strName;
  copy->m_nFlags = (m_nFlags & ~LF_SELECTED) | LF_CHANGED;
  copy->m_pDoc = m_pDoc;
  if (IsLoaded()) {
    if (m_pPageScript) {
      copy->m_pPageScript = new PageSCRIPT;
      copy->m_pPageScript->Assign(m_pPageScript);
    }
    if (m_pChildren) copy->CopyChildrenFrom(*m_pChildren);
  } else {
    copy->m_nContentOffset = m_nContentOffset;
  }
  if (m_pSubPages) {
    copy->m_pSubPages = new PageLIST;
    for (ListNODE* n = m_pSubPages->GetHead(); n; n = n->m_pNext) {
      auto* sub = static_cast<PageNODE*>(n->Clone());
      if (!sub) continue;
      sub->m_pParent = copy;
      copy->m_pSubPages->Append(sub);
    }
  }
  return copy;
}

int PageNODE::GetSubPageCount() const { return m_pSubPages ? m_pSubPages->GetCount() : 0; }
PageNODE* PageNODE::GetSubPageAt(int i) const { return m_pSubPages ? m_pSubPages->PageAt(i) : nullptr; }
PageNODE* PageNODE::GetFirstSubPage() const {
  return m_pSubPages ? static_cast<PageNODE*>(m_pSubPages->GetHead()) : nullptr;
}
PageNODE* PageNODE::GetLastSubPage() const {
  return m_pSubPages ? static_cast<PageNODE*>(m_pSubPages->GetTail()) : nullptr;
}
int PageNODE::IndexOfSubPage(PageNODE* page) const { return m_pSubPages ? m_pSubPages->IndexOf(page) : -1; }

PageNODE* PageNODE::AddNewSubPage() {
  if (!m_pSubPages) m_pSubPages = new PageLIST;
  auto* page = static_cast<PageNODE*>(m_pSubPages->AddNew());
  if (page) {
    page->m_pParent = this;
    // LoadContent reaches the content stream through this pointer; without it the page would come
    // up blank.
    page->m_pDoc = m_pDoc;
  }
  return page;
}

// The page keeps the m_pDoc it came with. SetPagesDocument is what points a list of pages, with
// their sub-pages, at a document.
PageNODE* PageNODE::InsertSubPage(int i, PageNODE* page) {
  if (!m_pSubPages) m_pSubPages = new PageLIST;
  auto* inserted = static_cast<PageNODE*>(m_pSubPages->InsertAt(i, page));
  if (inserted) inserted->m_pParent = this;
  return inserted;
}

void PageNODE::AppendSubPage(PageNODE* page) { InsertSubPage(-1, page); }

// The page is deleted, so there is nothing to hand back and the answer is null on each path.
// DetachSubPageAt gives the page to the caller instead.
PageNODE* PageNODE::RemoveLastSubPage() {
  if (!m_pSubPages || !m_pSubPages->GetTail()) return nullptr;
  static_cast<PageNODE*>(m_pSubPages->GetTail())->m_pParent = nullptr;
  m_pSubPages->DeleteLast();
  DropIfEmpty(m_pSubPages);
  return nullptr;
}

void PageNODE::DeleteSubPageAt(int i) {
  if (!m_pSubPages) return;
  if (PageNODE* page = m_pSubPages->PageAt(i)) page->m_pParent = nullptr;
  m_pSubPages->DeleteAt(i);
  DropIfEmpty(m_pSubPages);
}

PageNODE* PageNODE::DetachSubPageAt(int i) {
  if (!m_pSubPages) return nullptr;
  auto* page = static_cast<PageNODE*>(m_pSubPages->DetachAt(i));
  if (page) page->m_pParent = nullptr;
  DropIfEmpty(m_pSubPages);
  return page;
}

void PageNODE::DetachSubPage(PageNODE* page) {
  if (!m_pSubPages || !page || m_pSubPages->IndexOf(page) < 0) return;
  m_pSubPages->Detach(page);
  page->m_pParent = nullptr;
  DropIfEmpty(m_pSubPages);
}

void PageNODE::DeleteSubPages() {
  delete m_pSubPages;
  m_pSubPages = nullptr;
}

void PageNODE::TakeSubPages(PageLIST* list) {
  if (!list || list->GetCount() == 0) return;
  if (!m_pSubPages) m_pSubPages = new PageLIST;
  for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) static_cast<PageNODE*>(n)->m_pParent = this;
  m_pSubPages->Splice(*list);
  list->ResetEmpty();
}

void PageNODE::MoveSubPagesTo(PageLIST& target, int from, int to) {
  if (!m_pSubPages) return;
  m_pSubPages->MoveRangeTo(target, from, to);
  DropIfEmpty(m_pSubPages);
}

PageNODE* PageNODE::FindSubPage(const char* name) const {
  for (PageNODE* p = GetFirstSubPage(); p; p = static_cast<PageNODE*>(p->m_pNext))
    if (std::strcmp(p->m_strName, name ? name : "") == 0) return p;
  return nullptr;
}

void PageNODE::SetPageScript(PageSCRIPT* settings) {
  m_pPageScript = settings;
  m_nFlags |= LF_CHANGED;
}

// Drops settings and objects without writing them, so unsaved changes are lost. Sub-pages, name
// and offsets stay, which is what lets LoadContent bring the content in again.
void PageNODE::UnloadContent() {
  delete m_pPageScript;
  m_pPageScript = nullptr;
  delete m_pChildren;
  m_pChildren = nullptr;
  m_nFlags &= ~LF_LOADED;
}

BOOL PageNODE::LoadContent() {
  if (IsLoaded()) return TRUE;
  // Clears anything left on a page not marked as loaded. The recovery below depends on it: a null
  // m_pPageScript after a failure then means the settings themselves could not be read.
  UnloadContent();
  TitleSTREAM* file = m_pDoc ? m_pDoc->GetContentStream() : nullptr;
  BOOL ok = FALSE;
  if (file) {
    try {
      TitleARCHIVE ar(file, 0, m_pDoc->m_nFileVersion);
      SerializeContent(ar);
      ok = TRUE;
    } catch (TitleLoadERROR&) {
    } catch (CException* e) {
      // MFC exceptions thrown by pointer must be released with Delete. Exceptions of other types
      // pass through to the caller.
      e->Delete();
    }
  }
  if (!ok) {
    // A damaged page plays with what could be read of it rather than
    // bringing the player down. Object records follow one another without
    // their lengths, so the objects before the damaged one are all that can
    // be found; without its settings the page has no objects either.
    if (!m_pPageScript) {
      delete m_pChildren;
      m_pChildren = nullptr;
      m_pPageScript = new PageSCRIPT;
    } else if (m_pChildren && m_pChildren->GetCount() == 0) {
      delete m_pChildren;
      m_pChildren = nullptr;
    }
  }
  // Set after a failure too, so a damaged page is not read again on each request. The first call
  // answers FALSE, and a later one answers TRUE from the test at the top.
  m_nFlags |= LF_LOADED;
  if (m_pPageScript && m_pPageScript->Navigation) m_nFlags |= LF_NAVIGATION;
  return ok;
}

void PageNODE::SerializeIndexEntry(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    ar.WriteWord(CLS_PAGESCRIPT);
    ar.WriteString(m_strName);
    ar.WriteDword(m_nContentOffset);
    ar.WriteDword(m_nIndexOffset);
    ar.WriteDword(m_nSubIndexOffset);
    if (ar.m_nVersion >= kFirstFlagsVersion) {
      // For a sub-page with flags 0x68, dropping 0x2A leaves 0x40, and LF_LAZY makes it 0x41. A
      // page without a parent keeps whatever lazy bit it had.
      DWORD flags = m_nFlags & ~(LF_SELECTED | LF_CHANGED | LF_LOADED);
      if (m_pParent) flags |= LF_LAZY;
      ar.WriteDword(flags);
    }
    return;
  }
  ar.ReadWord();  // always the page code
  m_nClassCode = CLS_PAGESCRIPT;
  ar.ReadString(m_strName);
  m_nContentOffset = ar.ReadDword();
  m_nIndexOffset = ar.ReadDword();
  m_nSubIndexOffset = ar.ReadDword();
  if (ar.m_nVersion >= kFirstFlagsVersion)
    m_nFlags = ar.ReadDword();
  else
    m_nFlags |= LF_LAZY;
  // An index entry brings no content, so a loaded bit found in the file must not count.
  // LoadContent would otherwise return at once and leave the page without settings.
  m_nFlags &= ~LF_LOADED;
}

void PageNODE::SerializePageScript(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    PageSCRIPT blank;
    (m_pPageScript ? m_pPageScript : &blank)->Serialize(ar);
    NotifyTreeWrite(1, this);
    return;
  }
  auto* settings = new PageSCRIPT;
  try {
    settings->Serialize(ar);
  } catch (...) {
    delete settings;
    throw;
  }
  // The old settings are given up after the new ones have been read whole, so a failed read leaves
  // the page as it was.
  delete m_pPageScript;
  m_pPageScript = settings;
  m_nFlags |= LF_LOADED;
  if (settings->Navigation) m_nFlags |= LF_NAVIGATION;
  NotifyTreeRead(1, this);
}

void PageNODE::SerializeContent(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    // The content goes wherever the file stands, and that position becomes the page's offset. The
    // caller does the positioning, as SerializeContents does by seeking to the end.
    m_nContentOffset = ar.m_pFile->GetPosition();
    PageSCRIPT blank;
    (m_pPageScript ? m_pPageScript : &blank)->Serialize(ar);
    ar.WriteDword(m_pChildren ? 1 : 0);
    if (m_pChildren) m_pChildren->SerializeInline(this, ar);
    m_nFlags &= ~LF_CHANGED;
    return;
  }
  // Reading finds its own place but does not set LF_LOADED; LoadContent and SerializeContents do
  // that afterwards.
  ar.m_pFile->Seek(m_nContentOffset);
  auto* settings = new PageSCRIPT;
  try {
    settings->Serialize(ar);
  } catch (...) {
    delete settings;
    throw;
  }
  delete m_pPageScript;
  m_pPageScript = settings;
  delete m_pChildren;
  m_pChildren = nullptr;
  if (ar.ReadDword()) {
    // The list is attached before it is filled, so the objects read ahead of a damaged one survive
    // the exception and LoadContent can keep them.
    m_pChildren = new ObjectLIST;
    m_pChildren->SerializeInline(this, ar);
  }
}

// ---- page lists ------------------------------------------------------------------------

void PageLIST::SerializeTree(LayoutOBJECT* parent, TitleARCHIVE& ar, int depth) {
  if (ar.IsStoring()) {
    ar.WriteDword(static_cast<DWORD>(GetCount()));
    for (ListNODE* n = GetHead(); n; n = n->m_pNext) static_cast<PageNODE*>(n)->SerializeIndexEntry(ar);
    for (ListNODE* n = GetHead(); n; n = n->m_pNext) {
      auto* page = static_cast<PageNODE*>(n);
      ar.WriteDword(page->m_pSubPages ? 1 : 0);
      if (page->m_pSubPages) page->m_pSubPages->SerializeTree(page, ar, depth + 1);
    }
    return;
  }
  // The top list has depth 0, so depths up to 64 are read and 65 is refused. This bounds the
  // recursion whatever the file says.
  if (depth > kMaxTreeNesting) ThrowTitleLoadError();
  DWORD count = ar.ReadDword();
  ar.CheckCount(count, kMinEntrySize + 2);
  for (DWORD i = 0; i < count; ++i) {
    auto* page = static_cast<PageNODE*>(CreateNode());
    if (!page) AfxThrowMemoryException();
    page->m_pParent = parent;
    Append(page);
    page->SerializeIndexEntry(ar);
  }
  for (ListNODE* n = GetHead(); n; n = n->m_pNext) {
    auto* page = static_cast<PageNODE*>(n);
    if (ar.ReadDword()) {
      page->m_pSubPages = new PageLIST;
      page->m_pSubPages->SerializeTree(page, ar, depth + 1);
    }
  }
}

// Works through each page and then its sub-pages. When writing without all, unchanged pages keep
// their stored content and offset, but the notifier still hears of them.
void PageLIST::SerializeContents(TitleARCHIVE& ar, int all) {
  for (ListNODE* n = GetHead(); n; n = n->m_pNext) {
    auto* page = static_cast<PageNODE*>(n);
    if (ar.IsStoring()) {
      if (all || (page->m_nFlags & LF_CHANGED)) {
        // A changed page need not be in memory; the clone of an unloaded page is one such case. It
        // is loaded for the write and unloaded again, so a full save does not keep each page in
        // memory.
        bool loadedHere = !page->IsLoaded();
        if (loadedHere) page->LoadContent();
        // The seek comes after LoadContent, which may have moved the file position. New content is
        // appended, and content already in the file is not overwritten.
        ar.m_pFile->Seek(ar.m_pFile->GetLength());
        page->SerializeContent(ar);
        NotifyTreeWrite(1, page);
        if (loadedHere) page->UnloadContent();
      } else {
        NotifyTreeWrite(1, page);
      }
    } else if (!all && (page->m_nFlags & LF_LAZY)) {
      NotifyTreeRead(1, page);
    } else {
      page->SerializeContent(ar);
      page->m_nFlags |= LF_LOADED;
      if (page->m_pPageScript && page->m_pPageScript->Navigation) page->m_nFlags |= LF_NAVIGATION;
    }
    if (page->m_pSubPages) page->m_pSubPages->SerializeContents(ar, all);
  }
}

// ---- tree queries ----------------------------------------------------------------------

PageNODE* FindOwnerPage(LayoutOBJECT* node) {
  for (LayoutOBJECT* p = node ? node->m_pParent : nullptr; p; p = p->m_pParent)
    if (p->IsPage()) return static_cast<PageNODE*>(p);
  return nullptr;
}

// Names are put in front while climbing, so a page Intro under Main gives "\Main\Intro". A null
// node gives an empty path.
CString GetPagePath(LayoutOBJECT* node) {
  CString path;
  for (LayoutOBJECT* n = node; n; n = n->m_pParent) path = CString("\\") + n->m_strName + path;
  return path;
}

// For "A\B" the first round looks up A below the given page, and the second looks up B below A. A
// leading or trailing backslash makes an empty name that is looked up like any other, so paths
// from GetPagePath do not fit here as they are.
PageNODE* FindPageByRelPath(PageNODE* page, const char* path) {
  if (!page || !path) return nullptr;
  const char* p = path;
  PageNODE* at = page;
  while (true) {
    const char* cut = FindBackslash(p);
    CString name = cut ? CString(p, static_cast<int>(cut - p)) : CString(p);
    at = at->FindSubPage(name);
    if (!at) return nullptr;
    if (!cut) return at;
    p = cut + 1;
  }
}

// Walks forward from a, then backward, so no list object is needed. A node counts as being in the
// same list as itself.
bool IsInSameList(ListNODE* a, ListNODE* b) {
  if (!a || !b) return false;
  for (ListNODE* n = a; n; n = n->m_pNext)
    if (n == b) return true;
  for (ListNODE* n = a->m_pPrev; n; n = n->m_pPrev)
    if (n == b) return true;
  return false;
}

// Reaches sub-pages at each depth, so lazy pages can find the content stream later whatever their
// level.
void SetPagesDocument(PageLIST* list, VelmoraDoc* doc) {
  if (!list) return;
  for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) {
    auto* page = static_cast<PageNODE*>(n);
    page->m_pDoc = doc;
    SetPagesDocument(page->m_pSubPages, doc);
  }
}
