/*
 * Runs the making of a new title from the dialog's answers to the finished document, with no user
 * at the screen. A case queues text lines for the dialog responder, then calls OnNewDocument,
 * DoModal or the document template, which use up those answers, and checks the document, the
 * folders on disk or the responder's log. Answers have to be queued before the call that opens the
 * dialog. The fixture supplies a fresh temporary folder and the resource module that the expected
 * texts are read from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/kernel/Module.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/WinApp.h"
#include "tests/support/TitleWriter.h"
#include "tests/title/TitleFixtures.h"
#include "title/NewTitle.h"
#include "title/ResText.h"
#include "title/VelmoraDoc.h"

using namespace qztest;
namespace fs = std::filesystem;

namespace {

// The editing side's new title, answered by the dialog responder, with the
// texts of the program's English resource library.
class NewTitleTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(ChooseBackend(true));
    DialogResponderReset();
    folder = MakeTempFolder("newtitle");
    // The library is taken from the build tree, so lexica_en.dll must be built into bin before
    // these cases run.
    module = LoadLibraryA((std::string(QZ_BINARY_DIR) + "/bin/lexica_en.dll").c_str());
    ASSERT_NE(module, nullptr);
    AfxSetResourceHandle(module);
  }
  void TearDown() override {
    // The handle is withdrawn before the library is freed, so that no text lookup can reach an
    // unloaded module.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(module);
    ResetResText();
    DialogResponderReset();
    ResetBackend();
    fs::remove_all(folder);
  }
  void Answer(const std::string& lines) {
    std::string error;
    // A failed ASSERT in a helper leaves only the helper: a line that does not parse marks the
    // case as failed, but the case itself goes on.
    ASSERT_TRUE(DialogResponderParse(lines, error)) << error;
  }
  std::string folder;
  HMODULE module = nullptr;
};

TEST_F(NewTitleTEST, TheDialogMakesTheFoldersAndTheFirstPage) {
  // The fields after "ok" are separated by bars: folder, title name, then the image, sound,
  // animation, video and flash folders. The blanks in "my titles", "My Title" and " snd" are what
  // the case is about.
  Answer("dialog 200 ok " + folder + "/my titles|My Title|img| snd|anim|video|flash\n");
  VelmoraDoc doc;
  ASSERT_EQ(doc.OnNewDocument(), TRUE);
  // Blanks are gone from every text.
  const std::string base = folder + "/mytitles";
  EXPECT_STREQ(doc.GetPathName(), (base + "\\MyTitle.qzl").c_str());
  EXPECT_STREQ(doc.m_pTitleScript->MainDir, base.c_str());
  EXPECT_STREQ(doc.m_pTitleScript->SoundDir, "snd");
  EXPECT_STREQ(doc.m_pTitleScript->ImageDir, "img");
  EXPECT_STREQ(doc.m_pTitleScript->FlashDir, "flash");
  // The settings hold bare names such as "snd"; the folders themselves are made below MainDir.
  for (const char* m : {"img", "snd", "anim", "video", "flash"}) EXPECT_TRUE(fs::is_directory(base + "/" + m)) << m;
  EXPECT_EQ(doc.m_bReload, 1);
  EXPECT_STREQ(doc.m_strTitleText, LoadResText(4096));
  ASSERT_EQ(doc.GetTopPageCount(), 1);
  PageNODE* page = doc.GetFirstPage();
  EXPECT_EQ(doc.GetCurrentPage(), page);
  EXPECT_STREQ(page->m_strName, (std::string(LoadResText(142)) + "1").c_str());
  EXPECT_NE(page->GetPageScript(), nullptr);
  EXPECT_TRUE(page->IsLoaded());
  EXPECT_TRUE(page->m_nFlags & LF_CHANGED);
  // The new page counts as loaded although no content file is open: it exists in memory until the
  // title is saved.
  EXPECT_EQ(doc.m_pContentFile, nullptr);
}

TEST_F(NewTitleTEST, AnExistingTitleIsReplacedOnlyWhenAsked) {
  const std::string qzl = folder + "/t.qzl", idx = folder + "/t.idx";
  for (const char* answer : {"no", "yes"}) {
    // Both files are written again on each pass. After "no" the call answers FALSE and they stay;
    // after "yes" it answers TRUE and the old .qzl and .idx are gone, with no new .qzl written
    // yet.
    ASSERT_TRUE(WriteHostFile(qzl, {1, 2, 3}));
    ASSERT_TRUE(WriteHostFile(idx, {4}));
    Answer("dialog 200 ok " + folder + "|t|i|s|a|v|f\nmessagebox " + answer + "\n");
    VelmoraDoc doc;
    const bool yes = std::string(answer) == "yes";
    EXPECT_EQ(doc.OnNewDocument(), yes ? TRUE : FALSE) << answer;
    EXPECT_EQ(fs::exists(qzl), !yes) << answer;
    EXPECT_EQ(fs::exists(idx), !yes) << answer;
  }
}

TEST_F(NewTitleTEST, RefusalsEndWithoutATitle) {
  const struct {
    const char* what;
    std::string answers;
  } cases[] = {
      {"cancelled", "dialog 200 cancel\n"},
      {"a folder name with a wildcard", "dialog 200 ok " + folder + "|t|i|s|a*b|v|f\n"},
      {"a folder name with a drive", "dialog 200 ok " + folder + "|t|i|C:x|a|v|f\n"},
      {"a folder under a file", "dialog 200 ok " + folder + "/file|t|i|s|a|v|f\n"},
  };
  // The last case needs a plain file in the middle of its path, so that the title's folder cannot
  // be created under it.
  ASSERT_TRUE(WriteHostFile(folder + "/file", {1}));
  for (const auto& c : cases) {
    // Drops answers that the previous case may have left unused, which the next dialog would
    // otherwise take.
    DialogResponderReset();
    Answer(c.answers);
    VelmoraDoc doc;
    EXPECT_EQ(doc.OnNewDocument(), FALSE) << c.what;
    EXPECT_EQ(doc.GetTopPageCount(), 0) << c.what;
  }
}

// The browse button fills the folder item from the folder dialog.
class BrowsingDIALOG : public NewTitleDIALOG {
 public:
  // The base runs first so that the dialog is set up when the command fills its folder item. The
  // browse command is then sent as if the button had been pressed, all within DoModal.
  BOOL OnInitDialog() override {
    BOOL result = NewTitleDIALOG::OnInitDialog();
    OnCommand(kBrowseCommand, 0);
    return result;
  }
};

TEST_F(NewTitleTEST, BrowseFillsTheFolder) {
  // The folder answer stands first because browsing happens during OnInitDialog, before the dialog
  // itself is ended. The "ok" carries no fields, so the folder checked below can come only from
  // browsing.
  Answer("folder " + folder + "/picked\ndialog 200 ok\n");
  BrowsingDIALOG dialog;
  EXPECT_EQ(dialog.m_strName, CString("untitle"));
  EXPECT_EQ(dialog.m_strMedia[2], CString("anim"));
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_STREQ(dialog.m_strFolder, (folder + "/picked").c_str());
  const auto& log = DialogResponderLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].kind, DialogKind::Folder);
  EXPECT_EQ(log[0].caption, LoadResText(9489));
}

// Title documents through the template, each in a child frame of the main
// frame; the active title document is the active child frame's.
TEST_F(NewTitleTEST, TheTemplateOpensTitlesInChildFramesAndListsThem) {
  CWinApp app("editor");
  // Made with new and never deleted here: by the MFC rule a frame window frees itself when it is
  // destroyed, which DestroyWindow does at the end.
  auto* main = new CMDIFrameWnd;
  ASSERT_TRUE(main->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
  app.m_pMainWnd = main;
  EXPECT_EQ(GetActiveTitleDocument(), nullptr);
  {
    // The template lives in an inner block so that it is gone before the main frame is destroyed.
    QZDocTemplate docs;
    // One dialog line for each of the two opens below, used in order; a null path asks the
    // template for a new title.
    Answer("dialog 200 ok " + folder + "/a|first|i|s|a|v|f\ndialog 200 ok " + folder + "/b|second|i|s|a|v|f\n");
    auto* first = dynamic_cast<VelmoraDoc*>(docs.OpenDocumentFile(nullptr));
    auto* second = dynamic_cast<VelmoraDoc*>(docs.OpenDocumentFile(nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->m_pTitleScript->MainDir, (folder + "/a").c_str());
    EXPECT_STREQ(second->m_pTitleScript->MainDir, (folder + "/b").c_str());
    std::vector<CDocument*> listed;
    // GetNextDoc moves p on and leaves it null after the last document, which ends the loop.
    for (POSITION p = docs.GetFirstDocPosition(); p;) listed.push_back(docs.GetNextDoc(p));
    EXPECT_EQ(listed, (std::vector<CDocument*>{first, second}));
    EXPECT_EQ(IsEnabledWhenModified(first), first->IsModified() != 0);

    // The main window itself shows no document: the active child's counts.
    EXPECT_EQ(GetActiveTitleDocument(), second);
    ASSERT_EQ(first->GetViews().size(), 1u);
    // The parent of a document's view is its child frame; activating that frame makes the first
    // document the active one again.
    main->MDIActivate(CWnd::FromHandlePermanent(::GetParent(first->GetViews()[0]->m_hWnd)));
    EXPECT_EQ(GetActiveTitleDocument(), first);

    // A title that does not open leaves no document and no frame behind.
    EXPECT_EQ(docs.OpenDocumentFile((folder + "/missing.qzr").c_str()), nullptr);
    listed.clear();
    for (POSITION p = docs.GetFirstDocPosition(); p;) listed.push_back(docs.GetNextDoc(p));
    EXPECT_EQ(listed, (std::vector<CDocument*>{first, second}));
    EXPECT_EQ(GetActiveTitleDocument(), first);
  }
  EXPECT_FALSE(IsEnabledWhenModified(nullptr));
  main->DestroyWindow();
  // The frame is gone by now, so the application must not keep its pointer while it is torn down
  // itself.
  app.m_pMainWnd = nullptr;
}

}  // namespace
