// The title tree: the document's top-level pages, each page's objects and
// sub-pages, each group's members. Nodes are list nodes of three classes:
// LayoutOBJECT (the common base with a child list), ObjectNODE (one title
// object with its ObjectSCRIPT) and PageNODE (a page's PageSCRIPT, objects
// and sub-pages, whose content can stay in the file until needed).
#pragma once

#include <set>

#include "platform/win32/Types.h"
#include "title/SettingsScripts.h"
#include "title/TitleArchive.h"
#include "title/VirLIST.h"

class LayoutOBJECT;
class ObjectNODE;
class PageNODE;
class ObjectLIST;
class PageLIST;
class VelmoraDoc;
class DrawOBJ;

// The text part of a drawing object (a text frame's frame record), answered by
// the text engine once it has registered its frames; null otherwise.
using TextBlockPROC = void* (*)(DrawOBJ* object);
void SetTextBlockFinder(TextBlockPROC finder);
struct TreeStreamINFO;

// LayoutOBJECT flags.
enum : DWORD {
  LF_LAZY = 0x1,        // content still in the file
  LF_SELECTED = 0x2,    // editing
  LF_CHANGED = 0x8,     // editing: must be written
  LF_LOADED = 0x20,     // page settings and objects in memory
  LF_NAVIGATION = 0x40, // navigation page
};

// Version from which index entries carry their flags word.
constexpr DWORD kFirstFlagsVersion = 0x10003;
// Version from which page trees use the tree layout.
constexpr DWORD kFirstTreeLayoutVersion = 0x10030;
// Deepest sub-page or group nesting a title file may hold.
constexpr int kMaxTreeNesting = 64;

class LayoutLIST : public MyLIST0<LayoutOBJECT> {
 public:
  ListNODE* CreateNode() override;
  int GetNodeSize() override;
  LayoutOBJECT* NodeAt(int i) const;
};

class LayoutOBJECT : public ListNODE {
 public:
  LayoutOBJECT();
  ~LayoutOBJECT() override;

  ListNODE* Clone() override;
  virtual int GetChildCount();
  virtual LayoutOBJECT* GetChildAt(int i);
  virtual LayoutOBJECT* GetFirstChild();
  virtual LayoutOBJECT* GetLastChild();
  virtual int IndexOfChild(LayoutOBJECT* node);
  virtual LayoutOBJECT* AddNewChild();
  virtual LayoutOBJECT* InsertChild(int i, LayoutOBJECT* node);
  virtual LayoutOBJECT* RemoveLastChild();
  virtual void DeleteChildAt(int i);
  virtual void AppendChild(LayoutOBJECT* node);
  virtual LayoutOBJECT* DetachChildAt(int i);
  virtual void DetachChild(LayoutOBJECT* node);
  virtual void DeleteChildren();
  virtual void TakeChildren(LayoutLIST* list);
  virtual void MoveChildrenTo(LayoutLIST& target, int from, int to);
  virtual void CopyChildrenFrom(const LayoutLIST& list);
  // The indexed layout of this node's child list (old files).
  virtual void SerializeChildren(TreeStreamINFO& info, int depth);
  virtual void GetRect(RECT* rect, int pixels);
  virtual void* GetTextBlock();

  LayoutOBJECT* FindChildByName(const char* name);
  // Puts node in the place of child i (node gets this parent) and answers the
  // child taken out, its parent cleared; null (and nothing changed) when
  // there is no child i.
  LayoutOBJECT* ReplaceChildAt(int i, LayoutOBJECT* node);
  LayoutOBJECT* Next() const { return static_cast<LayoutOBJECT*>(m_pNext); }
  bool IsPage() const { return m_nClassCode == CLS_PAGESCRIPT; }

  // The list that holds this node's children (a group's member list for a
  // group object node), null when there is none; SetChildList replaces it.
  virtual ObjectLIST* ChildList();
  virtual bool SetChildList(ObjectLIST* list);

  WORD m_nClassCode = CLS_SCRIPTBASE;
  LayoutOBJECT* m_pParent = nullptr;
  DWORD m_nContentOffset = 0;
  DWORD m_nIndexOffset = 0;
  DWORD m_nFlags = 0;
  CString m_strName;
  ObjectLIST* m_pChildren = nullptr;
};

class ObjectLIST : public LayoutLIST {
 public:
  ListNODE* CreateNode() override;
  int GetNodeSize() override;
  ObjectNODE* ObjectAt(int i) const;
  // The inline layout: u32 count, then count object records.
  void SerializeInline(LayoutOBJECT* parent, TitleARCHIVE& ar);
  // Indexed layout: u32 count and index entries; each object's body and
  // settings at its content offset; each object's member list at its index
  // offset.
  void SerializeIndexed(TreeStreamINFO& info, LayoutOBJECT* parent, int depth);
};

