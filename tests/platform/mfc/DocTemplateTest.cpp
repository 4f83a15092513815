// The multi-document template: documents made through their runtime class,
// each in a child frame of the main frame with a view on it, listed until
// they are deleted; the main frame's active child follows making,
// activating and closing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/mfc/DocTemplate.h"
#include "tests/platform/mfc/MfcFixture.h"

namespace {

class NoteDOC : public CDocument {
  DECLARE_DYNCREATE(NoteDOC)

 public:
  BOOL OnOpenDocument(LPCSTR path) override { return CString(path) != "refused"; }
};
IMPLEMENT_DYNCREATE(NoteDOC, CDocument)

class DocTemplateTest : public MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    app = std::make_unique<CWinApp>("docs");
    main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
    app->m_pMainWnd = main;
  }
  void TearDown() override {
    if (main->m_hWnd) main->DestroyWindow();
    app.reset();
    MfcTest::TearDown();
  }
  static std::vector<CDocument*> Listed(const CDocTemplate& docs) {
    std::vector<CDocument*> out;
    for (POSITION p = docs.GetFirstDocPosition(); p;) out.push_back(docs.GetNextDoc(p));
    return out;
  }
  static CFrameWnd* FrameOf(CDocument* doc) {
    return dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(::GetParent(doc->GetViews()[0]->m_hWnd)));
  }

  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd* main = nullptr;
};

TEST_F(DocTemplateTest, OpensDocumentsInChildFramesAndListsThem) {
  CMultiDocTemplate docs(0, RUNTIME_CLASS(NoteDOC), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView));
  EXPECT_EQ(docs.GetFirstDocPosition(), nullptr);
  CDocument* one = docs.OpenDocumentFile("one.txt");
  CDocument* two = docs.OpenDocumentFile(nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(one->IsKindOf(RUNTIME_CLASS(NoteDOC)));
  EXPECT_EQ(Listed(docs), (std::vector<CDocument*>{one, two}));
  EXPECT_EQ(one->GetDocTemplate(), &docs);
  EXPECT_STREQ(one->GetPathName(), "one.txt");
  EXPECT_STREQ(two->GetPathName(), "");

  // Each in its own child frame of the main frame, with one view on it.
  ASSERT_EQ(one->GetViews().size(), 1u);
  ASSERT_EQ(two->GetViews().size(), 1u);
  CFrameWnd* first = FrameOf(one);
  CFrameWnd* second = FrameOf(two);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(::GetParent(first->m_hWnd), main->m_hWnd);
  EXPECT_EQ(first->GetActiveDocument(), one);

  // The child made last is active; activating and closing move it.
  EXPECT_EQ(main->MDIGetActive(), second);
  EXPECT_EQ(main->GetActiveFrame()->GetActiveDocument(), two);
  main->MDIActivate(first);
  EXPECT_EQ(main->GetActiveFrame()->GetActiveDocument(), one);
  main->MDIActivate(second);
  first->DestroyWindow();
  EXPECT_TRUE(one->GetViews().empty());
  EXPECT_EQ(main->MDIGetActive(), second);
  second->DestroyWindow();
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(main->GetActiveFrame(), main);

  // A deleted document leaves the list.
  delete one;
  EXPECT_EQ(Listed(docs), (std::vector<CDocument*>{two}));
}

TEST_F(DocTemplateTest, AFailedOpenLeavesNothingBehind) {
  CMultiDocTemplate docs(0, RUNTIME_CLASS(NoteDOC), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CView));
  EXPECT_EQ(docs.OpenDocumentFile("refused"), nullptr);
  EXPECT_EQ(docs.GetFirstDocPosition(), nullptr);
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  // Without a multi-document main frame no child frame can be made.
  app->m_pMainWnd = nullptr;
  EXPECT_EQ(docs.OpenDocumentFile("one.txt"), nullptr);
  app->m_pMainWnd = main;
  EXPECT_EQ(docs.GetFirstDocPosition(), nullptr);
}

}  // namespace
