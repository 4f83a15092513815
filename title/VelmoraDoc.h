// The title document: reads a title from its files (".qzl" content file with
// its ".idx" index, or one ".qzr" runtime file), owns the page tree, the
// title settings and the title-wide script text, and keeps the content file
// open so that pages load when first shown. The player never writes titles.
#pragma once

#include <string>

#include <memory>

#include "platform/kernel/File.h"
#include "title/PageTree.h"
#include "title/TitleDocument.h"

class UndoITEM : public ListNODE {
 public:
  ListNODE* Clone() override { return nullptr; }
};

class UndoLIST : public NodeLIST<UndoITEM> {};

// Title file header (256 bytes at the start of every title file).
constexpr int kTitleHeaderSize = 256;
constexpr int kSignatureCompareLength = 24;
constexpr const char* kContentSignature = "Velmora orvex multimedia content file.\x1A";
constexpr const char* kIndexSignature = "Velmora orvex multimedia index file.\x1A";
constexpr const char* kRuntimeSignature = "Velmora orvex multimedia runtime file.\x1A";
constexpr DWORD kHeaderMajor = 0x80;
constexpr DWORD kHeaderMinor = 0x84;
constexpr DWORD kHeaderTreePos = 0x88;
constexpr DWORD kHeaderIndexPart = 0x8C;
constexpr DWORD kHeaderProgress = 0x90;
// Version from which the index holds the title-wide script texts.
constexpr DWORD kFirstScriptVersion = 0x1000C;

// Resource texts of the title readers.
enum : UINT {
  IDS_INDEX_NOT_OPEN = 4105,
  IDS_BAD_PAGE_LIST = 4108,
  IDS_BAD_PAGE_OBJECTS = 4107,
  IDS_BAD_SUB_PAGES = 4106,
  IDS_BAD_SIGNATURE = 4176,
  IDS_NEWER_VERSION = 8883,
  IDS_CONVERT_OLD = 8882,
  IDS_DISK_FULL = 8673,
  IDS_TITLE_FILTER = 4103,
  IDS_CANNOT_CREATE = 61732,
  IDS_FILE_NOT_OPEN = 61697,
};

bool CheckTitleSignature(const BYTE* header);
// Zeroes the first 128 bytes, copies the signature and sets major 1, minor
// 0x44 and 0 at 0x88 and 0x8C.
void BuildTitleHeader(BYTE* header, const char* signature);

using ProgressCALLBACK = TreeNOTIFIER;

class VelmoraDoc : public TitleDocumentBASE {
  DECLARE_DYNCREATE(VelmoraDoc)

 public:
  VelmoraDoc();
  ~VelmoraDoc() override;
  VelmoraDoc(const VelmoraDoc&) = delete;
  VelmoraDoc& operator=(const VelmoraDoc&) = delete;

  int OpenTitle(const char* path, int allowConversion, ProgressCALLBACK progress);
  int OpenRuntimeTitle(const char* path);
  void OnCloseDocument() override;
  // The framework's own open path is not used: titles open through
  // OpenTitle and OpenRuntimeTitle.
  BOOL OnOpenDocument(LPCSTR path) override;
  // The editing side's new title: the new-title dialog, its folders and one
  // first page. FALSE when the dialog is cancelled or a folder is refused.
  BOOL OnNewDocument() override;
  // Titles are never saved through the framework either: these answer 0.
  BOOL OnSaveDocument(LPCSTR path);
  BOOL DoSave(LPCSTR path, BOOL replace = TRUE);
  BOOL DoFileSave();
  int IsModified();

  // Top-level pages.
  PageNODE* GetFirstPage() const { return static_cast<PageNODE*>(m_Pages.GetHead()); }
  PageNODE* GetLastPage() const { return static_cast<PageNODE*>(m_Pages.GetTail()); }
  int GetTopPageCount() const { return m_Pages.GetCount(); }
  PageNODE* GetTopPageAt(int i) const { return m_Pages.PageAt(i); }
  int IndexOfTopPage(PageNODE* page) const { return m_Pages.IndexOf(page); }
  PageNODE* AddNewTopPage();
  PageNODE* InsertTopPage(int i, PageNODE* page);
  void DeleteLastTopPage();
  void DeleteTopPageAt(int i);
  void AppendTopPage(PageNODE* page);
  PageNODE* DetachTopPageAt(int i);
  void DetachTopPage(PageNODE* page);
  void DeleteAllPages();
  void TakeTopPages(PageLIST* list);
  void MoveTopPagesTo(PageLIST& target, int from, int to);
  PageNODE* FindTopPage(const char* name) const;
  PageNODE* FindPageByPath(PageNODE* base, const char* path) const;
  VirLIST* GetOwnerList(LayoutOBJECT* node);
  void SetCurrentPage(PageNODE* page) { m_pCurrentPage = page; }
  PageNODE* GetCurrentPage() const { return m_pCurrentPage; }

