// The editing side's new-title services: the new-title dialog that
// VelmoraDoc::OnNewDocument runs, the document template and two
// command-state helpers.
#pragma once

#include "platform/mfc/Dialog.h"

class VelmoraDoc;

// Dialog resource 200: the title's folder (item 100), its name (101), the
// five media folder names (111 to 115) and a browse button (command 140)
// that picks the folder.
class NewTitleDIALOG : public CDialog {
 public:
  static constexpr UINT kTemplate = 200;
  static constexpr int kFolderItem = 100;
  static constexpr int kNameItem = 101;
  static constexpr int kFirstMediaItem = 111;
  static constexpr int kBrowseCommand = 140;

  explicit NewTitleDIALOG(CWnd* parent = nullptr);
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The browse button: the folder dialog, opened at the folder item's text.
  void OnBrowse();

  CString m_strFolder;
  CString m_strName;
  CString m_strMedia[5];  // image, sound, animation, video and Flash folders
};

// The document template of the editing side: it makes title documents
// through the framework's document operations.
class QZDocTemplate {
 public:
  // A new empty document.
  VelmoraDoc* CreateNewDocument();
  // With a path, the title opened from it; without, a new title through its
  // dialog. Null when either fails.
  VelmoraDoc* OpenDocumentFile(const char* path);
};

// Command state: enabled exactly when the document has changes.
BOOL IsEnabledWhenModified(VelmoraDoc* doc);
// The document shown by the main window's active view, or null.
VelmoraDoc* GetActiveTitleDocument();
