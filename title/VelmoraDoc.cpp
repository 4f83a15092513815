/*
 * Opens a title into its document and then serves its pages, selection, media paths and tree
 * walks. Opening checks the header, reads the settings from the index part and then the page tree,
 * by one of two routes that the file version selects. The page list m_Pages is the shared centre:
 * page edits change it, and selection and walks follow its nodes. CopyTitleFile needs no document;
 * OpenTitle reaches it through the offer to keep a copy of an old title.
 */
#include "title/VelmoraDoc.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "platform/afx/CodePage.h"
#include "platform/backend/VirtualKeys.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/FileApi.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/FileDialog.h"
#include "platform/user/Input.h"
#include "title/IndexedLayout.h"
#include "title/Palette.h"
#include "title/PathRoutines.h"
#include "title/ResText.h"
#include "title/TitleMessages.h"

// While this is non-zero, OpenTitle does not offer to convert older titles.
int g_bPlayerMode = 1;

namespace {

// Builds the value from single bytes, lowest first, so the alignment of the header does not
// matter. The caller must keep at + 3 inside the header.
DWORD HeaderWord(const BYTE* header, DWORD at) {
  return static_cast<DWORD>(header[at]) | static_cast<DWORD>(header[at + 1]) << 8 |
         static_cast<DWORD>(header[at + 2]) << 16 | static_cast<DWORD>(header[at + 3]) << 24;
}

// The length test comes first, so a header that was only partly read is not compared.
bool ReadHeader(CFile& file, BYTE* header) {
  return file.Read(header, kTitleHeaderSize) == static_cast<UINT>(kTitleHeaderSize) && CheckTitleSignature(header);
}

// Nulls the caller's pointer, so a second call does nothing and failure paths need not track what
// is still open. Abort is used because, unlike Close, it does not throw.
void CloseAndDelete(CFile*& file) {
  if (!file) return;
  file->Abort();
  delete file;
  file = nullptr;
}

}  // namespace

// Only the first kSignatureCompareLength bytes count; header text after them may differ.
bool CheckTitleSignature(const BYTE* header) {
  return std::memcmp(header, kContentSignature, kSignatureCompareLength) == 0;
}

