/*
 * Checks the tree of pages, sub-pages and objects that makes up a title in memory: flags, parent
 * links, child lists, clones and index entries. Index entries are stored through an archive over a
 * memory stream and read back by a second archive over the same bytes. Ownership runs through the
 * cases: a node given to a parent belongs to it and points back through m_pParent, while a node
 * taken out must be deleted by the caller.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/title/TitleFixtures.h"
#include "title/TitleArchive.h"

using namespace qztest;

namespace {

TEST(PageTree, OldIndexEntriesAreLazy) {
  PageNODE source;
  source.m_strName = "Old";
  source.m_nContentOffset = 300;
  MemoryTitleSTREAM out;
  TitleARCHIVE w(&out, 1, 0x10002);
  source.SerializeIndexEntry(w);
  // code, name, three offsets, no flags word
  EXPECT_EQ(out.GetLength(), 2u + 4 + 4 + 12);
  MemoryTitleSTREAM in(out.Data());
  TitleARCHIVE r(&in, 0, 0x10002);
  PageNODE page;
  // Set beforehand to show that reading an old entry clears it and marks the page lazy instead.
  page.m_nFlags = LF_LOADED;
  page.SerializeIndexEntry(r);
  EXPECT_TRUE(page.m_nFlags & LF_LAZY);
  EXPECT_FALSE(page.m_nFlags & LF_LOADED);
  EXPECT_EQ(page.m_nContentOffset, 300u);

  ObjectNODE object;
  object.m_nClassCode = CLS_SOUNDSCRIPT;
  // Selection and change marks belong to the running session and do not survive the trip through
  // the index; the remaining bit 0x40 does.
  object.m_nFlags = LF_SELECTED | LF_CHANGED | 0x40;
  MemoryTitleSTREAM o;
  TitleARCHIVE ow(&o, 1, kTitleVersion);
  object.SerializeIndexEntry(ow);
  MemoryTitleSTREAM oi(o.Data());
  TitleARCHIVE orr(&oi, 0, kTitleVersion);
  ObjectNODE back;
  back.SerializeIndexEntry(orr);
  EXPECT_EQ(back.m_nFlags, 0x40u);
}

TEST(PageTree, NewNodes) {
  PageNODE page;
  EXPECT_EQ(page.m_nFlags, DWORD(LF_NAVIGATION | LF_CHANGED));
  EXPECT_EQ(page.m_nClassCode, CLS_PAGESCRIPT);
  LayoutOBJECT plain;
  EXPECT_STREQ(plain.m_strName, "Empty");
  ObjectNODE object;
  EXPECT_EQ(object.m_nFlags, DWORD(LF_CHANGED));
  // Without an object there is no drawing object, whatever the code.
  for (WORD code : {WORD(125), WORD(301)}) {
    object.m_nClassCode = code;
    EXPECT_EQ(object.GetDrawObject(), nullptr) << code;
  }
  // With one, the codes 301 to 1319 answer it and the others do not; its
  // rectangles come through GetRect by the same rule.
  auto* stub = new DrawSTUB;
  object.m_pObject = stub;
  // The codes stand on both sides of each limit: 300 and 1320 are just outside, 301 and 1319 just
  // inside.
  const struct {
    WORD code;
    bool drawing;
  } cases[] = {{125, false}, {300, false}, {301, true}, {420, true}, {1319, true}, {1320, false}};
  for (const auto& c : cases) {
    object.m_nClassCode = c.code;
    EXPECT_EQ(object.GetDrawObject() != nullptr, c.drawing) << c.code;
    // The rectangle starts at -1 so that an untouched one can be told apart: for code 1320 both
    // calls leave it as it is.
    RECT r{-1, -1, -1, -1};
    object.GetRect(&r, 1);
    EXPECT_EQ(r.left, c.drawing ? 10 : -1) << c.code;
    object.GetRect(&r, 0);
    EXPECT_EQ(r.right, c.drawing ? 31 : -1) << c.code;
  }
  object.m_nClassCode = 301;
  // GetDrawObject answers the very object held in m_pObject, not a copy, so the addresses are
  // equal.
  EXPECT_EQ(reinterpret_cast<void*>(object.GetDrawObject()), static_cast<void*>(stub));
}

TEST(PageTree, ReplacingAChildAndCopyingAPageWithoutSubPages) {
  PageNODE page;
  LayoutOBJECT* a = page.AddNewChild();
  a->m_strName = "a";
  LayoutOBJECT* b = page.AddNewChild();
  b->m_strName = "b";
  auto* c = new ObjectNODE;
  c->m_strName = "c";
  // The page has children 0 and 1, so index 2 is refused. The null answer also means that c was
  // not taken over, which is why it can be offered again below.
  EXPECT_EQ(page.ReplaceChildAt(2, c), nullptr);
  // The replaced child comes back without a parent and now belongs to the caller, hence the
  // delete.
  LayoutOBJECT* out = page.ReplaceChildAt(0, c);
  ASSERT_EQ(out, a);
  EXPECT_EQ(out->m_pParent, nullptr);
  delete out;
  ASSERT_EQ(page.GetChildCount(), 2);
  EXPECT_EQ(page.GetChildAt(0), c);
  EXPECT_EQ(c->m_pParent, &page);
  EXPECT_EQ(page.GetChildAt(1), b);

  page.m_strName = "P";
  page.SetPageScript(new PageSCRIPT);
  page.m_nFlags |= LF_LOADED;
  page.AddNewSubPage()->m_strName = "S";
  std::unique_ptr<PageNODE> copy(page.CloneWithoutSubPages());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->m_strName, "P");
  EXPECT_EQ(copy->GetSubPageCount(), 0);
  EXPECT_EQ(copy->GetChildCount(), 2);
  // The source page must come out of the copying unchanged, with its sub-page still in place.
  ASSERT_EQ(page.GetSubPageCount(), 1);
  EXPECT_STREQ(page.GetFirstSubPage()->m_strName, "S");
}

TEST(PageTree, ChildListsComeAndGo) {
  PageNODE page;
  LayoutOBJECT* child = page.AddNewChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_pParent, &page);
  EXPECT_NE(static_cast<ObjectNODE*>(child)->m_pObjectScript, nullptr);
  // Deleting the last child also drops the list itself, so m_pChildren is null afterwards. The
  // child pointer is dead from here on; IndexOfChild gets it merely as a value to look for.
  page.DeleteChildAt(0);
  EXPECT_EQ(page.m_pChildren, nullptr);
  EXPECT_EQ(page.GetChildCount(), 0);
  EXPECT_EQ(page.IndexOfChild(child), -1);
  // Objects that are not groups have no children.
  ObjectNODE object;
  object.m_nClassCode = CLS_SOUNDSCRIPT;
  // The node has an object here, so it is the sound class that refuses children, not a missing
  // object.
  object.m_pObject = CreateTitleObject(CLS_SOUNDSCRIPT);
  EXPECT_EQ(object.AddNewChild(), nullptr);
  EXPECT_EQ(object.GetChildCount(), 0);
  EXPECT_EQ(object.GetFirstChild(), nullptr);
}

class GroupTEST : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGroupStub(); }
  // The class registry is shared by the whole program: a stub left in it would change what the
  // factory answers in other cases.
  void TearDown() override { ResetTitleClassRegistry(); }
};

TEST_F(GroupTEST, ClonesCopyContentAndGroupMembers) {
  {
    VelmoraDoc doc;
    BuildSampleDoc(doc);
    PageNODE* last = doc.GetLastPage();
    last->m_nFlags |= LF_SELECTED;
    std::unique_ptr<PageNODE> copy(static_cast<PageNODE*>(last->Clone()));
    EXPECT_FALSE(copy->m_nFlags & LF_SELECTED);
    EXPECT_TRUE(copy->m_nFlags & LF_CHANGED);
    ASSERT_EQ(copy->GetChildCount(), 1);
    auto* group = static_cast<ObjectNODE*>(copy->GetChildAt(0));
    EXPECT_EQ(group->m_pParent, copy.get());
    ASSERT_EQ(group->GetChildCount(), 1);
    EXPECT_EQ(group->GetChildAt(0)->m_pParent, group);
    // The group member in the copy is a different object from the one in the source, so the two
    // pages can be changed and deleted independently.
    EXPECT_NE(group->GetChildAt(0), static_cast<ObjectNODE*>(last->GetChildAt(0))->GetChildAt(0));
    EXPECT_EQ(copy->m_pPageScript->HoldTime, 55);
    std::unique_ptr<PageNODE> main(static_cast<PageNODE*>(doc.GetTopPageAt(1)->Clone()));
    ASSERT_EQ(main->GetSubPageCount(), 1);
    EXPECT_EQ(main->GetSubPageAt(0)->m_pParent, main.get());
    // Clone, unlike CloneWithoutSubPages, takes the sub-pages along, including those one level
    // further down.
    EXPECT_EQ(main->GetSubPageAt(0)->GetSubPageCount(), 1);
  }
}

TEST(PageTree, CopyTitleFileOfItself) {
  // Equal source and target paths answer 0, a source that cannot be found answers -1.
  EXPECT_EQ(CopyTitleFile("C:\\x.qzl", "C:\\x.qzl", 0, 0), 0);
  EXPECT_EQ(CopyTitleFile("/no/such/file.qzl", "/tmp/never.qzl", 0, 0), -1);
}

}  // namespace
