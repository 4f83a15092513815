/*
 * Exercises the growable arrays, the run-time class records and the exceptions that are thrown as
 * pointers. Thing is the one class made here by its class record; the object is then stored in an
 * array and deleted by hand. The exception test catches by pointer and hands the object back with
 * Delete, which must work both for one made for the throw and for a shared one.
 */
#include <gtest/gtest.h>

#include "platform/afx/Collections.h"
#include "platform/afx/Exception.h"

namespace {

class Thing : public CObject {
  DECLARE_DYNCREATE(Thing)
 public:
  int value = 7;
};
IMPLEMENT_DYNCREATE(Thing, CObject)

TEST(CollectionsTest, ArraysGrowInsertAndRemove) {
  CDWordArray a;
  EXPECT_EQ(a.Add(1), 0);
  a.Add(3);
  a.InsertAt(1, 2);
  // Growing from three elements to index 5 fills the gap at 3 and 4 with zeros.
  a.SetAtGrow(5, 9);
  ASSERT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 2u);
  EXPECT_EQ(a[2], 3u);
  EXPECT_EQ(a[3], 0u);
  EXPECT_EQ(a.GetUpperBound(), 5);
  // 1 2 3 0 0 9 becomes 1 0 0 9.
  a.RemoveAt(1, 2);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[1], 0u);
  // The count reaches past the end and is clipped: of ten elements asked for, just the one at
  // index 3 goes.
  a.RemoveAt(3, 10);
  EXPECT_EQ(a.GetSize(), 3);
  a.SetSize(1);
  EXPECT_EQ(a.GetSize(), 1);

  CStringArray s;
  s.Add("one");
  s.Add(CString("two"));
  s.InsertAt(0, "zero");
  EXPECT_EQ(s.GetAt(0), "zero");
  EXPECT_EQ(s[2], "two");
  CStringArray copy;
  copy.Copy(s);
  copy.Append(s);
  EXPECT_EQ(copy.GetSize(), 6);
}

TEST(CollectionsTest, RuntimeClassesAndObjectArrays) {
  CObject* made = RUNTIME_CLASS(Thing)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Thing)));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CObArray)));
  EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "Thing");
  CObArray arr;
  arr.Add(made);
  EXPECT_EQ(static_cast<Thing*>(arr[0])->value, 7);
  // The array holds a bare pointer, so the object must be deleted here.
  delete made;
  EXPECT_EQ(RUNTIME_CLASS(CFileException)->CreateObject(), nullptr);
}

TEST(ExceptionTest, ThrownAsPointersAndDeleted) {
  try {
    AfxThrowFileException(CFileException::fileNotFound, 2, "C:\\x.qzl");
  } catch (CException* e) {
    auto* fe = dynamic_cast<CFileException*>(e);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->m_cause, CFileException::fileNotFound);
    char msg[128];
    EXPECT_TRUE(fe->GetErrorMessage(msg, sizeof msg));
    EXPECT_STREQ(msg, "C:\\x.qzl was not found.");
    e->Delete();
  }
  // The memory exception is a shared instance: Delete leaves it alone.
  for (int i = 0; i < 2; ++i) {
    try {
      AfxThrowMemoryException();
    } catch (CMemoryException* e) {
      EXPECT_FALSE(e->m_bAutoDelete);
      e->Delete();
    }
  }
  EXPECT_EQ(CFileException::OsErrorToException(32), CFileException::sharingViolation);
  EXPECT_EQ(CFileException::OsErrorToException(3), CFileException::badPath);
}

}  // namespace