void BuildTitleHeader(BYTE* header, const char* signature) {
  // At most 127 of the 128 cleared bytes take signature text, so a 0 byte follows even a longer
  // signature. The header words are put in afterwards, as clearing later would wipe them.
  std::memset(header, 0, 128);
  std::strncpy(reinterpret_cast<char*>(header), signature, 127);
  auto put = [&](DWORD at, DWORD v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put(kHeaderMajor, 1);
  // With the major number 1 this makes 1 << 16 | 0x44 = 0x10044, which is kTitleVersion. A change
  // to one needs the same change in the other.
  put(kHeaderMinor, 0x44);
  put(kHeaderTreePos, 0);
  put(kHeaderIndexPart, 0);
}

// ---- TitleSTREAM over CFile ---------------------------------------------------

UINT FileTitleSTREAM::Read(void* buffer, UINT count) { return m_file->Read(buffer, count); }
void FileTitleSTREAM::Write(const void* buffer, UINT count) { m_file->Write(buffer, count); }
void FileTitleSTREAM::Seek(DWORD position) {
  // Positions past 2 GB cannot be reached with a signed seek; they are past
  // the end of every title, so reading there finds nothing.
  m_file->Seek(position > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<LONG>(position), CFile::begin);
}
DWORD FileTitleSTREAM::GetPosition() { return m_file->GetPosition(); }
DWORD FileTitleSTREAM::GetLength() { return m_file->GetLength(); }

// ---- VelmoraDoc ------------------------------------------------------------------

IMPLEMENT_DYNCREATE(VelmoraDoc, CDocument)

VelmoraDoc::VelmoraDoc() {
  m_pTitleScript = new TitleSCRIPT;
  // The palette is made from the script's PaletteUse, so the script has to exist first.
  m_hPalette = CreateTitlePalette(m_pTitleScript->PaletteUse.get());
}

VelmoraDoc::~VelmoraDoc() {
  CloseContentFile();
  delete m_pTitleScript;
  if (m_hPalette) DeleteObject(m_hPalette);
  m_Pages.DeleteAll();
  m_Undo.DeleteAll();
}

void VelmoraDoc::CloseContentFile() {
  // The stream holds the bare file pointer, so it goes before the file is deleted.
  m_pContentStream.reset();
  CloseAndDelete(m_pContentFile);
}

void VelmoraDoc::OnCloseDocument() {
  CloseContentFile();
  TitleDocumentBASE::OnCloseDocument();
}

// Opening through the framework is refused; titles come in through OpenTitle or OpenRuntimeTitle.
BOOL VelmoraDoc::OnOpenDocument(LPCSTR) { return FALSE; }

BOOL VelmoraDoc::OnSaveDocument(LPCSTR) { return FALSE; }

// Writes nothing, so DoFileSave, which ends in this call, answers FALSE as well unless a derived
// class overrides it.
BOOL VelmoraDoc::DoSave(LPCSTR, BOOL) { return FALSE; }

BOOL VelmoraDoc::DoFileSave() {
  // An untitled document or a read-only file is saved under a new name.
  const char* path = m_strPathName;
  // Compares seven letters without regard to case, so "Untitled" and "UNTITLE2" both count as
  // untitled.
  bool askName = !path[0] || strncasecmp(m_strTitle, "untitle", 7) == 0;
  if (!askName) {
    DWORD attributes = GetFileAttributesA(path);
    // A file whose attributes cannot be read, such as one that is gone, is not taken as read-only
    // and keeps its path.
    askName = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  }
  return DoSave(askName ? nullptr : path);
}

// OpenTitle sets m_bReload while it reads an older title and clears it when it ends, so between
// opens the conversion flag is the part that lasts.
int VelmoraDoc::IsModified() { return m_bModifiedByConversion || m_bReload; }

// Needed because OpenTitle closes the content file of an older title after reading it. A file that
// is still open is kept as it is.
int VelmoraDoc::ReopenContentFile() {
  if (m_pContentFile) return 1;
  if (m_strPathName.IsEmpty()) return 0;
  return OpenContentFile(m_strPathName, CFile::shareDenyWrite) ? 1 : 0;
}

// Overwrites m_pContentFile without closing it, so it must be null on entry: ReopenContentFile
// tests for that, and OpenTitleFiles closes the old file first. The members change only after the
// open succeeds.
bool VelmoraDoc::OpenContentFile(const char* path, UINT share) {
  auto* file = new CFile;
  if (!file->Open(path, CFile::modeRead | share | CFile::typeBinary)) {
    delete file;
    return false;
  }
  m_pContentFile = file;
  m_pContentStream = std::make_unique<FileTitleSTREAM>(m_pContentFile);
  return true;
}

void VelmoraDoc::ResetContent() {
  m_bPagesInFile = 0;
  m_Pages.DeleteAll();
  // The page it named has just been deleted with the list.
  m_pCurrentPage = nullptr;
  delete m_pTitleScript;
  // Loading skips rows newer than the file's version, so a fresh script is what gives those fields
  // their defaults instead of values from the last title.
  m_pTitleScript = new TitleSCRIPT;
}

// MainDir lives in the script object, which ResetContent replaces. The open routines therefore
// call this after ResetContent and ReadTitleSettings.
void VelmoraDoc::SetMainDirFromPath(const char* path) { m_pTitleScript->MainDir = GetDriveAndFolder(path).c_str(); }

// The order of the reads is the order in the file: title text, the script's property rows, then
// two script texts from kFirstScriptVersion on. The stream must stand just past the header. Damage
// is reported by an exception, not by the answer.
bool VelmoraDoc::ReadTitleSettings(TitleARCHIVE& ar) {
  ar.ReadString(m_strTitleText);
  m_pTitleScript->Serialize(ar);
  if (m_nFileVersion >= kFirstScriptVersion) {
    ar.ReadString(m_strScriptText);
    ar.ReadString(m_strScriptText2);
  }
  return true;
}

namespace {

// Offers to keep a copy of an old title before it is converted: the content
// file and its index under a name the user picks, asking again while the
// copy fails for want of space or a target. Cancelling the dialog keeps no copy.
void OfferOldTitleCopy(const char* path, const char* indexPath) {
  const std::string folder = GetDriveAndFolder(path);
  // The filter text names the extension through its "%s" places.
  std::string filter;
  // Each "%s" in the filter becomes the extension: "Titles (*%s)" would turn into "Titles
  // (*.qzl)".
  for (const char* p = LoadResText(IDS_TITLE_FILTER); *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      filter += ".qzl";
      // Moves on to the s, which the loop's own step then passes.
      ++p;
    } else {
      filter += *p;
    }
  }
  for (;;) {
    CFileDialog dialog(FALSE, ".qzl", "oldfile", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK) return;
    CString target = dialog.GetPathName();
    std::string targetIndex = ChangeFileExt(target, ".idx");
    int result = CopyTitleFile(path, target, 1, 0);
    // The index is copied only after the content file succeeded, so result holds the first failure
    // of the two.
    if (result == 0) result = CopyTitleFile(indexPath, targetIndex.c_str(), 1, 0);
    // A lack of space (-4) and a target that cannot be created (-2) bring the dialog back.
    // Success, a source that does not open (-1) and the user's cancel (-5) end the loop.
    if (result == -4) {
      ShowTitleMessage(IDS_DISK_FULL, nullptr, MB_OK | MB_ICONWARNING);
    } else if (result == -2) {
      ShowTitleMessage(IDS_CANNOT_CREATE, target, MB_OK);
    } else {
      return;
    }
  }
}

}  // namespace

