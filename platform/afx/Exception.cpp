/*
 * Turns failures into exception objects that travel as pointers, and turns those objects into
 * readable text. A raw Win32 or errno number is first mapped to one of the CFileException causes;
 * the AfxThrow helper then stores cause, number and file name in a new object, and GetErrorMessage
 * later uses the cause to pick a sentence. Memory and not-supported exceptions are shared static
 * objects instead, so a catcher ends with Delete(), which frees only what was allocated.
 */
#include "platform/afx/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {
BOOL CopyMessage(LPCSTR text, LPSTR out, UINT nMax) {
  if (!out || nMax == 0) return FALSE;
  // snprintf cuts a text that is too long and still writes the terminating 0, so a buffer of 5
  // receives "Out " and the 0.
  std::snprintf(out, nMax, "%s", text);
  return TRUE;
}

// Win32 error numbers that the file layer reports.
constexpr LONG kErrFileNotFound = 2;
constexpr LONG kErrPathNotFound = 3;
constexpr LONG kErrTooManyOpenFiles = 4;
constexpr LONG kErrAccessDenied = 5;
constexpr LONG kErrInvalidHandle = 6;
constexpr LONG kErrNoMoreFiles = 18;
constexpr LONG kErrWriteProtect = 19;
constexpr LONG kErrSharingViolation = 32;
constexpr LONG kErrLockViolation = 33;
constexpr LONG kErrHandleEof = 38;
constexpr LONG kErrFileExists = 80;
constexpr LONG kErrCannotMake = 82;
constexpr LONG kErrInvalidParameter = 87;
constexpr LONG kErrDiskFull = 112;
constexpr LONG kErrInvalidName = 123;
constexpr LONG kErrNegativeSeek = 131;
constexpr LONG kErrSeekOnDevice = 132;
constexpr LONG kErrCurrentDirectory = 16;
constexpr LONG kErrAlreadyExists = 183;
}  // namespace

void CException::Delete() {
  // The shared static instances are built with FALSE and survive this. Any other object is gone
  // afterwards, so the catcher must not touch it again.
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  // CNotSupportedException and CArchiveException inherit this version: the caller gets an empty
  // string and FALSE.
  if (lpszError && nMaxError) lpszError[0] = '\0';
  return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  if (pnHelpContext) *pnHelpContext = 0;
  return CopyMessage("Out of memory.", lpszError, nMaxError);
}

int CFileException::OsErrorToException(LONG lOsError) {
  // Several numbers share a cause, so the mapping cannot be reversed; the exact number stays in
  // m_lOsError. A number without a case becomes generic, never none, so a failure is not mistaken
  // for success.
  switch (lOsError) {
    case 0: return none;
    case kErrFileNotFound: return fileNotFound;
    case kErrPathNotFound:
    case kErrInvalidName: return badPath;
    case kErrTooManyOpenFiles: return tooManyOpenFiles;
    case kErrAccessDenied:
    case kErrWriteProtect:
    case kErrFileExists:
    case kErrAlreadyExists:
    case kErrCannotMake: return accessDenied;
    case kErrInvalidHandle: return invalidFile;
    case kErrCurrentDirectory: return removeCurrentDir;
    case kErrNoMoreFiles: return directoryFull;
    case kErrNegativeSeek:
    case kErrSeekOnDevice: return badSeek;
    case kErrSharingViolation: return sharingViolation;
    case kErrLockViolation: return lockViolation;
    case kErrDiskFull: return diskFull;
    case kErrHandleEof: return endOfFile;
    case kErrInvalidParameter: return generic;
    default: return generic;
  }
}

int CFileException::ErrnoToException(int nErrno) {
  switch (nErrno) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE:
    // EINVAL counts as a failed seek, whichever call reported it.
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return diskFull;
    default: return generic;
  }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
  // Zero means success and returns normally, so a result can be passed in without testing it
  // first.
  if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, LPCSTR lpszFileName) {
  // Here m_lOsError receives the errno value, not a Win32 number; m_cause is what both routes have
  // in common.
  if (nErrno != 0) AfxThrowFileException(ErrnoToException(nErrno), nErrno, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
  // Indexed by cause: the order must follow the enum from none (0) to endOfFile (14), and a new
  // cause needs its text at the same position.
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unspecified error occurred while accessing %s.",
      "%s was not found.",
      "%s contains an invalid path.",
      "%s could not be opened because there are too many open files.",
      "Access to %s was denied.",
      "An unsupported operation was attempted on %s.",
      "%s could not be removed because it is the current directory.",
      "%s could not be created because the directory is full.",
      "Seek failed on %s.",
      "A hardware I/O error was reported while accessing %s.",
      "A sharing violation occurred while accessing %s.",
      "A locking violation occurred while accessing %s.",
      "Disk full while accessing %s.",
      "An attempt was made to access %s past its end.",
  };
  // The cause is reported even when there is no buffer and the answer is FALSE.
  if (pnHelpContext) *pnHelpContext = static_cast<UINT>(m_cause);
  if (!lpszError || nMaxError == 0) return FALSE;
  // m_cause is a public int and may hold anything, so a value outside the table, such as 15 or -1,
  // takes the generic text at index 1.
  int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : generic;
  const char* name = m_strFileName.IsEmpty() ? "an unnamed file" : static_cast<LPCSTR>(m_strFileName);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  // The file name is passed as an argument and not as part of the format, so a percent sign in it
  // is printed as it is. The first text has no %s and ignores the name.
  std::snprintf(lpszError, nMaxError, kTexts[cause], name);
#pragma GCC diagnostic pop
  return TRUE;
}

void AfxThrowMemoryException() {
  // A static object, so reporting exhausted memory does not need to allocate a CMemoryException.
  // FALSE keeps Delete() from freeing it, and later throws use the same object again.
  static CMemoryException s_memoryException(FALSE);
  throw &s_memoryException;
}

void AfxThrowNotSupportedException() {
  static CNotSupportedException s_notSupported(FALSE);
  throw &s_notSupported;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
  // Allocated with m_bAutoDelete left TRUE: the catcher owns the object and must call Delete() or
  // it leaks.
  throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
  throw new CArchiveException(cause, lpszArchiveName);
}
