/*
 * Exercises a linked list of heap nodes: order, count, links and ownership after inserting,
 * deleting, moving, splicing and copying. Tests fill lists through Add, read the order back
 * through Values and walk the links with ExpectConsistent. Node constructors and destructors keep
 * the shared counter g_alive, so a test that uses it either resets it first or compares with a
 * value taken at its start.
 */
#include <gtest/gtest.h>

#include "title/VirLIST.h"

namespace {

int g_alive = 0;

class TestNODE : public ListNODE {
 public:
  TestNODE() { ++g_alive; }
  ~TestNODE() override { --g_alive; }
  // Copies value but not other, which keeps the allocator's zero in the copy. The copy counts in
  // g_alive like any other node.
  ListNODE* Clone() override {
    auto* copy = new TestNODE;
    copy->value = value;
    return copy;
  }
  int value;  // never set by the constructor: zero-filled by the allocator
  int other;
};

class TestLIST : public NodeLIST<TestNODE> {};

TestNODE* Add(TestLIST& list, int value) {
  auto* node = static_cast<TestNODE*>(list.AddNew());
  node->value = value;
  return node;
}

std::vector<int> Values(const TestLIST& list) {
  std::vector<int> out;
  for (ListNODE* n = list.GetHead(); n; n = n->m_pNext) out.push_back(static_cast<TestNODE*>(n)->value);
  return out;
}

// Checks the list invariants: count, both ends and every back link.
void ExpectConsistent(const VirLIST& list) {
  // On an empty list the loop never runs, so the count must be 0 and the tail null.
  int n = 0;
  ListNODE* prev = nullptr;
  for (ListNODE* p = list.GetHead(); p; p = p->m_pNext, ++n) {
    EXPECT_EQ(p->m_pPrev, prev);
    prev = p;
  }
  EXPECT_EQ(n, list.GetCount());
  EXPECT_EQ(list.GetTail(), prev);
}

TEST(VirLIST, NewNodesAreZeroFilled) {
  TestLIST list;
  auto* node = static_cast<TestNODE*>(list.AddNew());
  EXPECT_EQ(node->value, 0);
  EXPECT_EQ(node->other, 0);
  EXPECT_EQ(list.GetHead(), node);
  EXPECT_EQ(list.GetTail(), node);
}

TEST(VirLIST, GetAtAndIndexOfOutOfRange) {
  TestLIST a, b;
  Add(a, 1);
  Add(a, 2);
  ListNODE* foreign = Add(b, 9);
  // Index 2 is one past the end of a two-node list, the nearest index that must be refused.
  EXPECT_EQ(a.GetAt(2), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.IndexOf(foreign), -1);
  EXPECT_EQ(a.IndexOf(a.GetAt(1)), 1);
}

TEST(VirLIST, InsertAtPositions) {
  TestLIST list;
  Add(list, 1);
  Add(list, 2);
  struct Case {
    int index;
    int value;
  };
  // The second index is computed before the loop starts, as 2 + 5 = 7, still past the end when it
  // is used. From 1 2 the list becomes 1 2 3, then 1 2 3 4, then 0 1 2 3 4, then 0 1 9 2 3 4: a
  // negative or too large index appends, any other inserts before the node now at that index.
  for (Case c : {Case{-1, 3}, Case{list.GetCount() + 5, 4}, Case{0, 0}, Case{2, 9}}) {
    auto* node = new TestNODE;
    node->value = c.value;
    list.InsertAt(c.index, node);
    ExpectConsistent(list);
  }
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 9, 2, 3, 4}));
}

TEST(VirLIST, DeleteLastUntilEmptyThenAddNew) {
  TestLIST list;
  for (int i = 0; i < 3; ++i) Add(list, i);
  while (list.GetCount()) list.DeleteLast();
  // One more call on the empty list must do nothing. The AddNew below then shows that no stale end
  // pointer was left behind.
  list.DeleteLast();
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
  ListNODE* node = list.AddNew();
  EXPECT_EQ(list.GetHead(), node);
  EXPECT_EQ(list.GetTail(), node);
  EXPECT_EQ(node->m_pPrev, nullptr);
  EXPECT_EQ(node->m_pNext, nullptr);
}

