/*
 * Implements CString on a std::string of bytes in the process's code page. Indexes, lengths and
 * counts are in bytes, but the searches, spans, trims, case changes and replacements step from
 * character to character, mostly through CharLen, so that the second byte of a two-byte character
 * is not taken for an ASCII one. Searches, spans and comparisons end at the first 0 byte, while
 * case changes, trims and replacements cover the whole of m_str. The comparison operators all rest
 * on Compare.
 */
#include "platform/afx/String.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/afx/CodePage.h"

namespace {

// Length of the character that starts at i: two bytes for a lead byte that
// has a non-zero byte after it.
size_t CharLen(const std::string& s, size_t i) {
  // A lead byte at the very end, or before a 0 byte, counts as one byte, so a walk that adds
  // CharLen never steps past the end of the string.
  if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size() && s[i + 1] != '\0') return 2;
  return 1;
}

// The length up to the first 0 byte, which is less than s.size() when the string holds a 0 inside
// or is padded after GetBuffer.
size_t CStrLen(const std::string& s) { return std::strlen(s.c_str()); }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Changes ASCII letters only, whatever the locale. A trail byte can have the value of such a
// letter, so callers have to step over trail bytes themselves.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the character at i (one or two bytes) is one of the characters of
// the set, compared whole.
bool InSet(const std::string& s, size_t i, size_t len, LPCSTR set) {
  if (!set) return false;
  std::string cs(set);
  for (size_t j = 0; j < cs.size(); j += CharLen(cs, j)) {
    size_t lj = CharLen(cs, j);
    // Equal lengths are required first, so the letter 'a' (0x61) does not match the second half of
    // the pair 0x81 0x61 in the set.
    if (lj == len && std::memcmp(cs.data() + j, s.data() + i, len) == 0) return true;
  }
  return false;
}

}  // namespace

CString::CString(LPCSTR pch, int nLength) {
  // Copies exactly nLength bytes, 0 bytes included, so the source needs no terminator. Null or a
  // length of 0 or less leaves the string empty.
  if (pch && nLength > 0) m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) {
  if (nRepeat > 0) m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(LPCSTR psz) {
  m_str = psz ? psz : "";
  return *this;
}

CString& CString::operator=(char ch) {
  m_str.assign(1, ch);
  return *this;
}

char CString::GetAt(int nIndex) const {
  // An index outside the string reads as 0 and, in SetAt, writes nothing; neither throws, unlike
  // the arrays' at().
  if (nIndex < 0 || nIndex >= GetLength()) return 0;
  return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch) {
  if (nIndex < 0 || nIndex >= GetLength()) return;
  m_str[static_cast<size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const CString& s) {
  // Appends all bytes, also those after an embedded 0; the LPCSTR form below stops at its
  // argument's first 0 and ignores null.
  m_str += s.m_str;
  return *this;
}
CString& CString::operator+=(LPCSTR psz) {
  if (psz) m_str += psz;
  return *this;
}
CString& CString::operator+=(char ch) {
  m_str.push_back(ch);
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, LPCSTR b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(LPCSTR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(char a, const CString& b) {
  CString r(a, 1);
  r += b;
  return r;
}

int CString::Compare(LPCSTR psz) const {
  // strcmp compares bytes as unsigned, so two-byte characters sort after ASCII. Null counts as the
  // empty string, and the result is narrowed to -1, 0 or 1.
  int c = std::strcmp(m_str.c_str(), psz ? psz : "");
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCSTR psz) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(psz ? psz : "");
  for (;; ++a, ++b) {
    // Folding goes to lower case, which decides the order against the signs between 'Z' and 'a':
    // "A" compares as 0x61 and sorts after "_" (0x5F), while Compare puts 0x41 before it.
    unsigned char ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
    unsigned char cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    // A two-byte character is compared whole: its trail byte is not folded.
    if (IsDBCSLeadByte(*a) && a[1] != 0) {
      // Both strings hold the same lead byte here, so b has a next byte too, at worst its
      // terminator. That one differs from a[1] and ends the comparison before b is overrun.
      ++a, ++b;
      if (*a != *b) return *a < *b ? -1 : 1;
    }
  }
}

// A negative start counts as 0 in the length as well. A start past the end gives a negative count,
// which the other form turns into an empty string.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength() - (nFirst < 0 ? 0 : nFirst)); }

CString CString::Mid(int nFirst, int nCount) const {
  int len = GetLength();
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  if (nFirst >= len) return CString();
  // Comparing with len - nFirst avoids the overflow that nFirst + nCount could cause. For
  // "abcdef", Mid(4, 10) is cut to 2 bytes and gives "ef". The cut is by bytes and can split a
  // two-byte character.
  if (nCount > len - nFirst) nCount = len - nFirst;
  return CString(m_str.data() + nFirst, nCount);
}

CString CString::Left(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount >= GetLength()) return *this;
  return CString(m_str.data(), nCount);
}

CString CString::Right(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount >= GetLength()) return *this;
  return CString(m_str.data() + GetLength() - nCount, nCount);
}

CString CString::SpanIncluding(LPCSTR lpszCharSet) const {
  size_t i = 0;
  size_t n = CStrLen(m_str);
  while (i < n) {
    size_t l = CharLen(m_str, i);
    // A null set contains nothing, so the result is empty here, while SpanExcluding returns all
    // the text before the first 0 byte.
    if (!InSet(m_str, i, l, lpszCharSet)) break;
    i += l;
  }
  return Left(static_cast<int>(i));
}

CString CString::SpanExcluding(LPCSTR lpszCharSet) const {
  size_t i = 0;
  size_t n = CStrLen(m_str);
  while (i < n) {
    size_t l = CharLen(m_str, i);
    if (InSet(m_str, i, l, lpszCharSet)) break;
    i += l;
  }
  return Left(static_cast<int>(i));
}

void CString::MakeUpper() {
  // The step may be taken after the change because a lead byte is never altered: in the pair 0x81
  // 0x61 the walk leaves 0x81 alone and jumps over 0x61, which would otherwise become 'A'.
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) m_str[i] = AsciiUpper(m_str[i]);
}

