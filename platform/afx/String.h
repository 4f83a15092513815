// CString: the class library's 8-bit string. Text is bytes in the process code
// page (CodePage.h); searching, trimming and case changes step over two-byte
// characters whole, so a trail byte that happens to equal '\\' or a letter is
// never taken for one.
#pragma once

#include <concepts>
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win32/Types.h"

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCSTR psz) : m_str(psz ? psz : "") {}  // NOLINT: implicit as in the class library
  CString(const unsigned char* psz) : CString(reinterpret_cast<LPCSTR>(psz)) {}
  CString(LPCSTR pch, int nLength);
  CString(char ch, int nRepeat = 1);
  explicit CString(std::string_view sv) : m_str(sv) {}

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCSTR psz);
  CString& operator=(char ch);

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  // Out-of-range positions read as 0 and are not written.
  char GetAt(int nIndex) const;
  void SetAt(int nIndex, char ch);
  template <std::integral T>
  char operator[](T nIndex) const {
    return GetAt(static_cast<int>(nIndex));
  }

  operator LPCSTR() const { return m_str.c_str(); }  // NOLINT: implicit as in the class library
  const std::string& str() const { return m_str; }

  CString& operator+=(const CString& s);
  CString& operator+=(LPCSTR psz);
  CString& operator+=(char ch);

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, LPCSTR b);
  friend CString operator+(LPCSTR a, const CString& b);
  friend CString operator+(const CString& a, char b);
  friend CString operator+(char a, const CString& b);

  // strcmp order; the NoCase forms fold single-byte ASCII letters only.
  int Compare(LPCSTR psz) const;
  int CompareNoCase(LPCSTR psz) const;
  int Collate(LPCSTR psz) const { return Compare(psz); }
  int CollateNoCase(LPCSTR psz) const { return CompareNoCase(psz); }

  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(LPCSTR lpszCharSet) const;
  CString SpanExcluding(LPCSTR lpszCharSet) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();

  int Replace(char chOld, char chNew);
  int Replace(LPCSTR lpszOld, LPCSTR lpszNew);
  int Remove(char ch);
  int Insert(int nIndex, char ch);
  int Insert(int nIndex, LPCSTR psz);
  int Delete(int nIndex, int nCount = 1);

  void Format(LPCSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCSTR lpszFormat, va_list argList);

  // The string resource of that id from the resource module (the resource
  // library layer defines this); FALSE and an empty string when missing.
  BOOL LoadString(UINT nID);

  // Blanks are space, tab, CR, LF, VT and FF.
  void TrimLeft();
  void TrimLeft(char chTarget);
  void TrimLeft(LPCSTR lpszTargets);
  void TrimRight();
  void TrimRight(char chTarget);
  void TrimRight(LPCSTR lpszTargets);
  void Trim() {
    TrimRight();
    TrimLeft();
  }

  // Byte positions, or -1.
  int Find(char ch) const { return Find(ch, 0); }
  int Find(char ch, int nStart) const;
  int Find(LPCSTR lpszSub) const { return Find(lpszSub, 0); }
  int Find(LPCSTR lpszSub, int nStart) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR lpszCharSet) const;

  // A writable buffer of at least nMinBufLength characters plus the
  // terminator, holding the current text; ReleaseBuffer takes the new length
  // (-1: up to the first 0 byte).
  LPSTR GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);
  LPSTR GetBufferSetLength(int nNewLength);
  void FreeExtra() { m_str.shrink_to_fit(); }
  LPSTR LockBuffer() { return m_str.data(); }
  void UnlockBuffer() {}

 private:
  std::string m_str;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCSTR b);
bool operator==(LPCSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCSTR b);
bool operator!=(LPCSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCSTR b);
bool operator<(LPCSTR a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, LPCSTR b);
bool operator>(LPCSTR a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, LPCSTR b);
bool operator<=(LPCSTR a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, LPCSTR b);
bool operator>=(LPCSTR a, const CString& b);