TEST(VirLIST, MoveRangeClampsAndMovesAll) {
  TestLIST source, target;
  for (int i = 0; i < 4; ++i) Add(source, i);
  Add(target, 10);
  source.MoveRangeTo(target, -3, 99);
  EXPECT_EQ(source.GetCount(), 0);
  EXPECT_EQ(source.GetHead(), nullptr);
  EXPECT_EQ(Values(target), (std::vector<int>{10, 0, 1, 2, 3}));
  EXPECT_EQ(target.GetTail()->m_pNext, nullptr);
  ExpectConsistent(target);
}

TEST(VirLIST, MoveRangeFromTheMiddle) {
  TestLIST source, target;
  for (int i = 0; i < 5; ++i) Add(source, i);
  source.MoveRangeTo(target, 1, 3);
  EXPECT_EQ(Values(source), (std::vector<int>{0, 4}));
  EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
  ExpectConsistent(source);
  ExpectConsistent(target);
  // A zero last argument moves nothing, so the source keeps its two nodes.
  source.MoveRangeTo(target, 1, 0);
  EXPECT_EQ(source.GetCount(), 2);
}

TEST(VirLIST, OwnershipDestroyDetachAndCopy) {
  g_alive = 0;
  {
    TestLIST list;
    for (int i = 0; i < 3; ++i) Add(list, i);
    ListNODE* out = list.DetachAt(1);
    ASSERT_NE(out, nullptr);
    ExpectConsistent(list);
    // Detaching hands the node to the caller without destroying it: all three are still alive, and
    // the test must delete this one itself.
    EXPECT_EQ(g_alive, 3);
    delete out;
    EXPECT_EQ(list.DetachAt(7), nullptr);
    list.DeleteAt(7);
    EXPECT_EQ(list.GetCount(), 2);
  }
  EXPECT_EQ(g_alive, 0);
  {
    TestLIST a, b;
    Add(a, 1);
    Add(a, 2);
    Add(b, 7);
    // Copying into a list that holds nodes frees them.
    b.CopyFrom(a);
    EXPECT_EQ(Values(b), (std::vector<int>{1, 2}));
    // Two nodes in a and two clones in b; a leaked 7 would make it five.
    EXPECT_EQ(g_alive, 4);
  }
  EXPECT_EQ(g_alive, 0);
}

TEST(VirLIST, SpliceTakesTheWholeChain) {
  TestLIST a, b;
  Add(a, 1);
  Add(b, 2);
  Add(b, 3);
  a.Splice(b);
  // The source forgets its nodes without deleting them, as the values read from a afterwards show.
  // It must come after the splice, so that one list alone is left to destroy the chain.
  b.ResetEmpty();
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
  ExpectConsistent(a);
  TestLIST empty;
  empty.Splice(a);
  a.ResetEmpty();
  EXPECT_EQ(Values(empty), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(empty.GetHead()->m_pPrev, nullptr);
}

// A node whose block cannot be had, as when malloc fails: ListNODE's
// allocator answers null, and the constructor never runs.
class StarvedNODE : public TestNODE {
 public:
  // Being noexcept, this allocator may answer null, and the new expression then skips the
  // constructor, so g_alive stays unchanged.
  static void* operator new(std::size_t) noexcept { return nullptr; }
  static void operator delete(void* block) noexcept { ListNODE::operator delete(block); }
};

// NewNode turns the null into std::bad_alloc for callers that cannot go on
// without the node; a node that can be had comes zero-filled and made.
TEST(VirLIST, NewNodeThrowsWhereTheAllocatorAnswersNull) {
  const int before = g_alive;
  EXPECT_THROW(NewNode<StarvedNODE>(), std::bad_alloc);
  EXPECT_EQ(g_alive, before);
  TestNODE* node = NewNode<TestNODE>();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value, 0);
  EXPECT_EQ(g_alive, before + 1);
  delete node;
}

}  // namespace