void CString::MakeLower() {
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) m_str[i] = AsciiLower(m_str[i]);
}

void CString::MakeReverse() {
  // Characters change places; the two bytes of a two-byte character stay in order.
  std::vector<std::string> chars;
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) chars.push_back(m_str.substr(i, CharLen(m_str, i)));
  std::string r;
  r.reserve(m_str.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) r += *it;
  m_str = std::move(r);
}

int CString::Replace(char chOld, char chNew) {
  int n = 0;
  if (chOld == chNew) return 0;
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
    // CharLen must be 1, so a chOld equal to a lead byte's value does not break up a pair.
    if (m_str[i] == chOld && CharLen(m_str, i) == 1) {
      m_str[i] = chNew;
      ++n;
    }
  }
  return n;
}

int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew) {
  // An empty search text would match everywhere without moving i forward, and the loop would not
  // end.
  if (!lpszOld || !*lpszOld) return 0;
  std::string from(lpszOld);
  std::string to(lpszNew ? lpszNew : "");
  std::string r;
  int n = 0;
  size_t i = 0;
  while (i < m_str.size()) {
    // Matches are tried only at character starts, and inserted text is not searched again:
    // replacing "aa" by "b" in "aaa" gives "ba" and answers 1.
    if (m_str.compare(i, from.size(), from) == 0) {
      r += to;
      i += from.size();
      ++n;
    } else {
      size_t l = CharLen(m_str, i);
      r.append(m_str, i, l);
      i += l;
    }
  }
  m_str = std::move(r);
  return n;
}

int CString::Remove(char ch) {
  std::string r;
  int n = 0;
  for (size_t i = 0; i < m_str.size();) {
    size_t l = CharLen(m_str, i);
    if (l == 1 && m_str[i] == ch) {
      ++n;
    } else {
      r.append(m_str, i, l);
    }
    i += l;
  }
  m_str = std::move(r);
  return n;
}