  // Media files by kind: 0 image, 1 sound, 2 animation, 3 video, 4 Flash.
  const char* GetMediaFolder(int kind);
  const char* GetAltMediaFolder(int kind);
  const char* GetMediaPath(int kind, const char* name);
  void GetInitialWindowSize(int& cx, int& cy) const;

  // Selection (editing side). Selected nodes always share one list; views
  // hear of each change with hint 6 (selected) or 5 (deselected).
  void SelectNode(LayoutOBJECT* node);
  void DeselectNode(LayoutOBJECT* node);
  void ToggleSelect(LayoutOBJECT* node);
  void DeselectAll();
  // Deselects everything, selects the node and makes its page current.
  void SelectOnly(LayoutOBJECT* node);
  LayoutOBJECT* GetFirstSelected();
  LayoutOBJECT* GetNextSelected(LayoutOBJECT* node);
  int GetSelectedCount() const { return m_nSelected; }
  // The class code of the first selected node, 0 when none.
  WORD GetSelectedClassCode();
  // The union of the rectangles of the selected drawing objects.
  void GetSelectionRect(RECT* rect);
  using SelectionCALLBACK = void (*)(LayoutOBJECT* node, void* user);
  void ForEachSelected(SelectionCALLBACK callback, void* user);

  // Tree walks. The callback answers 0 to stop.
  struct WalkSTATE {
    int depth;
    int index;
    int counter;
  };
  using WalkCALLBACK = int (*)(LayoutOBJECT* node, WalkSTATE* state, void* user);
  int WalkTree(WalkCALLBACK callback, int skipLazy, int counter, void* user = nullptr);
  int CountNodes(int skipLazy);

  // The open content file as the pages' loaders read it.
  TitleSTREAM* GetContentStream() const { return m_pContentStream.get(); }
  // Opens the title file again as the content file (read-only, writes by
  // others denied), for pages that stayed in it; 1 when it is open.
  int ReopenContentFile();
  void CloseContentFile();
  CString m_strAltMediaRoot;
  PageNODE* m_pCurrentPage = nullptr;
  CFile* m_pContentFile = nullptr;
  std::unique_ptr<FileTitleSTREAM> m_pContentStream;
  int m_nOpenCount = 0;
  // Play views showing the document; the content file is closed when the
  // last of them goes.
  int m_nUseCount = 0;
  // Set when the open left page contents in the file to be loaded on demand.
  int m_bPagesInFile = 0;
  DWORD m_nDocFlags = 0;
  DWORD m_nFileVersion = kTitleVersion;
  DWORD m_nVersion2 = kTitleVersion;
  CString m_strTitleText;
  TitleSCRIPT* m_pTitleScript = nullptr;
  PageLIST m_Pages;
  CString m_strScriptText;
  CString m_strScriptText2;
  int m_bModifiedByConversion = 0;
  int m_bReload = 0;
  HPALETTE m_hPalette = nullptr;
  // Editing state.
  LayoutOBJECT* m_pFirstSelected = nullptr;
  int m_nSelected = 0;
  int m_nSelIndex = -1;
  UndoLIST m_Undo;

 private:
  // Opens the index file and the content file (kept as the document's content
  // file) for reading; on failure shows the message and answers null.
  CFile* OpenTitleFiles(const char* indexPath, const char* path, UINT share);
  // Opens the content file for reading and the stream over it.
  bool OpenContentFile(const char* path, UINT share);
  void ResetContent();
  bool ReadTitleSettings(TitleARCHIVE& ar);
  void SetMainDirFromPath(const char* path);

  std::string m_szMediaFolder;
  std::string m_szAltFolder;
  std::string m_szMediaPath;
};

// Copies a file in blocks: 0 done, -1 source does not open, -2 target cannot
// be made, -3 target exists and refused, -4 no room, -5 cancelled.
int CopyTitleFile(const char* source, const char* target, int allowCancel, int refuseExisting);

// The player never converts titles of older versions (editing side).
extern int g_bPlayerMode;
