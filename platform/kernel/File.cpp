/*
 * Wraps one file handle in an object and turns failed handle calls into CFileException. Open
 * translates the flag bits into CreateFileA arguments and reports failure by its result, while the
 * transfer and position methods throw with the last error and the stored file name. Close and
 * Abort both return the object to the unopened state, after which it can be opened again.
 */
#include "platform/kernel/File.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE) {}

// Delegating to the default constructor sets the handle to invalid first, which Open tests. It
// also means the destructor runs when this body throws, and it then finds nothing to close.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : CFile() {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
  // A handle stored with the flag at FALSE is left open for its owner.
  if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // A file already open is given up before the new name is tried, so a failed Open does not bring
  // it back.
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
  m_strFileName = lpszFileName;

  DWORD access = 0;
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
  }
  // Compatibility mode has no meaning on this system: it denies like
  // exclusive mode.
  DWORD share = 0;
  switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
  }
  DWORD disposition = OPEN_EXISTING;
  // modeNoTruncate counts only together with modeCreate. Flags 0x1012, for example, give read and
  // write access, no sharing and CREATE_ALWAYS; adding 0x2000 keeps the old contents through
  // OPEN_ALWAYS.
  if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

  HANDLE h = CreateFileA(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (pError) {
      pError->m_lOsError = static_cast<LONG>(GetLastError());
      pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr))
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
  return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD put = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &put, nullptr))
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
  // The call itself succeeded here, so there is no system code to pass and -1 takes its place.
  if (put != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
  DWORD pos = SetFilePointer(m_hFile, lOff, nullptr, nFrom);
  if (pos == INVALID_SET_FILE_POINTER) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
  return static_cast<LONG>(pos);
}

DWORD CFile::GetPosition() const {
  DWORD pos = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
  if (pos == INVALID_SET_FILE_POINTER) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
  return pos;
}

DWORD CFile::GetLength() const {
  DWORD size = GetFileSize(m_hFile, nullptr);
  if (size == INVALID_FILE_SIZE) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
  return size;
}

void CFile::SetLength(DWORD dwNewLen) {
  // SetEndOfFile cuts at the current position, so the seek has to come first.
  Seek(static_cast<LONG>(dwNewLen), begin);
  if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Flush() {
  if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile))
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Close() {
  bool failed = false;
  if (m_hFile != INVALID_HANDLE_VALUE) failed = !CloseHandle(m_hFile);
  // The members are reset before the throw, so after a failed close the destructor does not close
  // the same handle again.
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  if (failed) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), nullptr);
}

void CFile::Abort() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

CString CFile::GetFileName() const {
  // The rightmost separator of the three kinds wins: in "C:\a/b.txt" they stand at 2, 4 and 1, so
  // the name starts at 5. Without a separator, cut stays -1 and the whole string is the name.
  int cut = -1;
  for (char sep : {'\\', '/', ':'}) {
    int p = m_strFileName.ReverseFind(sep);
    if (p > cut) cut = p;
  }
  return m_strFileName.Mid(cut + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A dot in first place is no extension: ".profile" stays whole, while "a.tar.gz" gives "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}
