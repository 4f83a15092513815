/*
 * Creates new titles and routes the framework's document opening to the title readers. The
 * template's LoadDocument calls OnNewDocument when it gets no path; that runs the dialog, strips
 * blanks from its fields, checks the target files and media folders, and only then resets the
 * document and gives it a first page. The five media names keep one order throughout: defaults,
 * dialog items and the script's folder settings all go by the same index.
 */
#include "title/NewTitle.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/dialogs/MessageBox.h"
#include "platform/kernel/FileApi.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/WinApp.h"
#include "title/DialogHelpers.h"
#include "title/PathRoutines.h"
#include "title/ResText.h"
#include "title/TitleMessages.h"
#include "title/VelmoraDoc.h"

namespace {

constexpr UINT IDS_TITLE_EXISTS = 4100;
constexpr UINT IDS_FOLDER_NOT_MADE = 4101;
constexpr UINT IDS_BAD_FOLDER_NAME = 4102;
constexpr UINT IDS_NEW_TITLE_TEXT = 4096;
constexpr UINT IDS_PAGE = 142;
constexpr UINT IDS_CHOOSE_FOLDER = 9489;

const char* const kMediaDefaults[5] = {"image", "sound", "anim", "video", "flash"};

// Every blank of the text goes (spaces and full-width blanks alike).
void RemoveBlanks(CString& text) {
  // The text is edited in a writable copy; c_str() then reads it back only up to the first
  // terminator, so the copy needs no resizing.
  std::string s = static_cast<LPCSTR>(text);
  s.push_back(0);
  TrimBlanks(s.data(), 1, 1, 1);
  text = s.c_str();
}

// "%s %s" of a name or path and a resource text.
void ShowWithText(const char* what, UINT textId) {
  std::string text = std::string(what) + " " + LoadResText(textId);
  ShowFixedMessage(text.c_str(), "", MB_OK | MB_ICONWARNING);
}

}  // namespace

NewTitleDIALOG::NewTitleDIALOG(CWnd* parent) : CDialog(kTemplate, parent) {
  std::string folder = JoinPath(GetProgramFolder(), "titles");
  // The whole path is lowered, program folder included. The cast to unsigned char is needed
  // because tolower is undefined for negative values, which bytes above 127 can be.
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  m_strFolder = folder.c_str();
  m_strName = "untitle";
  for (int i = 0; i < 5; ++i) m_strMedia[i] = kMediaDefaults[i];
}

void NewTitleDIALOG::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kFolderItem, m_strFolder);
  DDX_Text(dx, kNameItem, m_strName);
  // Index 0 to 4 maps to items 111 to 115. The exchange object decides the direction, filling the
  // items or reading them back.
  for (int i = 0; i < 5; ++i) DDX_Text(dx, kFirstMediaItem + i, m_strMedia[i]);
}

BOOL NewTitleDIALOG::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word holds the command id; the high word carries a notification code and is ignored
  // here.
  if (LOWORD(wParam) == kBrowseCommand) {
    OnBrowse();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void NewTitleDIALOG::OnBrowse() {
  CString start;
  // The item is read directly because m_strFolder does not follow typing until the next data
  // exchange. A cancelled folder dialog leaves the item as it was.
  GetDlgItemText(kFolderItem, start);
  char chosen[MAX_PATH];
  if (BrowseForFolder(m_hWnd, LoadResText(IDS_CHOOSE_FOLDER), start, chosen)) SetDlgItemText(kFolderItem, chosen);
}

BOOL VelmoraDoc::OnNewDocument() {
  NewTitleDIALOG dialog;
  if (dialog.DoModal() != IDOK) return FALSE;
  RemoveBlanks(dialog.m_strFolder);
  RemoveBlanks(dialog.m_strName);
  for (CString& m : dialog.m_strMedia) RemoveBlanks(m);

  const std::string folder = static_cast<LPCSTR>(dialog.m_strFolder);
  const std::string base = JoinPath(folder.c_str(), dialog.m_strName);
  const std::string content = base + ".qzl";
  if (FileExists(content.c_str())) {
    // Any answer but Yes ends the command with the existing title's files kept.
    if (ShowTitleMessage(IDS_TITLE_EXISTS, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    DeleteFileA(content.c_str());
    DeleteFileA((base + ".idx").c_str());
  }
  for (const CString& name : dialog.m_strMedia) {
    // A media name holding a backslash, colon, asterisk or question mark is refused before a path
    // is built from it.
    if (std::strpbrk(name, "\\:*?")) {
      ShowWithText(name, IDS_BAD_FOLDER_NAME);
      return FALSE;
    }
    const std::string path = JoinPath(folder.c_str(), name);
    if (!PathExists(path.c_str()) && !MakeDirs(path.c_str())) {
      ShowWithText(path.c_str(), IDS_FOLDER_NOT_MADE);
      return FALSE;
    }
  }

  // The open document stays unchanged up to here, so every earlier return leaves its content in
  // place.
  ResetContent();
  CloseContentFile();
  m_strPathName = content.c_str();
  m_pTitleScript->MainDir = folder.c_str();
  m_pTitleScript->ImageDir = dialog.m_strMedia[0];
  m_pTitleScript->SoundDir = dialog.m_strMedia[1];
  m_pTitleScript->AnimDir = dialog.m_strMedia[2];
  m_pTitleScript->VideoDir = dialog.m_strMedia[3];
  m_pTitleScript->FlashDir = dialog.m_strMedia[4];
  m_bReload = 1;
  m_strTitleText = LoadResText(IDS_NEW_TITLE_TEXT);
  PageNODE* page = AddNewTopPage();
  page->m_strName = CString(LoadResText(IDS_PAGE)) + "1";
  page->SetPageScript(new PageSCRIPT);
  page->m_nFlags |= LF_CHANGED | LF_LOADED;
  SetCurrentPage(page);
  return TRUE;
}

QZDocTemplate::QZDocTemplate(UINT resourceId, const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : CMultiDocTemplate(resourceId, RUNTIME_CLASS(VelmoraDoc), frameClass, viewClass) {}

// The framework's own open path is shut on title documents: they open
// through the title readers.
BOOL QZDocTemplate::LoadDocument(CDocument* document, LPCSTR path) {
  auto* doc = dynamic_cast<VelmoraDoc*>(document);
  if (!doc) return FALSE;
  if (!path || !*path) return doc->OnNewDocument();
  // The extension is compared without regard to case, so "A.QZL" also goes to OpenTitle.
  return strcasecmp(GetFileExt(path), ".qzl") == 0 ? doc->OpenTitle(path, 1, nullptr) : doc->OpenRuntimeTitle(path);
}

BOOL IsEnabledWhenModified(VelmoraDoc* doc) { return doc && doc->IsModified() != 0; }

VelmoraDoc* GetActiveTitleDocument() {
  // A dynamic_cast of null gives null, so a missing main window, one of another class or no active
  // child all end in a null result.
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  CMDIChildWnd* child = main ? main->MDIGetActive() : nullptr;
  return child ? dynamic_cast<VelmoraDoc*>(child->GetActiveDocument()) : nullptr;
}
