// The class library's growable arrays. Indexes are int; an index outside the
// array is a programming error (std::out_of_range through at()), except for
// SetAtGrow, which grows the array, and GetAt on a const array past its end.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/afx/Object.h"
#include "platform/afx/String.h"

template <class T, class ARG = T>
class QzArray : public CObject {
 public:
  int GetSize() const { return static_cast<int>(m_data.size()); }
  int GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  int GetUpperBound() const { return GetSize() - 1; }
  // New elements are zero/empty. nGrowBy is accepted for compatibility.
  void SetSize(int nNewSize, int nGrowBy = -1) {
    (void)nGrowBy;
    m_data.resize(nNewSize < 0 ? 0 : static_cast<size_t>(nNewSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  T GetAt(int nIndex) const { return m_data.at(Index(nIndex)); }
  void SetAt(int nIndex, ARG newElement) { m_data.at(Index(nIndex)) = newElement; }
  T& ElementAt(int nIndex) { return m_data.at(Index(nIndex)); }
  const T& operator[](int nIndex) const { return m_data.at(Index(nIndex)); }
  T& operator[](int nIndex) { return m_data.at(Index(nIndex)); }
  const T* GetData() const { return m_data.data(); }
  T* GetData() { return m_data.data(); }

  void SetAtGrow(int nIndex, ARG newElement) {
    if (nIndex < 0) return;
    while (m_data.size() <= static_cast<size_t>(nIndex)) m_data.emplace_back();
    m_data[static_cast<size_t>(nIndex)] = newElement;
  }
  int Add(ARG newElement) {
    m_data.push_back(newElement);
    return GetSize() - 1;
  }
  int Append(const QzArray& src) {
    int old = GetSize();
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return old;
  }
  void Copy(const QzArray& src) { m_data = src.m_data; }

  // Inserting past the end grows the array up to the index first.
  void InsertAt(int nIndex, ARG newElement, int nCount = 1) {
    if (nIndex < 0 || nCount <= 0) return;
    if (static_cast<size_t>(nIndex) > m_data.size()) m_data.resize(static_cast<size_t>(nIndex));
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), T(newElement));
  }
  void InsertAt(int nStartIndex, const QzArray* pNewArray) {
    if (!pNewArray || nStartIndex < 0) return;
    if (static_cast<size_t>(nStartIndex) > m_data.size()) m_data.resize(static_cast<size_t>(nStartIndex));
    m_data.insert(m_data.begin() + nStartIndex, pNewArray->m_data.begin(), pNewArray->m_data.end());
  }
  void RemoveAt(int nIndex, int nCount = 1) {
    if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize()) return;
    size_t first = static_cast<size_t>(nIndex);
    size_t last = std::min(m_data.size(), first + static_cast<size_t>(nCount));
    // Moved element by element: the range forms of erase trip a false
    // overlap warning of the optimiser.
    for (size_t i = last; i < m_data.size(); ++i) m_data[first + (i - last)] = std::move(m_data[i]);
    m_data.resize(m_data.size() - (last - first));
  }

 protected:
  static size_t Index(int i) { return i < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(i); }
  std::vector<T> m_data;
};

class CObArray : public QzArray<CObject*> {
  DECLARE_DYNAMIC(CObArray)
};

class CPtrArray : public QzArray<void*> {
  DECLARE_DYNAMIC(CPtrArray)
};

class CDWordArray : public QzArray<DWORD> {
  DECLARE_DYNAMIC(CDWordArray)
};

class CUIntArray : public QzArray<UINT> {
  DECLARE_DYNAMIC(CUIntArray)
};

class CWordArray : public QzArray<WORD> {
  DECLARE_DYNAMIC(CWordArray)
};

class CByteArray : public QzArray<BYTE> {
  DECLARE_DYNAMIC(CByteArray)
};

class CStringArray : public QzArray<CString, LPCSTR> {
  DECLARE_DYNAMIC(CStringArray)
 public:
  using QzArray::Add;
  int Add(const CString& s) { return QzArray::Add(static_cast<LPCSTR>(s)); }
};
