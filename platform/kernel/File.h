// CFile: the class library's binary file over the kernel file calls. Open
// and the constructor take Windows paths; failures of Read, Write, Seek and
// SetLength throw CFileException (as a pointer, see Exception.h).
#pragma once

#include "platform/afx/Exception.h"
#include "platform/afx/Object.h"
#include "platform/afx/String.h"
#include "platform/kernel/FileApi.h"

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

  CFile();
  // Opens at once; throws CFileException when the file does not open.
  CFile(LPCSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE when the file does not open; the reason goes into *pError.
  virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
  // Answers the number of bytes read, fewer at the end of the file.
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes every byte or throws (a short write is a full disk).
  virtual void Write(const void* lpBuf, UINT nCount);
  // Answers the new position.
  virtual LONG Seek(LONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
  virtual DWORD GetPosition() const;
  virtual DWORD GetLength() const;
  // Cuts or extends the file; the position is left at the new end.
  virtual void SetLength(DWORD dwNewLen);
  virtual void Flush();
  virtual void Close();
  // Closes without throwing, also when the file is not open.
  virtual void Abort();

  // The name as opened, its last component and that without extension.
  CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;
  CString GetFileTitle() const;
  BOOL IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

  static const HANDLE hFileNull;
  HANDLE m_hFile;
  BOOL m_bCloseOnDelete;
  CString m_strFileName;
};
