/*
 * Writes small titles into a temporary folder, opens them with VelmoraDoc and compares the tree,
 * the return values and the message ids with what was saved. The damage tests put a step in
 * between: they compute the offset of one field, overwrite it and then open the file. Other tests
 * work on a document in memory, for walking, selecting and path lookup, or copy title files with
 * scripted dialogs and an injected key. The class registry, message hook, player mode and dialog
 * script are shared by the whole process, so they are set up and reset around their use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/TitleWriter.h"
#include "tests/title/TitleFixtures.h"
#include "platform/backend/VirtualKeys.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/FileApi.h"
#include "platform/lexica/Resources.h"
#include "platform/user/Input.h"
#include "title/PathRoutines.h"
#include "title/ResText.h"
#include "title/TitleMessages.h"

using namespace qztest;

namespace {

// Each test gets its own folder and a freshly filled class registry, so file names may repeat
// between tests. The group class must be registered before a sample is built or read, since both
// create objects by class code.
class VelmoraDocTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGroupStub();
    folder = MakeTempFolder("doc");
    // Stops the test body when there is no folder; Path would otherwise build names at the root,
    // such as "/t.qzl".
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    ResetTitleClassRegistry();
  }
  std::string Path(const char* name) const { return folder + "/" + name; }

  std::string folder;
};

// With no start page the path is resolved from the top of the title. A bare name such as "Intro"
// means one top-level page; deeper pages need the leading backslash, as in "\Main\Sub".
PageNODE* Page(VelmoraDoc& doc, const char* path) { return doc.FindPageByPath(nullptr, path); }

// Follows one sub-page through unloaded, loaded, unloaded and loaded again. The save produces a
// pair, t.qzl and t.idx, and the open is given only the first name.
TEST_F(VelmoraDocTEST, CurrentContentTitleLoadsLazily) {
  VelmoraDoc source;
  BuildSampleDoc(source);
  ASSERT_TRUE(TitleWRITER().SaveContentTitle(source, Path("t.qzl")));
  VelmoraDoc doc;
  MessageLOG log;
  ASSERT_EQ(doc.OpenTitle(Path("t.qzl").c_str(), 0, nullptr), 1);
  EXPECT_TRUE(log.ids.empty());
  EXPECT_STREQ(doc.m_strTitleText, "Sample");
  EXPECT_STREQ(doc.m_strScriptText, "PUBLIC x");
  EXPECT_STREQ(doc.m_pTitleScript->TitleCaption, "Sample title");
  // The content file has to stay open after the open returns, because the waiting sub-pages are
  // still to be read from it.
  EXPECT_NE(doc.m_pContentFile, nullptr);
  // Top-level pages are read at once, sub-pages wait in the file.
  PageNODE* intro = Page(doc, "Intro");
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->IsLoaded());
  EXPECT_EQ(intro->GetChildCount(), 2);
  PageNODE* sub = Page(doc, "\\Main\\Sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(sub->IsLoaded());
  EXPECT_TRUE(sub->m_nFlags & LF_LAZY);
  EXPECT_EQ(sub->m_pDoc, &doc);
  ASSERT_TRUE(sub->LoadContent());
  EXPECT_EQ(sub->m_pPageScript->HoldTime, 33);
  ASSERT_EQ(sub->GetChildCount(), 1);
  EXPECT_EQ(static_cast<ObjectNODE*>(sub->GetChildAt(0))->m_nClassCode, CLS_LINKSCRIPT);
  // Unload and load again: the same content.
  sub->UnloadContent();
  EXPECT_FALSE(sub->IsLoaded());
  // The second load works only if unloading kept the page's place in the content file; the hold of
  // 33 shows that the same page was read.
  ASSERT_TRUE(sub->LoadContent());
  EXPECT_TRUE(sub->IsLoaded());
  EXPECT_EQ(sub->m_pPageScript->HoldTime, 33);
  // Loading a loaded page leaves it alone.
  PageSCRIPT* settings = sub->m_pPageScript;
  EXPECT_TRUE(sub->LoadContent());
  EXPECT_EQ(sub->m_pPageScript, settings);
  // The sample never sets MainDir, so this value can only come from the path that was opened.
  EXPECT_STREQ(doc.m_pTitleScript->MainDir, GetDriveAndFolder(Path("t.qzl").c_str()).c_str());
  EXPECT_STREQ(doc.GetPathName(), Path("t.qzl").c_str());
}

TEST_F(VelmoraDocTEST, TheWaitCursorShowsWhileATitleOpens) {
  VelmoraDoc source;
  BuildSampleDoc(source);
  ASSERT_TRUE(TitleWRITER().SaveContentTitle(source, Path("w.qzl")));
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  // If both handles were equal, the comparisons below would pass without any cursor change.
  ASSERT_NE(arrow, wait);
  SetCursor(arrow);
  // The callback captures nothing, so it reports through a static. The static is cleared by hand
  // because it would keep its value if the test ran twice in one process.
  static HCURSOR seen;
  seen = nullptr;
  VelmoraDoc doc;
  // The cursor is sampled inside the callback, while the open is still running; before and after
  // it the arrow is expected.
  ASSERT_EQ(doc.OpenTitle(Path("w.qzl").c_str(), 0, [](int, void*) { seen = GetCursor(); }), 1);
  EXPECT_EQ(seen, wait);
  EXPECT_EQ(GetCursor(), arrow);
  // A title that fails after its files opened gives the cursor back too.
  std::vector<BYTE> junk(300, 'x');
  ASSERT_TRUE(WriteHostFile(Path("bad.qzl"), junk));
  ASSERT_TRUE(WriteHostFile(Path("bad.idx"), junk));
  MessageLOG log;
  VelmoraDoc bad;
  EXPECT_EQ(bad.OpenTitle(Path("bad.qzl").c_str(), 0, nullptr), 0);
  EXPECT_EQ(log.ids, std::vector<UINT>{4176});
  EXPECT_EQ(GetCursor(), arrow);
}

// The walk visits each page, then depth first its objects and their
// members, then its sub-pages; depth and index are the node's own.
TEST_F(VelmoraDocTEST, WalkTreeOrder) {
  VelmoraDoc doc;
  BuildSampleDoc(doc);
  static std::vector<std::string> seen;
  auto record = [](LayoutOBJECT* node, VelmoraDoc::WalkSTATE* state, void*) {
    seen.push_back(std::string(static_cast<LPCSTR>(node->m_strName)) + "@" + std::to_string(state->depth) + "." +
                   std::to_string(state->index) + "/" + std::to_string(state->counter));
    return 1;
  };
  seen.clear();
  // A callback that returns 1 throughout gives 3 here, while PagePathsAndWalks gets 2 from one
  // that returns 0.
  EXPECT_EQ(doc.WalkTree(record, 0, 7), 3);
  // The index starts again in each list. "c" and "Deep" are both 2.0 because the objects and the
  // sub-pages of "Sub" are separate lists.
  const std::vector<std::string> all = {"Intro@0.0/7", "a@1.0/7",   "b@1.1/7",    "Main@0.1/7", "Sub@1.0/7",
                                        "c@2.0/7",     "Deep@2.0/7", "Last@0.2/7", "g@1.0/7",    "m1@2.0/7"};
  EXPECT_EQ(seen, all);
  // A lazy node is visited, its subtree is not, when lazy nodes are skipped.
  Page(doc, "Main")->m_nFlags |= LF_LAZY;
  seen.clear();
  EXPECT_EQ(doc.WalkTree(record, 1, 7), 3);
  const std::vector<std::string> skipped = {"Intro@0.0/7", "a@1.0/7", "b@1.1/7", "Main@0.1/7",
                                            "Last@0.2/7",  "g@1.0/7", "m1@2.0/7"};
  EXPECT_EQ(seen, skipped);
  seen.clear();
  EXPECT_EQ(doc.WalkTree(record, 0, 7), 3);
  EXPECT_EQ(seen, all);
}

TEST_F(VelmoraDocTEST, SelectionRectUnitesTheSelectedDrawingObjects) {
  VelmoraDoc doc;
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "P";
  page->SetPageScript(new PageSCRIPT);
  page->m_nFlags |= LF_LOADED;
  // Builds the nodes by hand with a DrawSTUB, so the result depends on the rectangles given here
  // and on no real drawing class.
  auto add = [&](RECT box) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_nClassCode = 310;
    // The bounding rectangle reaches a pixel past the box.
    auto* stub = new DrawSTUB;
    stub->box = box;
    // The two rectangles differ so that the result tells which one was used. The boxes would unite
    // to 10, 5, 60, 40; the bounds 9, 19, 31, 41 and 24, 4, 61, 36 unite to 9, 4, 61, 41.
    stub->bound = RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
    node->m_pObject = stub;
    return node;
  };
  ObjectNODE* one = add(RECT{10, 20, 30, 40});
  ObjectNODE* two = add(RECT{25, 5, 60, 35});
  RECT r{};
  // With nothing selected the result is an empty rectangle, not one around all objects.
  doc.GetSelectionRect(&r);
  EXPECT_TRUE(IsRectEmpty(&r));
  doc.SelectNode(one);
  doc.GetSelectionRect(&r);
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.bottom, 41);
  doc.SelectNode(two);
  doc.GetSelectionRect(&r);
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 61);
  EXPECT_EQ(r.bottom, 41);
}

// Saves the sample in two versions and two file forms and expects the same tree from all four. The
// older version takes the reader through its separate object and sub-page lists, the current one
// through inline records.
TEST_F(VelmoraDocTEST, ObjectsAndGroupsSurviveTheFiles) {
  for (DWORD version : {kTitleVersion, DWORD{0x10020}}) {
    VelmoraDoc source;
    BuildSampleDoc(source);
    TitleWRITER writer(version);
    ASSERT_TRUE(writer.SaveContentTitle(source, Path("o.qzl")));
    ASSERT_TRUE(writer.SaveRuntimeTitle(source, Path("o.qzr")));
    for (const char* name : {"o.qzl", "o.qzr"}) {
      VelmoraDoc doc;
      MessageLOG log;
      std::string path = Path(name);
      // The fifth character tells the forms apart: 'l' for the content file with its index, 'r'
      // for the single runtime file.
      int ok = name[4] == 'l' ? doc.OpenTitle(path.c_str(), 0, nullptr) : doc.OpenRuntimeTitle(path.c_str());
      ASSERT_EQ(ok, 1) << name << " " << std::hex << version << " messages " << (log.ids.empty() ? 0u : log.ids[0]);
      EXPECT_TRUE(log.ids.empty());
      doc.WalkTree(
          [](LayoutOBJECT* node, VelmoraDoc::WalkSTATE*, void*) {
            // The walk visits a page before going down into it, so loading it here makes its
            // objects available to the same walk. Without this step TreeNames would miss the
            // contents of pages still waiting in the file.
            if (node->IsPage()) static_cast<PageNODE*>(node)->LoadContent();
            return 1;
          },
          0, 0);
      EXPECT_EQ(TreeNames(doc), TreeNames(source)) << name << " " << std::hex << version;
      auto* a = static_cast<ObjectNODE*>(Page(doc, "Intro")->FindChildByName("a"));
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->m_nStateMask, 5u);
      // The cursor index is part of the file from 0x10008 on. Both versions tried here are later
      // than that, so 3 is expected each time.
      EXPECT_EQ(a->m_pObjectScript->CursorIndex, version >= 0x10008 ? 3 : 0);
      auto* g = static_cast<ObjectNODE*>(Page(doc, "Last")->FindChildByName("g"));
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(g->GetChildCount(), 1);
      // Members live in the group object's own list, so their parent link has to be set to the
      // group's node during reading.
      EXPECT_EQ(g->GetChildAt(0)->m_pParent, g);
      EXPECT_EQ(Page(doc, "\\Main\\Sub\\Deep")->m_pPageScript->HoldTime, 44);
    }
  }
}

// A version above the current one is refused for a content title but accepted for a runtime title.
// An older content title opens as well.
TEST_F(VelmoraDocTEST, VersionRules) {
  VelmoraDoc source;
  BuildSampleDoc(source, false);
  TitleWRITER newer(0x10045);
  ASSERT_TRUE(newer.SaveContentTitle(source, Path("n.qzl")));
  ASSERT_TRUE(newer.SaveRuntimeTitle(source, Path("n.qzr")));
  {
    VelmoraDoc doc;
    MessageLOG log;
    EXPECT_EQ(doc.OpenTitle(Path("n.qzl").c_str(), 0, nullptr), 0);
    EXPECT_EQ(log.ids, std::vector<UINT>{8883});
    // A refused title must not keep its file open.
    EXPECT_EQ(doc.m_pContentFile, nullptr);
  }
  {
    VelmoraDoc doc;
    EXPECT_EQ(doc.OpenRuntimeTitle(Path("n.qzr").c_str()), 1);
  }
  // An older tree-layout title is read whole and its content file closed.
  TitleWRITER older(0x10040);
  ASSERT_TRUE(older.SaveContentTitle(source, Path("old.qzl")));
  VelmoraDoc doc;
  ASSERT_EQ(doc.OpenTitle(Path("old.qzl").c_str(), 0, nullptr), 1);
  EXPECT_EQ(doc.m_pContentFile, nullptr);
  // No LoadContent was called: in this layout even the deepest sub-page is read during the open,
  // which is why the content file can be closed.
  EXPECT_TRUE(Page(doc, "\\Main\\Sub\\Deep")->IsLoaded());
  // Conversion was not allowed by the second argument, so reading the old version leaves the
  // document unmodified.
  EXPECT_EQ(doc.IsModified(), 0);
  // Titles are never written through the framework.
  EXPECT_EQ(doc.DoFileSave(), FALSE);
  EXPECT_EQ(doc.OnSaveDocument(Path("old.qzl").c_str()), FALSE);
}

// Converting an old title is offered on the editing side only: the player
// reads it as it is, even when conversion is allowed.
TEST_F(VelmoraDocTEST, PlayerNeverOffersConversion) {
  VelmoraDoc source;
  BuildSampleDoc(source, false);
  ASSERT_TRUE(TitleWRITER(0x10040).SaveContentTitle(source, Path("old.qzl")));
  struct Case {
    int playerMode;
    int answer;
    std::vector<UINT> messages;
  };
  // The message log answers neither yes nor no, which cancels the offer.
  const Case cases[] = {{1, 1, {}}, {0, 0, {8882}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerMode);
    g_bPlayerMode = c.playerMode;
    VelmoraDoc doc;
    MessageLOG log;
    EXPECT_EQ(doc.OpenTitle(Path("old.qzl").c_str(), 1, nullptr), c.answer);
    EXPECT_EQ(log.ids, c.messages);
    EXPECT_EQ(doc.IsModified(), 0);
  }
  // The mode is a global and the other tests expect the player, so it is put back before the
  // remaining checks.
  g_bPlayerMode = 1;
  EXPECT_TRUE(std::filesystem::exists(Path("old.qzl")));
  EXPECT_TRUE(std::filesystem::exists(Path("old.idx")));
}

// A runtime title is one file without an index beside it. Here even top-level pages wait, unlike
// in a content title, yet the first page is already the current one.
TEST_F(VelmoraDocTEST, RuntimeTitleLoadsNothingAtOpen) {
  VelmoraDoc source;
  BuildSampleDoc(source);
  ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(source, Path("r.qzr")));
  VelmoraDoc doc;
  ASSERT_EQ(doc.OpenRuntimeTitle(Path("r.qzr").c_str()), 1);
  EXPECT_EQ(doc.GetCurrentPage(), doc.GetFirstPage());
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext)) EXPECT_FALSE(p->IsLoaded());
  // The open file serves later loads on demand; 11 is the hold given to "Intro".
  ASSERT_TRUE(doc.GetFirstPage()->LoadContent());
  EXPECT_EQ(doc.GetFirstPage()->m_pPageScript->HoldTime, 11);
}

TEST_F(VelmoraDocTEST, OpenFailures) {
  VelmoraDoc source;
  BuildSampleDoc(source, false);
  ASSERT_TRUE(TitleWRITER().SaveContentTitle(source, Path("f.qzl")));
  // Saving made both files. Without the index the open fails with its own message and must close
  // the content file it had opened.
  std::filesystem::remove(Path("f.idx"));
  {
    VelmoraDoc doc;
    MessageLOG log;
    EXPECT_EQ(doc.OpenTitle(Path("f.qzl").c_str(), 0, nullptr), 0);
    EXPECT_EQ(log.ids, std::vector<UINT>{4105});
    EXPECT_EQ(doc.m_pContentFile, nullptr);
  }
  // Saved again to bring the index back, so that this time only the content file is missing.
  ASSERT_TRUE(TitleWRITER().SaveContentTitle(source, Path("f.qzl")));
  std::filesystem::remove(Path("f.qzl"));
  {
    VelmoraDoc doc;
    MessageLOG log;
    EXPECT_EQ(doc.OpenTitle(Path("f.qzl").c_str(), 0, nullptr), 0);
    EXPECT_EQ(log.ids, std::vector<UINT>{61697});
  }
  // Only 24 bytes of the signature are compared.
  std::vector<BYTE> content, index;
  TitleWRITER().WriteContentAndIndex(source, content, index);
  // The content file gets the signature of an index file, copied without its ending NUL. It still
  // opens, because the two agree in the compared part.
  std::memcpy(content.data(), kIndexSignature, std::strlen(kIndexSignature));
  ASSERT_TRUE(WriteHostFile(Path("s.qzl"), content));
  ASSERT_TRUE(WriteHostFile(Path("s.idx"), index));
  {
    VelmoraDoc doc;
    EXPECT_EQ(doc.OpenTitle(Path("s.qzl").c_str(), 0, nullptr), 1);
  }
  // Index 3 lies within the 24 compared bytes, so this one changed byte is enough for the refusal.
  content[3] = 'X';
  ASSERT_TRUE(WriteHostFile(Path("s.qzl"), content));
  {
    VelmoraDoc doc;
    MessageLOG log;
    EXPECT_EQ(doc.OpenTitle(Path("s.qzl").c_str(), 0, nullptr), 0);
    EXPECT_EQ(log.ids, std::vector<UINT>{4176});
  }
}

// One file open as the hook saw it. The checks run afterwards on the collected list, so the title
// plays undisturbed.
struct OpenRECORD {
  std::string host;
  DWORD access;
  DWORD disposition;
};
std::vector<OpenRECORD> g_opens;

// The player asks for nothing but reading existing title files, whoever runs
// it (a file's permissions would not stop root from writing it): every open
// of a content, index or runtime file of an old and a current title, while
// the title opens, plays its pages and closes.
TEST_F(VelmoraDocTEST, PlayerNeverWritesOrRemovesTitleFiles) {
  VelmoraDoc source;
  BuildSampleDoc(source);
  ASSERT_TRUE(TitleWRITER(0x10040).SaveContentTitle(source, Path("k.qzl")));
  ASSERT_TRUE(TitleWRITER().SaveContentTitle(source, Path("c.qzl")));
  ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(source, Path("r.qzr")));
  const std::vector<BYTE> before = ReadHostFile(Path("k.qzl"));
  g_opens.clear();
  // Installed only after the titles are written, since the writer's own opens would break the
  // checks below. It is removed again before the files are read back.
  qz::SetFileOpenHook([](const std::string& host, DWORD access, DWORD disposition) {
    g_opens.push_back(OpenRECORD{host, access, disposition});
  });
  for (const char* name : {"k.qzl", "c.qzl", "r.qzr"}) {
    VelmoraDoc doc;
    const std::string path = Path(name);
    EXPECT_EQ(path.back() == 'r' ? doc.OpenRuntimeTitle(path.c_str()) : doc.OpenTitle(path.c_str(), 0, nullptr), 1);
    for (PageNODE* page = doc.GetFirstPage(); page; page = static_cast<PageNODE*>(page->m_pNext)) page->LoadContent();
    // Reopening the content file is a further way to an open, so it is recorded too.
    doc.ReopenContentFile();
  }
  qz::SetFileOpenHook(nullptr);
  // The loop below would pass on an empty list. Three titles with two opens each give at least six
  // records.
  ASSERT_GE(g_opens.size(), 6u) << "two opens for each title";
  for (const OpenRECORD& o : g_opens) {
    // Equality is stricter than testing for the read bit: an open for both reading and writing
    // fails here.
    EXPECT_EQ(o.access, static_cast<DWORD>(GENERIC_READ)) << o.host;
    EXPECT_EQ(o.disposition, static_cast<DWORD>(OPEN_EXISTING)) << o.host;
  }
  for (const char* name : {"k.qzl", "k.idx", "c.qzl", "c.idx", "r.qzr"})
    EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
  EXPECT_EQ(ReadHostFile(Path("k.qzl")), before);
}

// Damaged files: every one gives the reader's message and no crash.
TEST_F(VelmoraDocTEST, CorruptionTable) {
  VelmoraDoc source;
  BuildSampleDoc(source);
  std::vector<BYTE> good = TitleWRITER().WriteRuntime(source);
  std::vector<BYTE> oldGood = TitleWRITER(0x10020).WriteRuntime(source);
  struct Case {
    const char* what;
    std::function<std::vector<BYTE>()> make;
  };
  // A runtime file holds its index part further in, and positions inside that part count from its
  // start. The tree therefore begins at base + tree in the file.
  DWORD base = GetDword(good, kHeaderIndexPart);
  DWORD tree = GetDword(good, kHeaderTreePos);
  std::vector<Case> cases = {
      {"empty file", [] { return std::vector<BYTE>(); }},
      {"header only", [&] { return std::vector<BYTE>(good.begin(), good.begin() + 256); }},
      {"index part past the end", [&] {
         auto b = good;
         PutDword(b, kHeaderIndexPart, 0xFFFFFF00);
         return b;
       }},
      {"tree past the end", [&] {
         auto b = good;
         PutDword(b, kHeaderTreePos, 0x7FFFFFF0);
         return b;
       }},
      {"huge page count", [&] {
         auto b = good;
         // The tree begins with its page count. A reader that believed this number would try to
         // create over two billion pages.
         PutDword(b, base + tree, 0x7FFFFFFF);
         return b;
       }},
      {"huge title text", [&] {
         auto b = good;
         // The title text follows the 256 header bytes of the index part and starts with its
         // length. A length this close to the 32-bit limit wraps when 16 or more is added to it,
         // so a simple end-of-file sum could look valid.
         PutDword(b, base + 256, 0xFFFFFFF0);
         return b;
       }},
  };
  // The cuts lose the last byte, end inside the page count, end 44 bytes after the index header,
  // or drop the index part altogether.
  for (size_t cut : {good.size() - 1, size_t(base + tree + 2), size_t(base + 300), size_t(base)})
    cases.push_back({"truncated", [&good, cut] { return std::vector<BYTE>(good.begin(), good.begin() + long(cut)); }});
  for (auto& c : cases) {
    ASSERT_TRUE(WriteHostFile(Path("c.qzr"), c.make()));
    VelmoraDoc doc;
    MessageLOG log;
    EXPECT_EQ(doc.OpenRuntimeTitle(Path("c.qzr").c_str()), 0) << c.what;
    ASSERT_EQ(log.ids.size(), 1u) << c.what;
    EXPECT_TRUE(log.ids[0] == 61697 || log.ids[0] == 4176) << c.what;
    // Pages read before the failure must be dropped too, so no half-built title remains.
    EXPECT_EQ(doc.GetTopPageCount(), 0) << c.what;
  }
  // Page contents that cannot be read after the open: the page plays empty.
  {
    ASSERT_TRUE(WriteHostFile(Path("p.qzr"), good));
    VelmoraDoc doc;
    ASSERT_EQ(doc.OpenRuntimeTitle(Path("p.qzr").c_str()), 1);
    PageNODE* page = doc.GetFirstPage();
    // The offset is spoiled in memory after a good open, so only the later page load can fail.
    page->m_nContentOffset = 0xFFFFFFF0;
    EXPECT_FALSE(page->LoadContent());
    // A failed load still counts as loaded and supplies settings, so code that plays the page
    // finds valid objects instead of null.
    EXPECT_TRUE(page->IsLoaded());
    ASSERT_NE(page->m_pPageScript, nullptr);
    EXPECT_EQ(page->GetChildCount(), 0);
  }
  (void)oldGood;
}

namespace damage {

ObjectNODE* AddNamed(LayoutOBJECT* parent, const char* name, int code) {
  auto* node = static_cast<ObjectNODE*>(parent->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(code);
  node->m_pObject = CreateTitleObject(code);
  return node;
}

// Where the inline record of the object named `name` starts (its class
// code); the name must stand once in the file.
std::size_t RecordOf(const std::vector<BYTE>& bytes, const std::string& name) {
  const std::string all(bytes.begin(), bytes.end());
  std::size_t at = std::string::npos;
  // A record is a 2-byte class code, a 4-byte name length, then the name and a NUL. For "objHurt"
  // found at p, the length 7 stands at p - 4 and the record starts at p - 6. Searching with the
  // NUL rejects longer names that begin alike, the length rejects names that merely end alike, and
  // p >= 6 keeps both offsets inside the file.
  for (std::size_t p = all.find(name + '\0'); p != std::string::npos; p = all.find(name + '\0', p + 1))
    if (p >= 6 && GetDword(bytes, p - 4) == name.size()) {
      EXPECT_EQ(at, std::string::npos) << name << " stands twice";
      at = p - 6;
    }
  EXPECT_NE(at, std::string::npos) << name;
  // The failure is already recorded by then; 0 merely lets the caller go on.
  return at == std::string::npos ? 0 : at;
}

}  // namespace damage

// A page whose stored content is damaged part way keeps what lies before
// the damage: its settings and the objects whose records are whole. Records
// carry no lengths, so nothing after the damaged one can be found; a group
// with a damaged member goes as a whole. Loading again after an unload
// reads the same.
TEST_F(VelmoraDocTEST, DamagedPageContentKeepsWhatPrecedesTheDamage) {
  VelmoraDoc source;
  PageNODE* first = source.AddNewTopPage();
  first->m_strName = "First";
  first->SetPageScript(new PageSCRIPT);
  first->m_nFlags |= LF_LOADED;
  PageNODE* page = source.AddNewTopPage();
  page->m_strName = "Hurt";
  page->SetPageScript(new PageSCRIPT);
  page->m_pPageScript->HoldTime = 77;
  page->m_nFlags |= LF_LOADED;
  // The names are long and distinct so that each stands once in the file, as RecordOf requires.
  // Two objects lie before the group, and one each at and after the damaged spot.
  damage::AddNamed(page, "objKeepOne", CLS_SIMPLEMOVE);
  damage::AddNamed(page, "objKeepTwo", CLS_SOUNDSCRIPT);
  ObjectNODE* group = damage::AddNamed(page, "objGroup", CLS_SHAPEGROUP);
  damage::AddNamed(group, "objMember", CLS_SIMPLEDELAY);
  damage::AddNamed(page, "objHurt", CLS_SIMPLEDELAY);
  damage::AddNamed(page, "objAfter", CLS_SIMPLEMOVE);
  const std::vector<BYTE> good = TitleWRITER().WriteRuntime(source);
  const std::size_t hurt = damage::RecordOf(good, "objHurt");
  const std::size_t member = damage::RecordOf(good, "objMember");
  // The page's index entry: its name (length, text, NUL) and then its
  // content offset.
  const std::size_t hurtLength = std::string(good.begin(), good.end()).find(std::string("\4\0\0\0Hurt", 8) + '\0');
  ASSERT_NE(hurtLength, std::string::npos);
  // Points at the name's text. The content offset follows its four letters and NUL, at hurtEntry +
  // 5.
  const std::size_t hurtEntry = hurtLength + 4;

  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> damage;
    std::size_t cut;  // the file is cut to this length after the open; 0: not cut
    std::vector<std::string> objects;
    int hold;  // the page's settings as read: 77, or 0 for new empty ones
  };
  const std::vector<std::string> beforeHurt = {"objKeepOne", "objKeepTwo", "objGroup"};
  // In the record, hurt + 2 skips the class code and reaches the name length, while a cut at hurt
  // + 9 ends after three letters of the name. A damaged member costs the whole group, so only the
  // two objects before it remain. A bad index entry loses the settings as well, hence no objects
  // and a hold of 0.
  const std::vector<Case> cases = {
      {"whole", [](std::vector<BYTE>&) {}, 0,
       {"objKeepOne", "objKeepTwo", "objGroup", "objHurt", "objAfter"}, 77},
      {"unknown class code", [&](std::vector<BYTE>& b) { b[hurt] = 0xFF, b[hurt + 1] = 0xFF; }, 0, beforeHurt, 77},
      {"name longer than the file", [&](std::vector<BYTE>& b) { PutDword(b, hurt + 2, 0x7FFFFFF0); }, 0, beforeHurt,
       77},
      {"group member of an unknown class", [&](std::vector<BYTE>& b) { b[member] = 0xFF, b[member + 1] = 0xFF; }, 0,
       {"objKeepOne", "objKeepTwo"}, 77},
      {"content file cut inside the record", [](std::vector<BYTE>&) {}, hurt + 9, beforeHurt, 77},
      {"index entry pointing past the end", [&](std::vector<BYTE>& b) { PutDword(b, hurtEntry + 5, 0x7FFFFF00); },
       0, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = good;
    c.damage(bytes);
    ASSERT_TRUE(WriteHostFile(Path("d.qzr"), bytes));
    VelmoraDoc doc;
    MessageLOG log;
    // The open succeeds in every case because page content is not read yet; the damage shows only
    // in LoadContent.
    ASSERT_EQ(doc.OpenRuntimeTitle(Path("d.qzr").c_str()), 1) << c.what;
    // Cut after the open, because a file already cut short is refused by the open itself, as
    // CorruptionTable shows.
    if (c.cut) std::filesystem::resize_file(Path("d.qzr"), c.cut);
    PageNODE* read = Page(doc, "Hurt");
    ASSERT_NE(read, nullptr) << c.what;
    // The second round starts from the unloaded page, so objects left over from the first would
    // appear twice in the names.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(c.what) + (round ? ", read again" : ""));
      // Only the undamaged case yields all five objects, and only there may the load report
      // success.
      EXPECT_EQ(read->LoadContent() != FALSE, c.objects.size() == 5);
      EXPECT_TRUE(read->IsLoaded());
      ASSERT_NE(read->GetPageScript(), nullptr);
      EXPECT_EQ(read->GetPageScript()->HoldTime, c.hold);
      std::vector<std::string> names;
      for (LayoutOBJECT* o = read->GetFirstChild(); o; o = o->Next()) {
        names.push_back(static_cast<LPCSTR>(o->m_strName));
        // A node must never stay in the list without its object, which is what a record broken
        // half way could leave.
        EXPECT_NE(static_cast<ObjectNODE*>(o)->GetObject(), nullptr) << names.back();
        EXPECT_EQ(o->m_pParent, read) << names.back();
      }
      EXPECT_EQ(names, c.objects);
      if (c.objects.empty()) {
        EXPECT_EQ(read->GetObjectList(), nullptr) << "no list without objects";
      }
      // The readers of page content leave the telling to the player.
      EXPECT_TRUE(log.ids.empty());
      read->UnloadContent();
    }
  }
}

TEST_F(VelmoraDocTEST, IndexedLayoutDamage) {
  VelmoraDoc source;
  BuildSampleDoc(source);
  // "Main" holds an object of its own, so a failure of its sub-pages can
  // be seen to keep it.
  auto* kept = static_cast<ObjectNODE*>(Page(source, "Main")->AddNewChild());
  kept->m_strName = "kept";
  kept->m_nClassCode = CLS_SIMPLEMOVE;
  kept->m_pObject = CreateTitleObject(CLS_SIMPLEMOVE);
  kept->m_nStateMask = 0x5;
  std::vector<BYTE> content, index;
  // This version keeps objects and sub-pages in lists of their own, reached by positions in the
  // index. Those positions are the fields damaged below.
  TitleWRITER writer(0x10020);
  writer.WriteContentAndIndex(source, content, index);
  DWORD tree = GetDword(index, kHeaderTreePos);
  // The top list: count, then entries of code, name, content, objects,
  // sub-pages, flags. Find "Main"'s entry.
  auto entryOf = [&](const char* name) {
    size_t n = std::strlen(name);
    for (size_t at = tree + 4; at + 6 + n < index.size(); ++at)
      if (GetDword(index, at + 2) == n && std::memcmp(&index[at + 6], name, n) == 0) return at;
    return size_t(0);
  };
  size_t main = entryOf("Main");
  ASSERT_NE(main, 0u);
  // Skips the code (2), the name length (4), "Main" with its NUL (5) and the content offset (4),
  // which is entry + 15. The sub-page position follows at entry + 19.
  size_t mainObjects = main + 2 + 4 + 5 + 4;
  size_t mainSubs = mainObjects + 4;
  struct Case {
    const char* what;
    size_t at;
    DWORD value;
    std::vector<UINT> messages;
    bool subPagesKept;
    bool objectsKept;
  };
  // A bad object list costs the page its sub-pages too, while a bad sub-page list leaves the
  // objects in place. Pointing either at the top list makes the tree contain itself, which must be
  // reported instead of followed without end.
  std::vector<Case> cases = {
      {"objects list past the end", mainObjects, 0x7FFFFF00, {4107}, false, false},
      // The sub-page list's own count is what fails to read: that list's
      // entries are reported.
      {"sub-page list past the end", mainSubs, 0x7FFFFF00, {4108}, false, true},
      {"sub-page list is the top list", mainSubs, tree, {4106}, false, true},
      {"object list is the top list", mainObjects, tree, {4107}, false, false},
  };
  for (auto& c : cases) {
    auto x = index;
    PutDword(x, c.at, c.value);
    ASSERT_TRUE(WriteHostFile(Path("i.qzl"), content));
    ASSERT_TRUE(WriteHostFile(Path("i.idx"), x));
    VelmoraDoc doc;
    MessageLOG log;
    // Damage in one page's lists does not fail the title. The check on "Last" shows that reading
    // went on with the pages after "Main".
    ASSERT_EQ(doc.OpenTitle(Path("i.qzl").c_str(), 0, nullptr), 1) << c.what;
    EXPECT_EQ(log.ids, c.messages) << c.what;
    PageNODE* page = Page(doc, "Main");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetSubPageCount() > 0, c.subPagesKept) << c.what;
    ASSERT_EQ(page->GetFirstChild() != nullptr, c.objectsKept) << c.what;
    if (c.objectsKept) {
      EXPECT_STREQ(page->GetFirstChild()->m_strName, "kept") << c.what;
    }
    EXPECT_NE(page->m_pPageScript, nullptr);
    EXPECT_NE(Page(doc, "Last"), nullptr) << c.what;
  }
  // More than ten damaged pages: messages stop at ten.
  VelmoraDoc many;
  for (int i = 0; i < 14; ++i) {
    PageNODE* p = many.AddNewTopPage();
    p->m_strName.Format("p%d", i);
    p->SetPageScript(new PageSCRIPT);
    p->m_nFlags |= LF_LOADED;
  }
  writer.WriteContentAndIndex(many, content, index);
  tree = GetDword(index, kHeaderTreePos);
  for (int i = 0; i < 14; ++i) {
    size_t at = entryOf(i < 10 ? (std::string("p") + char('0' + i)).c_str() : (std::string("p1") + char('0' + i - 10)).c_str());
    ASSERT_NE(at, 0u);
    // Same field as mainObjects, with the name's size counted with its NUL: 3 for "p7", 4 for
    // "p12".
    PutDword(index, at + 2 + 4 + (i < 10 ? 3 : 4) + 4, 0x7FFFFF00);
  }
  ASSERT_TRUE(WriteHostFile(Path("m.qzl"), content));
  ASSERT_TRUE(WriteHostFile(Path("m.idx"), index));
  VelmoraDoc doc;
  MessageLOG log;
  ASSERT_EQ(doc.OpenTitle(Path("m.qzl").c_str(), 0, nullptr), 1);
  EXPECT_EQ(log.ids.size(), 10u);
  // The limit applies to the messages alone; all 14 pages are still there.
  EXPECT_EQ(doc.GetTopPageCount(), 14);
  // Sub-page failures are not counted: every one of them is reported.
  writer.WriteContentAndIndex(many, content, index);
  tree = GetDword(index, kHeaderTreePos);
  for (int i = 0; i < 14; ++i) {
    std::string name = "p" + std::to_string(i);
    size_t at = entryOf(name.c_str());
    ASSERT_NE(at, 0u);
    // One field further than before: the sub-page position, set to the top list so that each page
    // would contain the whole tree.
    PutDword(index, at + 2 + 4 + name.size() + 1 + 4 + 4, tree);
  }
  ASSERT_TRUE(WriteHostFile(Path("s.qzl"), content));
  ASSERT_TRUE(WriteHostFile(Path("s.idx"), index));
  VelmoraDoc subs;
  MessageLOG subLog;
  ASSERT_EQ(subs.OpenTitle(Path("s.qzl").c_str(), 0, nullptr), 1);
  EXPECT_EQ(subLog.ids, std::vector<UINT>(14, 4106));
}

// Builds a chain of 101 pages, each inside the one before. Such nesting would otherwise drive a
// recursive reader as deep as the file says, so the open refuses the title.
TEST_F(VelmoraDocTEST, DeepSubPagesAreRefused) {
  VelmoraDoc source;
  PageNODE* p = source.AddNewTopPage();
  for (int i = 0; i < 100; ++i) {
    p->SetPageScript(new PageSCRIPT);
    p->m_nFlags |= LF_LOADED;
    p = p->AddNewSubPage();
  }
  // The loop ends on a page it has just added and not yet filled, so the last one gets its
  // settings here.
  p->SetPageScript(new PageSCRIPT);
  p->m_nFlags |= LF_LOADED;
  ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(source, Path("d.qzr")));
  VelmoraDoc doc;
  MessageLOG log;
  EXPECT_EQ(doc.OpenRuntimeTitle(Path("d.qzr").c_str()), 0);
  EXPECT_EQ(log.ids, std::vector<UINT>{61697});
}

TEST_F(VelmoraDocTEST, MediaPaths) {
  VelmoraDoc doc;
  doc.m_pTitleScript->MainDir = (folder + "\\").c_str();
  doc.m_pTitleScript->SoundDir = "sound";
  std::string expected = folder + "\\sound\\ding.wav";
  // The file does not exist yet and no other root is set, so the path under the main folder is
  // returned anyway.
  EXPECT_STREQ(doc.GetMediaPath(1, "ding.wav"), expected.c_str());
  // A path with a drive or a leading backslash is already complete and comes back unchanged.
  EXPECT_STREQ(doc.GetMediaPath(1, "C:\\x.wav"), "C:\\x.wav");
  EXPECT_STREQ(doc.GetMediaPath(1, "\\x.wav"), "\\x.wav");
  EXPECT_STREQ(doc.GetMediaFolder(7), (folder + "\\").c_str());
  // With an alternate root, a missing file is looked for there.
  doc.m_strAltMediaRoot = "D:\\alt";
  // The sound folder is kept below the alternate root; only the main folder is exchanged.
  EXPECT_STREQ(doc.GetMediaPath(1, "ding.wav"), "D:\\alt\\sound\\ding.wav");
  std::filesystem::create_directories(folder + "/sound");
  // The name on disk differs in case from the one asked for. The file still counts as found, so
  // the main folder wins over the alternate root, and the returned path keeps the spelling of the
  // request.
  ASSERT_TRUE(WriteHostFile(folder + "/sound/DING.WAV", {1}));
  EXPECT_STREQ(doc.GetMediaPath(1, "ding.wav"), expected.c_str());
}

// The hook captures nothing and so needs a global to report to. MessageLOG does not fit here,
// because its fixed answer would cancel the offer.
std::vector<UINT>* g_conversionLog = nullptr;

// Yes to the offer: the user first picks a folder that does not exist
// (asked again), then a good name; both files are copied before reading.
TEST_F(VelmoraDocTEST, ConversionKeepsACopyOfTheOldTitle) {
  VelmoraDoc source;
  BuildSampleDoc(source, false);
  ASSERT_TRUE(TitleWRITER(0x10040).SaveContentTitle(source, Path("old.qzl")));
  SetBackend(ChooseBackend(true));
  DialogResponderReset();
  // The answers are used in the order they are pushed: first the path in a missing folder, then
  // the good one.
  DialogResponderPush({DialogKind::SaveFile, IDOK, Path("missing/copy.qzl"), -1});
  DialogResponderPush({DialogKind::SaveFile, IDOK, Path("copy.qzl"), -1});
  std::vector<UINT> ids;
  g_conversionLog = &ids;
  SetTitleMessageHook([](UINT id, const char*, UINT) {
    g_conversionLog->push_back(id);
    return id == IDS_CONVERT_OLD ? IDYES : IDOK;
  });
  // The offer is made only outside player mode, so the mode is switched for this one open and put
  // back right after it.
  g_bPlayerMode = 0;
  VelmoraDoc doc;
  EXPECT_EQ(doc.OpenTitle(Path("old.qzl").c_str(), 1, nullptr), 1);
  g_bPlayerMode = 1;
  // Both the hook and the pointer are cleared while ids still exists, so no later message can
  // reach a dead vector.
  SetTitleMessageHook(nullptr);
  g_conversionLog = nullptr;
  // The second message answers the missing folder; the second choice succeeds without another one.
  EXPECT_EQ(ids, (std::vector<UINT>{IDS_CONVERT_OLD, IDS_CANNOT_CREATE}));
  // The converted form exists in memory only, so the document counts as modified.
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_EQ(ReadHostFile(Path("copy.qzl")), ReadHostFile(Path("old.qzl")));
  EXPECT_EQ(ReadHostFile(Path("copy.idx")), ReadHostFile(Path("old.idx")));
  EXPECT_TRUE(Page(doc, "\\Main\\Sub\\Deep")->IsLoaded());
  DialogResponderReset();
}

// The selection stays within one list: selecting in another list first
// drops everything selected before.
TEST_F(VelmoraDocTEST, SelectionStaysInOneList) {
  VelmoraDoc doc;
  BuildSampleDoc(doc);
  PageNODE* intro = doc.GetFirstPage();
  LayoutOBJECT* a = intro->GetChildAt(0);
  LayoutOBJECT* b = intro->GetChildAt(1);
  PageNODE* main = doc.GetTopPageAt(1);
  EXPECT_EQ(doc.GetSelectedClassCode(), 0);
  doc.SelectNode(b);
  doc.SelectNode(a);
  doc.SelectNode(a);  // already selected: counted once
  // "a" was selected twice, so a count kept per call would give 3.
  EXPECT_EQ(doc.GetSelectedCount(), 2);
  EXPECT_EQ(doc.GetFirstSelected(), a);  // list order, not selection order
  EXPECT_EQ(doc.GetNextSelected(a), b);
  EXPECT_EQ(doc.GetSelectedClassCode(), static_cast<ObjectNODE*>(a)->m_nClassCode);
  std::vector<LayoutOBJECT*> seen;
  doc.ForEachSelected([](LayoutOBJECT* n, void* user) { static_cast<std::vector<LayoutOBJECT*>*>(user)->push_back(n); },
                      &seen);
  EXPECT_EQ(seen, (std::vector<LayoutOBJECT*>{a, b}));
  // "Main" is in the page list while "a" and "b" are in the object list of "Intro". Selecting it
  // therefore clears their flags as well as the count.
  doc.SelectNode(main);
  EXPECT_EQ(doc.GetSelectedCount(), 1);
  EXPECT_FALSE(a->m_nFlags & LF_SELECTED);
  EXPECT_FALSE(b->m_nFlags & LF_SELECTED);
  doc.ToggleSelect(main);
  EXPECT_EQ(doc.GetSelectedCount(), 0);
  EXPECT_EQ(doc.GetFirstSelected(), nullptr);
  // Selecting one object makes its page current.
  doc.SelectNode(main);
  doc.SelectOnly(b);
  EXPECT_EQ(doc.GetSelectedCount(), 1);
  EXPECT_FALSE(main->m_nFlags & LF_SELECTED);
  EXPECT_EQ(doc.GetCurrentPage(), intro);
  doc.DeselectAll();
  EXPECT_FALSE(b->m_nFlags & LF_SELECTED);
  EXPECT_EQ(doc.GetSelectedCount(), 0);
}

TEST_F(VelmoraDocTEST, PagePathsAndWalks) {
  VelmoraDoc doc;
  BuildSampleDoc(doc);
  EXPECT_EQ(Page(doc, "\\Main"), doc.GetTopPageAt(1));
  EXPECT_EQ(Page(doc, "Main\\Sub"), nullptr);  // one top-level name
  PageNODE* main = doc.GetTopPageAt(1);
  // From a start page the path is relative and has no leading backslash. A trailing one, as in the
  // next check, leaves an empty last name that matches no page.
  EXPECT_EQ(doc.FindPageByPath(main, "Sub\\Deep")->m_strName, CString("Deep"));
  EXPECT_EQ(FindPageByRelPath(main, "Sub\\"), nullptr);
  PageNODE* deep = Page(doc, "\\Main\\Sub\\Deep");
  EXPECT_STREQ(GetPagePath(deep), "\\Main\\Sub\\Deep");
  EXPECT_STREQ(GetPagePath(doc.GetFirstPage()), "\\Intro");
  EXPECT_EQ(FindOwnerPage(doc.GetFirstPage()->GetChildAt(0)), doc.GetFirstPage());
  // A sub-page belongs to its parent's list, which is allocated separately; a top-level page
  // belongs to the list inside the document itself.
  EXPECT_EQ(doc.GetOwnerList(deep), Page(doc, "\\Main\\Sub")->m_pSubPages);
  EXPECT_EQ(doc.GetOwnerList(main), &doc.m_Pages);
  int visited = 0;
  // Returning 0 from the callback ends the walk at once: one node visited and a result of 2.
  EXPECT_EQ(doc.WalkTree(
                [](LayoutOBJECT*, VelmoraDoc::WalkSTATE*, void* user) {
                  ++*static_cast<int*>(user);
                  return 0;
                },
                0, 0, &visited),
            2);
  EXPECT_EQ(visited, 1);
  // Five pages and five objects: Intro, Main, Sub, Deep and Last, then a, b, c, g and m1.
  EXPECT_EQ(doc.CountNodes(0), 10);
  doc.m_nDocFlags = 1;
  EXPECT_EQ(doc.WalkTree([](LayoutOBJECT*, VelmoraDoc::WalkSTATE*, void*) { return 1; }, 1, 0), 1);
  // Names in the title encoding whose characters end in the byte 0x5C are
  // found by absolute and relative paths alike.
  const char* gbkTop = "\xB1\x5C\xCC\xE2";
  const char* gbkSub = "\x95\x5C";
  PageNODE* gbk = doc.AddNewTopPage();
  gbk->m_strName = gbkTop;
  PageNODE* gbkChild = gbk->AddNewSubPage();
  gbkChild->m_strName = gbkSub;
  EXPECT_EQ(Page(doc, (std::string("\\") + gbkTop).c_str()), gbk);
  EXPECT_EQ(Page(doc, (std::string("\\") + gbkTop + "\\" + gbkSub).c_str()), gbkChild);
  EXPECT_EQ(FindPageByRelPath(gbk, gbkSub), gbkChild);
}

}  // namespace

namespace {

// Adds a headless backend, an empty dialog script and a source file to the folder of the base
// fixture. The base set-up runs first because the file is written into that folder.
class CopyTitleFileTEST : public VelmoraDocTEST {
 protected:
  void SetUp() override {
    VelmoraDocTEST::SetUp();
    SetBackend(ChooseBackend(true));
    DialogResponderReset();
    data.resize(10000);
    // The values vary along the file, so shifted or missing bytes show in the comparison; byte 40,
    // for example, is 280 - 256 = 24.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
    ASSERT_TRUE(WriteHostFile(Path("src.qzl"), data));
  }
  void TearDown() override {
    // Releases Esc even when a test stopped early, so the next one does not start with the key
    // down.
    SetEscape(false);
    DialogResponderReset();
    VelmoraDocTEST::TearDown();
  }
  static void SetEscape(bool down) {
    BackendEvent e;
    e.kind = down ? BackendEvent::Kind::KeyDown : BackendEvent::Kind::KeyUp;
    e.vk = VK_ESCAPE;
    GetHeadlessBackend()->Inject(e);
    GetAsyncKeyState(VK_ESCAPE);
  }
  std::vector<BYTE> data;
};

TEST_F(CopyTitleFileTEST, CopiesAndRefuses) {
  EXPECT_EQ(CopyTitleFile(Path("src.qzl").c_str(), Path("dst.qzl").c_str(), 0, 0), 0);
  EXPECT_EQ(ReadHostFile(Path("dst.qzl")), data);
  // The last argument 1 refuses a target that already exists, and the first copy has just made
  // one. The missing folder below gives a different code, since there the target cannot be
  // created.
  EXPECT_EQ(CopyTitleFile(Path("src.qzl").c_str(), Path("dst.qzl").c_str(), 0, 1), -3);
  EXPECT_EQ(CopyTitleFile(Path("src.qzl").c_str(), Path("no/such/dst.qzl").c_str(), 0, 0), -2);
}

// Esc held while copying asks once (not again for every block while the key
// stays down); yes removes the target.
TEST_F(CopyTitleFileTEST, EscapeAsksToCancel) {
  struct Case {
    int allowCancel;
    int answer;  // 0: no answer scripted
    int result;
    size_t questions;
  };
  // Without allowCancel the held key is ignored and nothing is asked. "No" lets the copy finish,
  // and "yes" ends it with -5.
  const Case cases[] = {{0, 0, 0, 0}, {1, IDNO, 0, 1}, {1, IDYES, -5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    DialogResponderReset();
    if (c.answer) DialogResponderPush({DialogKind::MessageBox, c.answer, "", -1});
    SetEscape(true);
    // A target left by the previous case would make the checks on its presence and content
    // meaningless.
    std::filesystem::remove(Path("dst.qzl"));
    EXPECT_EQ(CopyTitleFile(Path("src.qzl").c_str(), Path("dst.qzl").c_str(), c.allowCancel, 0), c.result);
    SetEscape(false);
    // Asserted before the entries are read, since indexing an empty log would be invalid.
    ASSERT_EQ(DialogResponderLog().size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(DialogResponderLog()[0].text, LoadResText(8412));
      EXPECT_EQ(DialogResponderLog()[0].caption, LoadResText(4150));
      EXPECT_EQ(DialogResponderLog()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    }
    if (c.result == 0) {
      EXPECT_EQ(ReadHostFile(Path("dst.qzl")), data);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Path("dst.qzl")));
    }
  }
}

// A source larger than the free space of the target's file system is refused
// before any byte is copied, and the target made for it is removed.
TEST_F(CopyTitleFileTEST, TargetDiskTooSmall) {
  DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA(folder.c_str(), &spc, &bps, &freeClusters, &total));
  // The first factor is widened before multiplying; a product of DWORDs would wrap on disks of 4
  // GiB and more.
  auto freeBytes = static_cast<std::uintmax_t>(spc) * bps * freeClusters;
  std::error_code error;
  { std::ofstream(Path("big.qzl")); }
  // Growing the empty file sets its size without writing that many bytes. The extra 1 GiB keeps it
  // too large even if some space is freed before the copy starts.
  std::filesystem::resize_file(Path("big.qzl"), freeBytes + (1u << 30), error);
  // A file system that cannot hold such a size says nothing about the copy, so the test is
  // skipped, not failed.
  if (error) GTEST_SKIP() << "no sparse file of that size here";
  EXPECT_EQ(CopyTitleFile(Path("big.qzl").c_str(), Path("dst.qzl").c_str(), 0, 0), -4);
  EXPECT_FALSE(std::filesystem::exists(Path("dst.qzl")));
}

}  // namespace
