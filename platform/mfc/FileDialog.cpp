/*
 * Wraps the system's open and save dialogs around one OPENFILENAMEA. The constructor points that
 * structure at buffers the object owns, DoModal lets the system fill them, and the getters take
 * the path apart afterwards. The buffers must therefore not be resized once the constructor has
 * run.
 */
#include "platform/mfc/FileDialog.h"

#include <cstring>

#include "platform/afx/CodePage.h"
#include "platform/mfc/WinApp.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : m_bOpenFileDialog(openFileDialog) {
  if (filter) {
    m_filter = filter;
    for (char& c : m_filter) {
      if (c == '|') c = '\0';
    }
    // The system wants pairs of strings closed by an empty one. "A|*.a" becomes "A", NUL, "*.a",
    // NUL, and c_str adds the final NUL.
    m_filter.push_back('\0');
  }
  if (defExt) m_defExt = defExt;
  // Must come before lpstrFile is set, since growing the vector moves its storage.
  if (flags & OFN_ALLOWMULTISELECT) m_file.assign(10240, '\0');
  // The buffer starts zeroed and its last byte is not written, so a long name is cut but still
  // ends in NUL.
  if (fileName) std::strncpy(m_file.data(), fileName, m_file.size() - 1);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_ofn.hInstance = AfxGetInstanceHandle();
  m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
  m_ofn.lpstrFileTitle = m_fileTitle;
  m_ofn.nMaxFileTitle = sizeof m_fileTitle;
  m_ofn.Flags = flags;
  m_ofn.lpstrDefExt = defExt ? m_defExt.c_str() : nullptr;
}

INT_PTR CFileDialog::DoModal() {
  if (!m_ofn.hwndOwner) {
    if (CWnd* main = AfxGetMainWnd()) m_ofn.hwndOwner = main->m_hWnd;
  }
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile ? m_ofn.lpstrFile : ""); }

std::vector<CString> CFileDialog::GetPathNames() const {
  std::vector<CString> out;
  const char* block = m_ofn.lpstrFile;
  if (!block || !*block) return out;
  std::string first = block;
  // One choice is a full path followed by an empty string. Several are the folder and then each
  // name: "C:\d", "a.txt", "b.txt" gives "C:\d\a.txt" and "C:\d\b.txt".
  const char* name = block + first.size() + 1;
  if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || !*name) {
    out.emplace_back(first.c_str());
    return out;
  }
  for (; *name; name += std::strlen(name) + 1) out.emplace_back((first + "\\" + name).c_str());
  return out;
}

CString CFileDialog::GetFileName() const {
  std::string p = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
  std::size_t slash = qz::LastPathSeparator(p);
  return CString(p.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

CString CFileDialog::GetFileExt() const {
  std::string name = static_cast<LPCSTR>(GetFileName());
  std::size_t dot = name.find_last_of('.');
  // Only the last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
  return CString(dot == std::string::npos ? "" : name.substr(dot + 1).c_str());
}

CString CFileDialog::GetFileTitle() const {
  std::string name = static_cast<LPCSTR>(GetFileName());
  std::size_t dot = name.find_last_of('.');
  // Without a dot, substr gets npos as its length and keeps the whole name.
  return CString(name.substr(0, dot).c_str());
}
