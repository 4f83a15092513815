// The intrusive doubly linked list that every list of the system uses. A
// list owns its nodes: deleting, emptying or destroying it deletes them.
// Nodes are allocated zero-filled, so a node class may rely on every field
// its constructor does not set being 0.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "platform/afx/Object.h"

class ListNODE : public CObject {
 public:
  ListNODE() = default;
  ~ListNODE() override = default;

  // A new node equal to this one (null when the class has no copy).
  virtual ListNODE* Clone() = 0;

  // Zero-filled blocks from malloc; null (not an exception) when none.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  ListNODE* m_pPrev = nullptr;
  ListNODE* m_pNext = nullptr;
};

// A new node of class T where the caller has no way on without it: the
// null that ListNODE's allocator answers when memory has run out becomes
// std::bad_alloc, which the caller's own handler answers (a script's run
// ends with its out-of-memory status; elsewhere the program says that
// memory ran out), rather than a null node used as one.
template <class T, class... ARGS>
T* NewNode(ARGS&&... args) {
  T* node = new T(std::forward<ARGS>(args)...);
  if (!node) throw std::bad_alloc();
  return node;
}

class VirLIST {
 public:
  VirLIST() = default;
  virtual ~VirLIST() = default;
  VirLIST(const VirLIST&) = delete;
  VirLIST& operator=(const VirLIST&) = delete;

  virtual ListNODE* CreateNode() = 0;
  virtual int GetNodeSize() = 0;

  int GetCount() const { return m_nCount; }
  ListNODE* GetHead() const { return m_pHead; }
  ListNODE* GetTail() const { return m_pTail; }

  ListNODE* GetAt(int index) const;
  int IndexOf(const ListNODE* node) const;
  ListNODE* AddNew();
  ListNODE* InsertAt(int index, ListNODE* node);
  void Append(ListNODE* node);
  ListNODE* DetachAt(int index);
  void Detach(ListNODE* node);
  void DeleteAt(int index);
  void DeleteLast();
  void DeleteAll();
  // Appends clones of other's nodes. Nodes this list held are deleted first.
  void CopyFrom(const VirLIST& other);
  // Takes other's whole chain; the caller resets other with ResetEmpty.
  void Splice(const VirLIST& other);
  void MoveRangeTo(VirLIST& target, int from, int to);
  // Forgets the nodes without deleting them (they belong elsewhere now).
  void ResetEmpty();

 protected:
  int m_nCount = 0;
  ListNODE* m_pHead = nullptr;
  ListNODE* m_pTail = nullptr;
};

// The typed base of every list: T is the node class.
template <class T>
class MyLIST0 : public VirLIST {
 public:
  ~MyLIST0() override { DeleteAll(); }
  T* GetHeadNode() const { return static_cast<T*>(m_pHead); }
  T* GetTailNode() const { return static_cast<T*>(m_pTail); }
  T* GetNodeAt(int index) const { return static_cast<T*>(GetAt(index)); }
  static T* Next(const T* node) { return static_cast<T*>(node->m_pNext); }
};

// A list of a concrete node class that VirLIST::CreateNode makes with new.
template <class T>
class NodeLIST : public MyLIST0<T> {
 public:
  ListNODE* CreateNode() override { return new T; }
  int GetNodeSize() override { return static_cast<int>(sizeof(T)); }
};
