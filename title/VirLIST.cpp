/*
 * Links and unlinks nodes through the pointers they carry, so moving nodes between lists allocates
 * nothing. Head, tail and count must change together, because index checks use the count while
 * walks follow the links. Append does the tail linking for AddNew, InsertAt and CopyFrom, and
 * Detach the unlinking for the deleting methods. Detach does not check membership, so the node
 * must belong to the list it is called on.
 */
#include "title/VirLIST.h"

#include <cstdlib>
#include <cstring>

// As this is noexcept, a null result makes the new expression yield null without running the
// constructor.
void* ListNODE::operator new(std::size_t size) noexcept {
  void* block = std::malloc(size);
  if (block) std::memset(block, 0, size);
  return block;
}

void ListNODE::operator delete(void* block) noexcept { std::free(block); }

ListNODE* VirLIST::GetAt(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  ListNODE* node = m_pHead;
  while (index-- > 0 && node) node = node->m_pNext;
  return node;
}

int VirLIST::IndexOf(const ListNODE* node) const {
  int i = 0;
  for (ListNODE* n = m_pHead; n && i < m_nCount; n = n->m_pNext, ++i)
    if (n == node) return i;
  return -1;
}

void VirLIST::Append(ListNODE* node) {
  if (!node) return;
  node->m_pNext = nullptr;
  node->m_pPrev = m_pTail;
  if (m_pTail)
    m_pTail->m_pNext = node;
  else
    m_pHead = node;
  m_pTail = node;
  ++m_nCount;
}

ListNODE* VirLIST::AddNew() {
  ListNODE* node = CreateNode();
  Append(node);
  return node;
}

ListNODE* VirLIST::InsertAt(int index, ListNODE* node) {
  if (!node) node = CreateNode();
  if (!node) return nullptr;
  // With 3 nodes, index 2 inserts before the last one, while 3 or -1 appends.
  if (index < 0 || index >= m_nCount) {
    Append(node);
    return node;
  }
  ListNODE* at = GetAt(index);
  node->m_pNext = at;
  node->m_pPrev = at->m_pPrev;
  if (at->m_pPrev)
    at->m_pPrev->m_pNext = node;
  else
    m_pHead = node;
  at->m_pPrev = node;
  ++m_nCount;
  return node;
}

// The node's own links stay unchanged; Append and InsertAt overwrite both when it is next
// inserted.
void VirLIST::Detach(ListNODE* node) {
  if (!node) return;
  if (node->m_pPrev)
    node->m_pPrev->m_pNext = node->m_pNext;
  else
    m_pHead = node->m_pNext;
  if (node->m_pNext)
    node->m_pNext->m_pPrev = node->m_pPrev;
  else
    m_pTail = node->m_pPrev;
  --m_nCount;
}

ListNODE* VirLIST::DetachAt(int index) {
  ListNODE* node = GetAt(index);
  if (node) Detach(node);
  return node;
}

void VirLIST::DeleteAt(int index) { delete DetachAt(index); }

void VirLIST::DeleteLast() {
  if (!m_pTail) return;
  ListNODE* node = m_pTail;
  Detach(node);
  delete node;
}

void VirLIST::DeleteAll() {
  while (m_nCount > 0 && m_pHead) {
    ListNODE* node = m_pHead;
    Detach(node);
    delete node;
  }
  ResetEmpty();
}

void VirLIST::ResetEmpty() {
  m_nCount = 0;
  m_pHead = m_pTail = nullptr;
}

void VirLIST::CopyFrom(const VirLIST& other) {
  DeleteAll();
  int i = 0;
  // Append ignores a null clone, so the copy can hold fewer nodes than other.
  for (ListNODE* n = other.m_pHead; n && i < other.m_nCount; n = n->m_pNext, ++i) Append(n->Clone());
}

// Until other is reset, both lists point at the same nodes and would each delete them.
void VirLIST::Splice(const VirLIST& other) {
  if (other.m_nCount == 0 || !other.m_pHead) return;
  if (m_pTail) {
    m_pTail->m_pNext = other.m_pHead;
    other.m_pHead->m_pPrev = m_pTail;
  } else {
    m_pHead = other.m_pHead;
    m_pHead->m_pPrev = nullptr;
  }
  m_pTail = other.m_pTail;
  m_nCount += other.m_nCount;
}

void VirLIST::MoveRangeTo(VirLIST& target, int from, int to) {
  if (from < 0) from = 0;
  // With 5 nodes, a range of 1 to 9 becomes 1 to 4: four move, one stays. An empty list gives to =
  // -1 and returns below.
  if (to >= m_nCount) to = m_nCount - 1;
  if (to < from) return;
  ListNODE* first = GetAt(from);
  ListNODE* last = GetAt(to);
  ListNODE* before = first->m_pPrev;
  ListNODE* after = last->m_pNext;
  if (before)
    before->m_pNext = after;
  else
    m_pHead = after;
  if (after)
    after->m_pPrev = before;
  else
    m_pTail = before;
  int moved = to - from + 1;
  m_nCount -= moved;
  first->m_pPrev = target.m_pTail;
  if (target.m_pTail)
    target.m_pTail->m_pNext = first;
  else
    target.m_pHead = first;
  last->m_pNext = nullptr;
  target.m_pTail = last;
  target.m_nCount += moved;
}