class PageLIST : public LayoutLIST {
 public:
  ListNODE* CreateNode() override;
  int GetNodeSize() override;
  PageNODE* PageAt(int i) const;
  // Tree layout: u32 count, the index entries, then per page a presence
  // word and its sub-page list.
  void SerializeTree(LayoutOBJECT* parent, TitleARCHIVE& ar, int depth = 0);
  // Reads (or writes) page contents at their content offsets; lazy pages
  // stay in the file unless all is set.
  void SerializeContents(TitleARCHIVE& ar, int all);
  // Indexed layout of old files: entries in the index, PageSCRIPT bodies at
  // the content offsets, object and sub-page lists at index offsets. Damaged
  // pages are reported and emptied; reading goes on.
  void SerializeIndexed(TreeStreamINFO& info, LayoutOBJECT* parent, int depth);
};

class ObjectNODE : public LayoutOBJECT {
 public:
  ObjectNODE();
  ~ObjectNODE() override;

  ListNODE* Clone() override;
  ObjectLIST* ChildList() override;
  bool SetChildList(ObjectLIST* list) override;
  LayoutOBJECT* AddNewChild() override;
  LayoutOBJECT* RemoveLastChild() override;
  void GetRect(RECT* rect, int pixels) override;
  void* GetTextBlock() override;

  ScriptBASE* GetObject() const { return m_pObject; }
  DrawOBJ* GetDrawObject() const;
  ObjectSCRIPT* GetObjectScript() const { return m_pObjectScript; }
  void SetObject(ScriptBASE* object);
  void SetObjectScript(ObjectSCRIPT* settings);
  bool IsGroup() const { return m_nClassCode == CLS_SHAPEGROUP; }

  // Index entry: u16 code, name, content offset, index offset, state mask,
  // flags (from 0x10003).
  void SerializeIndexEntry(TitleARCHIVE& ar);
  // The object body and ObjectSCRIPT body at the content offset.
  void SerializeObject(TitleARCHIVE& ar);
  // Inline record: the index entry with flags always present, then the
  // object body and the ObjectSCRIPT body.
  void SerializeWithObject(LayoutOBJECT* parent, TitleARCHIVE& ar);

  ScriptBASE* m_pObject = nullptr;
  ObjectSCRIPT* m_pObjectScript = nullptr;
  DWORD m_nStateMask = 0;

 private:
  void ReadObjectBodies(TitleARCHIVE& ar);
};

class PageNODE : public LayoutOBJECT {
 public:
  PageNODE();
  ~PageNODE() override;

  ListNODE* Clone() override;
  // A copy of the page without its sub-pages (this page keeps them).
  PageNODE* CloneWithoutSubPages();

  int GetSubPageCount() const;
  PageNODE* GetSubPageAt(int i) const;
  PageNODE* GetFirstSubPage() const;
  PageNODE* GetLastSubPage() const;
  int IndexOfSubPage(PageNODE* page) const;
  PageNODE* AddNewSubPage();
  PageNODE* InsertSubPage(int i, PageNODE* page);
  PageNODE* RemoveLastSubPage();
  void DeleteSubPageAt(int i);
  void AppendSubPage(PageNODE* page);
  PageNODE* DetachSubPageAt(int i);
  void DetachSubPage(PageNODE* page);
  void DeleteSubPages();
  void TakeSubPages(PageLIST* list);
  void MoveSubPagesTo(PageLIST& target, int from, int to);
  PageNODE* FindSubPage(const char* name) const;

  PageSCRIPT* GetPageScript() const { return m_pPageScript; }
  void SetPageScript(PageSCRIPT* settings);
  ObjectLIST* GetObjectList() const { return m_pChildren; }

  // Brings the content in from the document's open content file. A loaded
  // page is left as it is. A page whose content cannot be read whole keeps
  // its settings and the objects before the damage (empty settings and no
  // objects when its settings cannot be read), and the answer is FALSE.
  BOOL LoadContent();
  void UnloadContent();
  bool IsLoaded() const { return (m_nFlags & LF_LOADED) != 0; }

  void SerializeIndexEntry(TitleARCHIVE& ar);
  void SerializePageScript(TitleARCHIVE& ar);
  // Page content: PageSCRIPT body, presence word, inline object list.
  void SerializeContent(TitleARCHIVE& ar);
  void SerializeSubPages(TreeStreamINFO& info, int depth);

  PageSCRIPT* m_pPageScript = nullptr;
  DWORD m_nSubIndexOffset = 0;
  PageLIST* m_pSubPages = nullptr;
  VelmoraDoc* m_pDoc = nullptr;
};

// Called with (1, node) after each node is read or written; (0, n) and
// (2, null) mark the start and end of a title read.
using TreeNOTIFIER = void (*)(int stage, void* node);
void SetTreeReadNotifier(TreeNOTIFIER notifier);
void SetTreeWriteNotifier(TreeNOTIFIER notifier);
void NotifyTreeRead(int stage, void* node);
void NotifyTreeWrite(int stage, void* node);

// Tree queries.
PageNODE* FindOwnerPage(LayoutOBJECT* node);
CString GetPagePath(LayoutOBJECT* node);
PageNODE* FindPageByRelPath(PageNODE* page, const char* path);
bool IsInSameList(ListNODE* a, ListNODE* b);
void SetPagesDocument(PageLIST* list, VelmoraDoc* doc);