namespace {

// The wait cursor for the life of a scope; the cursor before it comes back.
class WaitCURSOR {
 public:
  // SetCursor answers the cursor it replaces, which the destructor puts back. Copies are forbidden
  // because each would restore it again.
  WaitCURSOR() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCURSOR() { SetCursor(previous_); }
  WaitCURSOR(const WaitCURSOR&) = delete;
  WaitCURSOR& operator=(const WaitCURSOR&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

// Reads a title from its content file and the .idx file beside it. The version must be known
// before anything after the header is read, since it decides which fields and which tree layout
// follow. A refused signature, a newer version or a cancelled conversion closes both files but
// leaves the loaded pages alone. An exception ends at the failed label with an empty document.
int VelmoraDoc::OpenTitle(const char* path, int allowConversion, ProgressCALLBACK progress) {
  if (IsModified()) return 1;
  const std::string indexPath = ChangeFileExt(path, ".idx");
  // The player never writes titles: both files are opened for reading, with
  // writes by others denied while the title plays.
  CFile* index = OpenTitleFiles(indexPath.c_str(), path, CFile::shareDenyWrite);
  if (!index) return 0;
  FileTitleSTREAM indexStream(index);
  // The wait cursor shows until the open ends, either way.
  WaitCURSOR wait;

  try {
    BYTE header[kTitleHeaderSize];
    BYTE indexHeader[kTitleHeaderSize];
    if (!ReadHeader(*m_pContentFile, header) || !ReadHeader(*index, indexHeader)) {
      ShowTitleMessage(IDS_BAD_SIGNATURE, path, MB_OK);
      CloseAndDelete(index);
      CloseContentFile();
      return 0;
    }
    // The version is taken from the content file; the index header supplies the tree position and
    // the progress value further down.
    m_nFileVersion = HeaderWord(header, kHeaderMajor) << 16 | HeaderWord(header, kHeaderMinor);
    if (m_nFileVersion > kTitleVersion) {
      ShowTitleMessage(IDS_NEWER_VERSION, path, MB_OK | MB_ICONWARNING);
      CloseAndDelete(index);
      CloseContentFile();
      return 0;
    }
    // Older titles are converted only by the editing side; the player reads
    // them as they are.
    if (m_nFileVersion < kTitleVersion && allowConversion && !g_bPlayerMode) {
      int answer = ShowTitleMessage(IDS_CONVERT_OLD, path, MB_YESNOCANCEL);
      // Any answer but Yes or No gives up the open. No goes on without keeping a copy.
      if (answer != IDYES && answer != IDNO) {
        CloseAndDelete(index);
        CloseContentFile();
        return 0;
      }
      if (answer == IDYES) OfferOldTitleCopy(path, indexPath.c_str());
      m_bModifiedByConversion = 1;
    }

    ResetContent();
    indexStream.Seek(kTitleHeaderSize);
    TitleARCHIVE indexAr(&indexStream, 0, m_nFileVersion);
    ReadTitleSettings(indexAr);
    SetMainDirFromPath(path);

    SetTreeReadNotifier(progress);
    // The header value travels as a number in the pointer argument; the receiver must not follow
    // it as an address.
    NotifyTreeRead(0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(HeaderWord(indexHeader, kHeaderProgress))));
    m_bReload = m_nFileVersion != kTitleVersion;
    DWORD treePos = HeaderWord(indexHeader, kHeaderTreePos);
    // Titles before this version are read by SerializeIndexed, which is given both streams at
    // once. Later ones take two passes: the tree from the index, then the contents from the
    // content file for the pages that the tree created.
    if (m_nFileVersion < kFirstTreeLayoutVersion) {
      TreeStreamINFO info(this, &indexStream, m_pContentStream.get(), 0, m_nFileVersion);
      info.m_Path.push_back(treePos);
      indexStream.Seek(treePos);
      m_Pages.SerializeIndexed(info, nullptr, 0);
    } else {
      indexStream.Seek(treePos);
      m_Pages.SerializeTree(nullptr, indexAr);
      TitleARCHIVE contentAr(m_pContentStream.get(), 0, m_nFileVersion);
      m_Pages.SerializeContents(contentAr, m_bReload);
    }
    NotifyTreeRead(2, nullptr);
    SetTreeReadNotifier(nullptr);
    SetPagesDocument(&m_Pages, this);
    CloseAndDelete(index);
    // An older title does not keep its content file open, and m_bPagesInFile is then 0. A title of
    // the current version keeps the file and sets the flag.
    if (m_bReload) CloseContentFile();
    m_bPagesInFile = m_bReload ? 0 : 1;
  } catch (TitleLoadERROR&) {
    goto failed;
  } catch (CException* e) {
    // Framework exceptions are caught by pointer and have to be deleted through their own Delete.
    e->Delete();
    goto failed;
  }
  m_strPathName = path;
  m_bReload = 0;
  ++m_nOpenCount;
  return 1;

failed:
  // The error may come from the middle of the tree read, with the caller's callback still
  // installed; it must not be called once this open has ended.
  SetTreeReadNotifier(nullptr);
  CloseAndDelete(index);
  CloseContentFile();
  ResetContent();
  // Left set, it would make IsModified answer yes, and the next OpenTitle would return before
  // opening anything.
  m_bReload = 0;
  ShowTitleMessage(IDS_FILE_NOT_OPEN, path, MB_OK);
  return 0;
}

// On success the caller owns the returned index file, while the content file belongs to the
// document. On failure the message has already been shown, so callers only return.
CFile* VelmoraDoc::OpenTitleFiles(const char* indexPath, const char* path, UINT share) {
  auto* index = new CFile;
  if (!index->Open(indexPath, CFile::modeRead | share | CFile::typeBinary)) {
    delete index;
    // A runtime file is its own index: the file itself did not open.
    ShowTitleMessage(std::strcmp(indexPath, path) == 0 ? IDS_FILE_NOT_OPEN : IDS_INDEX_NOT_OPEN, path, MB_OK);
    return nullptr;
  }
  // Done only after the index has opened, so a missing index leaves the document's present content
  // file open.
  CloseContentFile();
  if (!OpenContentFile(path, share)) {
    CloseAndDelete(index);
    ShowTitleMessage(IDS_FILE_NOT_OPEN, path, MB_OK);
    return nullptr;
  }
  return index;
}

// Follows the same path as OpenTitle for a file that holds both parts behind one main header. It
// neither offers conversion nor reports progress.
int VelmoraDoc::OpenRuntimeTitle(const char* path) {
  // A runtime file holds both parts; it is opened twice, once for each.
  CFile* index = OpenTitleFiles(path, path, CFile::shareDenyNone);
  if (!index) return 0;
  FileTitleSTREAM indexStream(index);

  try {
    BYTE header[kTitleHeaderSize];
    if (!ReadHeader(*m_pContentFile, header)) {
      ShowTitleMessage(IDS_BAD_SIGNATURE, path, MB_OK);
      CloseAndDelete(index);
      CloseContentFile();
      return 0;
    }
    m_nFileVersion = HeaderWord(header, kHeaderMajor) << 16 | HeaderWord(header, kHeaderMinor);
    DWORD base = HeaderWord(header, kHeaderIndexPart);
    DWORD treePos = HeaderWord(header, kHeaderTreePos);
    // A base or tree position that wraps around lies outside the file.
    if (base > 0xFFFFFFFFu - kTitleHeaderSize || treePos > 0xFFFFFFFFu - base) ThrowTitleLoadError();

    ResetContent();
    // Positions of the index part count from base, not from the start of the file: with base 1000
    // and treePos 500 the tree is read at 1500. The settings follow a header-sized stretch at
    // base.
    indexStream.Seek(base + kTitleHeaderSize);
    TitleARCHIVE indexAr(&indexStream, 0, m_nFileVersion);
    ReadTitleSettings(indexAr);
    SetMainDirFromPath(path);

    // Moving the stream moves indexAr too, since the archive keeps no position of its own.
    indexStream.Seek(base + treePos);
    if (m_nFileVersion < kFirstTreeLayoutVersion) {
      TreeStreamINFO info(this, &indexStream, m_pContentStream.get(), base, m_nFileVersion);
      // The path begins with the absolute position, base included, and info also receives base
      // itself.
      info.m_Path.push_back(base + treePos);
      m_Pages.SerializeIndexed(info, nullptr, 0);
    } else {
      m_Pages.SerializeTree(nullptr, indexAr);
    }
    SetPagesDocument(&m_Pages, this);
    m_pCurrentPage = GetFirstPage();
    // The content file stays open for both layouts here; only the flag tells them apart.
    m_bPagesInFile = m_nFileVersion >= kFirstTreeLayoutVersion ? 1 : 0;
    CloseAndDelete(index);
  } catch (TitleLoadERROR&) {
    goto failed;
  } catch (CException* e) {
    e->Delete();
    goto failed;
  }
  m_strPathName = path;
  m_bReload = 0;
  ++m_nOpenCount;
  return 1;

failed:
  CloseAndDelete(index);
  CloseContentFile();
  ResetContent();
  ShowTitleMessage(IDS_FILE_NOT_OPEN, path, MB_OK);
  return 0;
}

// ---- pages -------------------------------------------------------------------------

PageNODE* VelmoraDoc::AddNewTopPage() {
  auto* page = static_cast<PageNODE*>(m_Pages.AddNew());
  if (page) {
    // A null parent marks a top page: GetOwnerList answers m_Pages for a node without one.
    page->m_pParent = nullptr;
    page->m_pDoc = this;
  }
  return page;
}

PageNODE* VelmoraDoc::InsertTopPage(int i, PageNODE* page) {
  auto* inserted = static_cast<PageNODE*>(m_Pages.InsertAt(i, page));
  if (inserted) {
    inserted->m_pParent = nullptr;
    inserted->m_pDoc = this;
  }
  return inserted;
}

void VelmoraDoc::DeleteLastTopPage() {
  // The pointer has to be dropped while the tail can still be compared with it, before the page is
  // deleted.
  if (m_pCurrentPage == m_Pages.GetTail()) m_pCurrentPage = nullptr;
  m_Pages.DeleteLast();
}

void VelmoraDoc::DeleteTopPageAt(int i) {
  if (m_pCurrentPage && m_pCurrentPage == m_Pages.GetAt(i)) m_pCurrentPage = nullptr;
  m_Pages.DeleteAt(i);
}

// Going through InsertTopPage also clears the page's parent and sets its document.
void VelmoraDoc::AppendTopPage(PageNODE* page) { InsertTopPage(-1, page); }

// The page is handed over alive and the caller becomes its owner. Null means that no page was
// detached.
PageNODE* VelmoraDoc::DetachTopPageAt(int i) {
  auto* page = static_cast<PageNODE*>(m_Pages.DetachAt(i));
  if (page) page->m_pParent = nullptr;
  return page;
}

void VelmoraDoc::DetachTopPage(PageNODE* page) {
  // A page outside the top list is left alone, so a nested page does not lose its parent here.
  if (!page || m_Pages.IndexOf(page) < 0) return;
  m_Pages.Detach(page);
  page->m_pParent = nullptr;
}

void VelmoraDoc::DeleteAllPages() {
  m_pCurrentPage = nullptr;
  m_Pages.DeleteAll();
}

void VelmoraDoc::TakeTopPages(PageLIST* list) {
  if (!list) return;
  // The parents are cleared first, while the nodes can still be walked in the source list.
  for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) static_cast<PageNODE*>(n)->m_pParent = nullptr;
  m_Pages.Splice(*list);
  // The source must forget the nodes, which m_Pages now holds, or two lists would claim them.
  list->ResetEmpty();
}

void VelmoraDoc::MoveTopPagesTo(PageLIST& target, int from, int to) { m_Pages.MoveRangeTo(target, from, to); }

// The match is exact, letter case included, and the first of several equal names wins. A null name
// looks for a page whose name is empty.
PageNODE* VelmoraDoc::FindTopPage(const char* name) const {
  for (ListNODE* n = m_Pages.GetHead(); n; n = n->m_pNext)
    if (std::strcmp(static_cast<PageNODE*>(n)->m_strName, name ? name : "") == 0) return static_cast<PageNODE*>(n);
  return nullptr;
}

// A leading backslash starts at the top pages; any other path starts at base. "\Intro\Menu" finds
// the top page "Intro" and then looks for "Menu" from there, while "\Intro" stops at the top page.
// Without a base, a path that has no leading backslash is taken whole as one top page name.
PageNODE* VelmoraDoc::FindPageByPath(PageNODE* base, const char* path) const {
  if (!path) return nullptr;
  if (path[0] == '\\') {
    const char* rest = path + 1;
    const char* cut = FindBackslash(rest);
    CString top = cut ? CString(rest, static_cast<int>(cut - rest)) : CString(rest);
    PageNODE* page = FindTopPage(top);
    if (!page || !cut) return page;
    return FindPageByRelPath(page, cut + 1);
  }
  if (base) return FindPageByRelPath(base, path);
  return FindTopPage(path);
}

// Finds the list in which the node is a sibling: the top pages, the parent's sub-pages or the
// parent's child objects. Selection relies on it to tell whether two nodes belong together.
VirLIST* VelmoraDoc::GetOwnerList(LayoutOBJECT* node) {
  if (!node) return nullptr;
  if (!node->m_pParent) return &m_Pages;
  // The cast is unchecked, so the parent of a nested page must itself be a page.
  if (node->IsPage()) return static_cast<PageNODE*>(node->m_pParent)->m_pSubPages;
  return node->m_pParent->ChildList();
}

// ---- selection -----------------------------------------------------------------------

namespace {
constexpr LPARAM kHintDeselected = 5;
constexpr LPARAM kHintSelected = 6;
}  // namespace

void VelmoraDoc::SelectNode(LayoutOBJECT* node) {
  if (!node || (node->m_nFlags & LF_SELECTED)) return;
  // A selection stays within one list, so picking a node from another list drops the earlier
  // selection first. DeselectAll and GetFirstSelected depend on this, as they search only the list
  // of m_pFirstSelected.
  if (m_nSelected > 0 && GetOwnerList(node) != GetOwnerList(m_pFirstSelected)) DeselectAll();
  node->m_nFlags |= LF_SELECTED;
  // Remembers the first node picked, mainly as the way to the list. It may stay here after that
  // node is deselected, until the count falls to zero.
  if (m_nSelected++ == 0) m_pFirstSelected = node;
  m_nSelIndex = -1;
  UpdateAllViews(nullptr, kHintSelected);
}

void VelmoraDoc::DeselectNode(LayoutOBJECT* node) {
  if (!node || !(node->m_nFlags & LF_SELECTED)) return;
  node->m_nFlags &= ~static_cast<DWORD>(LF_SELECTED);
  m_nSelIndex = -1;
  UpdateAllViews(nullptr, kHintDeselected);
  if (--m_nSelected <= 0) {
    m_nSelected = 0;
    m_pFirstSelected = nullptr;
  }
}

void VelmoraDoc::ToggleSelect(LayoutOBJECT* node) {
  if (!node) return;
  if (node->m_nFlags & LF_SELECTED) DeselectNode(node);
  else SelectNode(node);
}

void VelmoraDoc::DeselectAll() {
  // Fetched before the loop, because DeselectNode clears m_pFirstSelected when the last selected
  // node goes.
  VirLIST* list = m_pFirstSelected ? GetOwnerList(m_pFirstSelected) : nullptr;
  if (list) {
    // DeselectNode ignores nodes that are not selected, so the walk can offer them all. With only
    // the third and fifth of ten nodes selected, it stops after the fifth.
    for (ListNODE* n = list->GetHead(); n && m_nSelected > 0; n = n->m_pNext)
      DeselectNode(static_cast<LayoutOBJECT*>(n));
  }
  m_nSelected = 0;
  m_pFirstSelected = nullptr;
  m_nSelIndex = -1;
}

void VelmoraDoc::SelectOnly(LayoutOBJECT* node) {
  DeselectAll();
  if (!node) return;
  SelectNode(node);
  // The nearest page at or above the node becomes the current page; a page counts as its own.
  LayoutOBJECT* page = node;
  while (page && !page->IsPage()) page = page->m_pParent;
  if (page) SetCurrentPage(static_cast<PageNODE*>(page));
}

// Answers the first selected node in list order, which need not be the one picked first.
LayoutOBJECT* VelmoraDoc::GetFirstSelected() {
  VirLIST* list = m_pFirstSelected ? GetOwnerList(m_pFirstSelected) : nullptr;
  for (ListNODE* n = list ? list->GetHead() : nullptr; n; n = n->m_pNext)
    if (static_cast<LayoutOBJECT*>(n)->m_nFlags & LF_SELECTED) return static_cast<LayoutOBJECT*>(n);
  return nullptr;
}

LayoutOBJECT* VelmoraDoc::GetNextSelected(LayoutOBJECT* node) {
  for (ListNODE* n = node ? node->m_pNext : nullptr; n; n = n->m_pNext)
    if (static_cast<LayoutOBJECT*>(n)->m_nFlags & LF_SELECTED) return static_cast<LayoutOBJECT*>(n);
  return nullptr;
}

WORD VelmoraDoc::GetSelectedClassCode() {
  LayoutOBJECT* first = GetFirstSelected();
  return first ? first->m_nClassCode : 0;
}

void VelmoraDoc::GetSelectionRect(RECT* rect) {
  *rect = RECT{0, 0, 0, 0};
  for (LayoutOBJECT* n = GetFirstSelected(); n; n = GetNextSelected(n)) {
    if (n->IsPage()) continue;
    RECT r{0, 0, 0, 0};
    n->GetRect(&r, 0);
    // UnionRect ignores an empty rectangle, so the zero rectangle at the start does not stretch
    // the result to the origin. With no visible object selected the result stays all zero.
    if (!IsRectEmpty(&r)) UnionRect(rect, rect, &r);
  }
}

void VelmoraDoc::ForEachSelected(SelectionCALLBACK callback, void* user) {
  LayoutOBJECT* n = GetFirstSelected();
  while (n) {
    // The callback may deselect the node: find the next one first.
    LayoutOBJECT* next = GetNextSelected(n);
    callback(n, user);
    n = next;
  }
}

// ---- media files ---------------------------------------------------------------------

namespace {

const CString* FolderOfKind(const TitleSCRIPT* t, int kind) {
  switch (kind) {
    case 0: return &t->ImageDir;
    case 1: return &t->SoundDir;
    case 2: return &t->AnimDir;
    case 3: return &t->VideoDir;
    case 4: return &t->FlashDir;
    // Callers take null as no subfolder and answer the root folder itself.
    default: return nullptr;
  }
}

// Turns null into an empty text, since a std::string must not be assigned from null.
void CopyOut(std::string& out, const char* text) { out = text ? text : ""; }

}  // namespace

// The answer points into a member and holds only until the next call. GetMediaPath calls this too
// and so replaces the text.
const char* VelmoraDoc::GetMediaFolder(int kind) {
  const CString* folder = FolderOfKind(m_pTitleScript, kind);
  CopyOut(m_szMediaFolder,
          folder ? JoinPath(m_pTitleScript->MainDir, *folder) : static_cast<LPCSTR>(m_pTitleScript->MainDir));
  return m_szMediaFolder.c_str();
}

const char* VelmoraDoc::GetAltMediaFolder(int kind) {
  const CString* folder = FolderOfKind(m_pTitleScript, kind);
  CopyOut(m_szAltFolder, folder ? JoinPath(m_strAltMediaRoot, *folder) : static_cast<LPCSTR>(m_strAltMediaRoot));
  return m_szAltFolder.c_str();
}

const char* VelmoraDoc::GetMediaPath(int kind, const char* name) {
  if (!name) name = "";
  // A name with a leading backslash or a drive, such as "D:\a.bmp", is complete and joins no
  // folder. Testing name[0] first keeps an empty name from being read past its end.
  if (name[0] == '\\' || (name[0] && name[1] == ':')) {
    CopyOut(m_szMediaPath, name);
    return m_szMediaPath.c_str();
  }
  CopyOut(m_szMediaPath, JoinPath(GetMediaFolder(kind), name));
  // The other root is tried only when one is set and the file is missing from the main folder. The
  // second path is answered without a test, so it may name a file that does not exist.
  if (m_strAltMediaRoot.IsEmpty() || FileExists(m_szMediaPath.c_str())) return m_szMediaPath.c_str();
  CopyOut(m_szMediaPath, JoinPath(GetAltMediaFolder(kind), name));
  return m_szMediaPath.c_str();
}

void VelmoraDoc::GetInitialWindowSize(int& cx, int& cy) const {
  WindowSTYLE* style = m_pTitleScript->WindowsStyle.get();
  // A script without a window style answers 0 by 0.
  cx = style ? style->InitCX : 0;
  cy = style ? style->InitCY : 0;
}

// ---- tree walks ----------------------------------------------------------------------

namespace {

// Holds what stays the same during one walk; depth and index change from node to node and travel
// as arguments.
struct WalkCONTEXT {
  VelmoraDoc::WalkCALLBACK callback;
  void* user;
  int skipLazy;
  int counter;
};

// Answers false when the callback stopped the walk.
bool WalkNode(WalkCONTEXT& c, LayoutOBJECT* node, int depth, int index);

bool WalkObjects(WalkCONTEXT& c, LayoutOBJECT* parent, int depth) {
  int i = 0;
  for (LayoutOBJECT* child = parent->GetFirstChild(); child; child = child->Next(), ++i)
    if (!WalkNode(c, child, depth, i)) return false;
  return true;
}

// Reports a node before what lies below it, and child objects before sub-pages: a page P with
// object A and sub-page S gives P, A, S.
bool WalkNode(WalkCONTEXT& c, LayoutOBJECT* node, int depth, int index) {
  // Nodes beyond this depth are passed over without a callback, but the rest of the walk goes on.
  if (depth > kMaxTreeNesting * 2) return true;
  VelmoraDoc::WalkSTATE state{depth, index, c.counter};
  if (!c.callback(node, &state, c.user)) return false;
  // The lazy node itself has been reported by now; only what lies below it is skipped.
  if (c.skipLazy && (node->m_nFlags & LF_LAZY)) return true;
  if (!WalkObjects(c, node, depth + 1)) return false;
  if (node->IsPage()) {
    // Sub-pages count from 0 again, so an index alone does not tell a sub-page from a child
    // object.
    int i = 0;
    for (PageNODE* sub = static_cast<PageNODE*>(node)->GetFirstSubPage(); sub;
         sub = static_cast<PageNODE*>(sub->m_pNext), ++i)
      if (!WalkNode(c, sub, depth + 1, i)) return false;
  }
  return true;
}

int CountCallback(LayoutOBJECT*, VelmoraDoc::WalkSTATE*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

}  // namespace

// Answers 3 after a full walk, 2 when the callback stopped it, and 1 when skipLazy is set and bit
// 0x1 of the document flags rules the walk out. Without a callback the answer is also 3, though
// nothing is visited.
int VelmoraDoc::WalkTree(WalkCALLBACK callback, int skipLazy, int counter, void* user) {
  if (skipLazy && (m_nDocFlags & 0x1)) return 1;
  if (!callback) return 3;
  WalkCONTEXT c{callback, user, skipLazy, counter};
  int i = 0;
  for (ListNODE* n = m_Pages.GetHead(); n; n = n->m_pNext, ++i)
    if (!WalkNode(c, static_cast<LayoutOBJECT*>(n), 0, i)) return 2;
  return 3;
}

// The count stays 0 when WalkTree turns the walk down.
int VelmoraDoc::CountNodes(int skipLazy) {
  int count = 0;
  WalkTree(&CountCallback, skipLazy, 0, &count);
  return count;
}

// ---- file copies ---------------------------------------------------------------------

namespace {

// Free bytes of the file system that holds the target's folder; negative
// when that cannot be told (the copy is then not refused for space).
long long FreeBytesForTarget(const char* target) {
  std::string folder(target);
  std::size_t cut = qz::LastPathSeparator(folder);
  // The closing separator is kept, so a root folder stays a root. A bare file name is looked up in
  // the current folder.
  folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut + 1);
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(folder.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
    return -1;
  // The cast comes first so the product is formed in 64 bits: 64 * 512 * 1,000,000 is
  // 32,768,000,000, which 32 bits cannot hold.
  return static_cast<long long>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

// The user pressed Esc since the last look (the key went down).
bool EscapePressed(bool& wasDown) {
  bool down = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
  // Only the change from up to down counts, so a key held across many blocks asks once and not
  // after each block.
  bool pressed = down && !wasDown;
  wasDown = down;
  return pressed;
}

}  // namespace

// Answers 0 when done, -1 when the source does not open, -2 when the target cannot be created, -3
// when it exists and refuseExisting is set, -4 for too little space or a failed transfer, and -5
// when the user cancels. After -4 and -5 the unfinished target is deleted.
int CopyTitleFile(const char* source, const char* target, int allowCancel, int refuseExisting) {
  // Only identical spelling is recognised as the same file.
  if (std::strcmp(source, target) == 0) return 0;
  CFile in;
  if (!in.Open(source, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return -1;
  if (refuseExisting && PathExists(target)) return -3;
  DWORD sizeHigh = 0;
  DWORD sizeLow = GetFileSize(in.m_hFile, &sizeHigh);
  long long sourceSize = (static_cast<long long>(sizeHigh) << 32) | sizeLow;
  CFile out;
  if (!out.Open(target, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return -2;
  // Measured after the target was created, because modeCreate empties an existing file and its old
  // space then counts as free.
  long long freeBytes = FreeBytesForTarget(target);
  if (freeBytes >= 0 && freeBytes < sourceSize) {
    // The file is closed first, since Windows does not delete it while this handle is open.
    out.Abort();
    DeleteFileA(target);
    return -4;
  }
  bool escDown = false;
  try {
    BYTE block[4096];
    for (;;) {
      UINT n = in.Read(block, sizeof block);
      if (n == 0) break;
      out.Write(block, n);
      if (allowCancel && EscapePressed(escDown)) {
        std::string text = LoadResText(8412);
        std::string caption = LoadResText(4150);
        if (MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO) == IDYES) {
          out.Abort();
          DeleteFileA(target);
          return -5;
        }
      }
    }
    // Close can throw too, so it stays inside the try and a failure here also removes the target.
    out.Close();
  } catch (CException* e) {
    // A write that does not fit is a full disk.
    e->Delete();
    out.Abort();
    DeleteFileA(target);
    return -4;
  }
  return 0;
}
