// CFileDialog: the open or save dialog with the class library's filter form
// ("Titles (*.qzl)|*.qzl|All files|*.*||").
#pragma once

#include <string>
#include <vector>

#include "platform/afx/String.h"
#include "platform/dialogs/FileDialog.h"
#include "platform/mfc/Wnd.h"

class CFileDialog : public CWnd {
 public:
  CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
              CWnd* parent = nullptr);

  virtual INT_PTR DoModal();
  CString GetPathName() const;
  // Every file chosen: one path, or each file of a multiple selection.
  std::vector<CString> GetPathNames() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;

  OPENFILENAMEA m_ofn{};

 private:
  BOOL m_bOpenFileDialog;
  std::string m_filter;   // NUL-separated
  std::string m_defExt;
  // A multiple selection gets the larger buffer it needs.
  std::vector<char> m_file = std::vector<char>(MAX_PATH * 2);
  char m_fileTitle[MAX_PATH] = {};
};
