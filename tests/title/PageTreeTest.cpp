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
  page.m_nFlags = LF_LOADED;
  page.SerializeIndexEntry(r);
  EXPECT_TRUE(page.m_nFlags & LF_LAZY);
  EXPECT_FALSE(page.m_nFlags & LF_LOADED);
  EXPECT_EQ(page.m_nContentOffset, 300u);

  ObjectNODE object;
  object.m_nClassCode = CLS_SOUNDSCRIPT;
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
  for (WORD code : {WORD(125), WORD(130), WORD(1320), WORD(301)}) {
    object.m_nClassCode = code;
    EXPECT_EQ(object.GetDrawObject(), nullptr) << code;
  }
}

TEST(PageTree, ChildListsComeAndGo) {
  PageNODE page;
  LayoutOBJECT* child = page.AddNewChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_pParent, &page);
  EXPECT_NE(static_cast<ObjectNODE*>(child)->m_pObjectScript, nullptr);
  page.DeleteChildAt(0);
  EXPECT_EQ(page.m_pChildren, nullptr);
  EXPECT_EQ(page.GetChildCount(), 0);
  EXPECT_EQ(page.IndexOfChild(child), -1);
  // Objects that are not groups have no children.
  ObjectNODE object;
  object.m_nClassCode = CLS_SOUNDSCRIPT;
  object.m_pObject = CreateTitleObject(CLS_SOUNDSCRIPT);
  EXPECT_EQ(object.AddNewChild(), nullptr);
  EXPECT_EQ(object.GetChildCount(), 0);
  EXPECT_EQ(object.GetFirstChild(), nullptr);
}

class GroupTEST : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGroupStub(); }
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
    EXPECT_NE(group->GetChildAt(0), static_cast<ObjectNODE*>(last->GetChildAt(0))->GetChildAt(0));
    EXPECT_EQ(copy->m_pPageScript->HoldTime, 55);
    std::unique_ptr<PageNODE> main(static_cast<PageNODE*>(doc.GetTopPageAt(1)->Clone()));
    ASSERT_EQ(main->GetSubPageCount(), 1);
    EXPECT_EQ(main->GetSubPageAt(0)->m_pParent, main.get());
    EXPECT_EQ(main->GetSubPageAt(0)->GetSubPageCount(), 1);
  }
}

TEST(PageTree, CopyTitleFileOfItself) {
  EXPECT_EQ(CopyTitleFile("C:\\x.qzl", "C:\\x.qzl", 0, 0), 0);
  EXPECT_EQ(CopyTitleFile("/no/such/file.qzl", "/tmp/never.qzl", 0, 0), -1);
}

}  // namespace
