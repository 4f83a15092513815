// The editing side's new-title services: the new-title dialog that
// VelmoraDoc::OnNewDocument runs, the document template and two
// command-state helpers.
#pragma once

#include "platform/mfc/Dialog.h"
#include "platform/mfc/DocTemplate.h"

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

// The document template of the editing side: title documents made through
// the framework, each shown in a child frame of the main frame. A path
// ending in ".qzl" opens as a content file, any other path as a runtime
// title; no path makes a new title through its dialog.
class QZDocTemplate : public CMultiDocTemplate {
 public:
  explicit QZDocTemplate(UINT resourceId = 0, const CRuntimeClass* frameClass = RUNTIME_CLASS(CMDIChildWnd),
                         const CRuntimeClass* viewClass = RUNTIME_CLASS(CView));

 protected:
  BOOL LoadDocument(CDocument* doc, LPCSTR path) override;
};

// Command state: enabled exactly when the document has changes.
BOOL IsEnabledWhenModified(VelmoraDoc* doc);
// The document of the main frame's active child frame, or null.
VelmoraDoc* GetActiveTitleDocument();