int CString::Insert(int nIndex, char ch) {
  // The index is forced into the string: a negative one inserts at the front, one past the end
  // appends.
  if (nIndex < 0) nIndex = 0;
  if (nIndex > GetLength()) nIndex = GetLength();
  m_str.insert(static_cast<size_t>(nIndex), 1, ch);
  return GetLength();
}

int CString::Insert(int nIndex, LPCSTR psz) {
  if (nIndex < 0) nIndex = 0;
  if (nIndex > GetLength()) nIndex = GetLength();
  if (psz) m_str.insert(static_cast<size_t>(nIndex), psz);
  return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
  // Moving a negative index to 0 does not shorten the count: Delete(-2, 3) on "abcdef" leaves
  // "def". A count beyond the end removes just the rest.
  if (nIndex < 0) nIndex = 0;
  if (nCount > 0 && nIndex < GetLength()) m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
  return GetLength();
}

void CString::Format(LPCSTR lpszFormat, ...) {
  va_list ap;
  va_start(ap, lpszFormat);
  FormatV(lpszFormat, ap);
  va_end(ap);
}

void CString::FormatV(LPCSTR lpszFormat, va_list argList) {
  if (!lpszFormat) {
    m_str.clear();
    return;
  }
  va_list copy;
  // The first vsnprintf uses up argList, so the second pass for long results needs its own copy.
  va_copy(copy, argList);
  char small[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(small, sizeof small, lpszFormat, argList);
  if (n < 0) {
    m_str.clear();
  } else if (static_cast<size_t>(n) < sizeof small) {
    // m_str is replaced only once formatting is finished, so an argument may point into this
    // string's own text.
    m_str.assign(small, static_cast<size_t>(n));
  } else {
    // n leaves out the terminator: a result of 255 bytes still fits the small buffer, while one of
    // 300 gets a buffer of 301 and is then cut back to 300.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), lpszFormat, copy);
    buf.resize(static_cast<size_t>(n));
    m_str = std::move(buf);
  }
#pragma GCC diagnostic pop
  va_end(copy);
}

void CString::TrimLeft() {
  // Blanks lie at or below 0x20 and are never lead bytes, so testing single bytes is enough here.
  size_t i = 0;
  while (i < m_str.size() && IsBlank(m_str[i])) ++i;
  m_str.erase(0, i);
}

void CString::TrimLeft(char chTarget) {
  size_t i = 0;
  while (i < m_str.size() && m_str[i] == chTarget && CharLen(m_str, i) == 1) ++i;
  m_str.erase(0, i);
}

void CString::TrimLeft(LPCSTR lpszTargets) {
  size_t i = 0;
  while (i < m_str.size()) {
    size_t l = CharLen(m_str, i);
    if (!InSet(m_str, i, l, lpszTargets)) break;
    i += l;
  }
  m_str.erase(0, i);
}

namespace {
// Walks the characters from the front and keeps the start of the trailing run
// of characters that match, so trail bytes are never mistaken for targets.
template <typename Match>
void TrimTrailing(std::string& s, Match match) {
  // Start of the matching run that is still open, or npos. In "a b  " it becomes 1 at the first
  // blank, is dropped at 'b' and becomes 3 at the next blank, so the result is "a b".
  size_t cut = std::string::npos;
  for (size_t i = 0; i < s.size();) {
    size_t l = CharLen(s, i);
    if (match(i, l)) {
      if (cut == std::string::npos) cut = i;
    } else {
      cut = std::string::npos;
    }
    i += l;
  }
  if (cut != std::string::npos) s.erase(cut);
}
}  // namespace

void CString::TrimRight() {
  TrimTrailing(m_str, [&](size_t i, size_t l) { return l == 1 && IsBlank(m_str[i]); });
}

void CString::TrimRight(char chTarget) {
  // With a backslash (0x5C) as target, a string ending in the pair 0x81 0x5C keeps both bytes.
  TrimTrailing(m_str, [&](size_t i, size_t l) { return l == 1 && m_str[i] == chTarget; });
}

void CString::TrimRight(LPCSTR lpszTargets) {
  TrimTrailing(m_str, [&](size_t i, size_t l) { return InSet(m_str, i, l, lpszTargets); });
}

int CString::Find(char ch, int nStart) const {
  size_t n = CStrLen(m_str);
  if (nStart < 0) nStart = 0;
  if (static_cast<size_t>(nStart) >= n) return -1;
  // The walk takes nStart as the first byte of a character; started on a trail byte, it would read
  // the pairs out of step. A search for 0 finds nothing, since the text ends before it.
  for (size_t i = static_cast<size_t>(nStart); i < n; i += CharLen(m_str, i)) {
    if (m_str[i] == ch && CharLen(m_str, i) == 1) return static_cast<int>(i);
  }
  return -1;
}

int CString::Find(LPCSTR lpszSub, int nStart) const {
  if (!lpszSub) return -1;
  size_t n = CStrLen(m_str);
  if (nStart < 0) nStart = 0;
  // A start equal to the length is allowed, so an empty lpszSub is found there: Find("", 3) on
  // "abc" answers 3.
  if (static_cast<size_t>(nStart) > n) return -1;
  size_t sl = std::strlen(lpszSub);
  // The condition i + sl <= n keeps memcmp inside the text.
  for (size_t i = static_cast<size_t>(nStart); i + sl <= n; i += CharLen(m_str, i)) {
    if (std::memcmp(m_str.data() + i, lpszSub, sl) == 0) return static_cast<int>(i);
    if (i >= n) break;
  }
  return -1;
}

int CString::ReverseFind(char ch) const {
  size_t n = CStrLen(m_str);
  int found = -1;
  // Goes forward and remembers the last hit, because seen from the end a trail byte cannot be told
  // from a one-byte character.
  for (size_t i = 0; i < n; i += CharLen(m_str, i)) {
    if (m_str[i] == ch && CharLen(m_str, i) == 1) found = static_cast<int>(i);
  }
  return found;
}

int CString::FindOneOf(LPCSTR lpszCharSet) const {
  size_t n = CStrLen(m_str);
  for (size_t i = 0; i < n; i += CharLen(m_str, i)) {
    if (InSet(m_str, i, CharLen(m_str, i), lpszCharSet)) return static_cast<int>(i);
  }
  return -1;
}

LPSTR CString::GetBuffer(int nMinBufLength) {
  // Grows with 0 bytes but never shrinks. The pointer holds only until the string is next changed,
  // and after writing, ReleaseBuffer must set the real length or the padding stays part of m_str.
  if (nMinBufLength > GetLength()) m_str.resize(static_cast<size_t>(nMinBufLength), '\0');
  return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
  // A negative length takes the text up to its first 0 byte: after GetBuffer(100) and writing
  // "abc", 97 padding bytes are dropped. A length above the current size changes nothing.
  size_t n = nNewLength < 0 ? CStrLen(m_str) : static_cast<size_t>(nNewLength);
  if (n < m_str.size()) m_str.resize(n);
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
  // Unlike GetBuffer this also shortens, so the string has the asked length at once, with added
  // bytes set to 0.
  m_str.resize(nNewLength < 0 ? 0 : static_cast<size_t>(nNewLength), '\0');
  return m_str.data();
}

// Equality follows Compare, so strings that differ only after a 0 byte are equal.
bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
bool operator!=(const CString& a, LPCSTR b) { return a.Compare(b) != 0; }
bool operator!=(LPCSTR a, const CString& b) { return b.Compare(a) != 0; }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
// With the CString on the right the operands are swapped, and the test is mirrored: a < b becomes
// b.Compare(a) > 0.
bool operator<(LPCSTR a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
bool operator>(LPCSTR a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator<=(const CString& a, LPCSTR b) { return a.Compare(b) <= 0; }
bool operator<=(LPCSTR a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
bool operator>=(const CString& a, LPCSTR b) { return a.Compare(b) >= 0; }
bool operator>=(LPCSTR a, const CString& b) { return b.Compare(a) <= 0; }
