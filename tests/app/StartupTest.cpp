/*
 * Runs the player's start-up in-process, through the one application object TheApp() returns, and
 * checks what it opens, shows and answers. The fixture gives each test a program folder of its
 * own; the test writes titles or a table there, starts the application, then reads the main
 * window, the start document and the dialog log. The application, backend and dialog log outlive a
 * test, so whatever a test sets has to be undone before the next. The last two tests use no
 * fixture and work on the idle-window list directly, so they tidy up by themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/SharedResources.h"
#include "app/VelmoraApp.h"
#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/kernel/Module.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/Metrics.h"
#include "platform/user/User.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "render/BitmapDC.h"
#include "render/BitmapFont.h"
#include "render/DisplaySetup.h"
#include "render/FontFiles.h"
#include "shapes/MediaObjects.h"
#include "tests/support/TitleWriter.h"
#include "text/ExtMBCS.h"
#include "title/Palette.h"
#include "title/PathRoutines.h"
#include "title/VelmoraDoc.h"

using namespace qztest;
namespace fs = std::filesystem;

namespace {

// A program folder of its own: links to the files the build puts next to
// the program (resource libraries, code-page module, fonts).
class StartupTEST : public ::testing::Test {
 protected:
  // The folder holds symbolic links, so a test that removes a library from it deletes only the
  // link and leaves the build's own file in place.
  void SetUp() override {
    SetBackend(ChooseBackend(true));
    DialogResponderReset();
    folder = MakeTempFolder("app");
    for (const auto& entry : fs::directory_iterator(std::string(QZ_BINARY_DIR) + "/bin"))
      fs::create_symlink(entry.path(), fs::path(folder) / entry.path().filename());
    qz::SetProgramPathOverride(folder + "/qzplayer");
  }
  // The order matters: the main window goes while the application and backend still stand, and the
  // folder goes last, after the font files are closed. The command line pointer is cleared because
  // it points into a member of this fixture, which dies with the test.
  void TearDown() override {
    // There may be no window here, as after a refused start or when the test has destroyed it
    // already.
    if (CWnd* main = TheApp().m_pMainWnd) main->DestroyWindow();
    // The quit message of the main window's end and its timers go too.
    UserResetState();
    TheApp().ExitInstance();
    TheApp().m_lpCmdLine = nullptr;
    TheApp().m_pMainWnd = nullptr;
    qz::SetProgramPathOverride("");
    ResetCodePageModule();
    ResetDisplay();
    // The font files stay open for the whole run of the program; a test
    // closes them itself.
    ResetBitmapFonts();
    ResetFontFiles();
    DialogResponderReset();
    ResetBackend();
    fs::remove_all(folder);
  }

  // The text is copied into a member because the application keeps a plain pointer to it; the
  // buffer must stay put until TearDown clears that pointer.
  BOOL Start(const char* commandLine) {
    cmd = commandLine;
    TheApp().m_lpCmdLine = cmd.data();
    return TheApp().InitInstance();
  }

  // The bytes go to disk as given, with no change of encoding or line ends, so the caller decides
  // both.
  void WriteTable(const std::string& text) {
    ASSERT_TRUE(WriteHostFile(folder + "/qzinit.tbl", std::vector<BYTE>(text.begin(), text.end())));
  }

  void WriteTitle(const std::string& qzr) {
    VelmoraDoc doc;
    PageNODE* page = doc.AddNewTopPage();
    page->m_strName = "Only";
    page->SetPageScript(new PageSCRIPT);
    page->m_nFlags |= LF_LOADED;
    ASSERT_TRUE(TitleWRITER().SaveRuntimeTitle(doc, qzr));
  }

  // The document the play view plays (start-up handed it over).
  VelmoraDoc* PlayedDoc() const {
    // A cast from null yields null, so a missing main window and one of another class both give no
    // document.
    auto* view = dynamic_cast<PlayFRAME*>(TheApp().m_pMainWnd);
    return view ? view->m_pDoc : nullptr;
  }

  int MessageBoxes() const {
    int n = 0;
    for (const auto& q : DialogResponderLog()) n += q.kind == DialogKind::MessageBox;
    return n;
  }

  std::string folder;
  std::string cmd;
};

TEST_F(StartupTEST, CancelledOpenDialogEndsQuietly) {
  // With no command line and no table there is no title to open, so the Open dialog comes up; its
  // cancelling still counts as a successful start.
  EXPECT_TRUE(Start(""));
  EXPECT_EQ(TheApp().m_pMainWnd, nullptr);
  EXPECT_EQ(TheApp().m_pStartDoc, nullptr);
  ASSERT_EQ(DialogResponderLog().size(), 1u);
  EXPECT_EQ(DialogResponderLog()[0].kind, DialogKind::OpenFile);
  // Idle time with no registered window is the framework's alone.
  EXPECT_EQ(TheApp().OnIdle(0), TheApp().CWinApp::OnIdle(0));
}

TEST_F(StartupTEST, TableNamesTheRuntimeTitle) {
  WriteTitle(folder + "/demo.qzr");
  // The title is named without its extension, yet demo.qzr is what opens.
  WriteTable("[COMMON]\nSetupTitleFile=demo\nSourceInstallPath=D:\\media\n");
  EXPECT_TRUE(Start(""));
  ASSERT_NE(PlayedDoc(), nullptr);
  EXPECT_EQ(PlayedDoc()->GetTopPageCount(), 1);
  EXPECT_STREQ(PlayedDoc()->m_strAltMediaRoot, "D:\\media");
  EXPECT_NE(GetCodePageModule(), nullptr);
}

// A table next to the program saved as Unicode with a byte-order mark
// names its title as the same table in the title encoding does, a Chinese
// title name too.
TEST_F(StartupTEST, TablesWithAByteOrderMarkNameTheTitle) {
  const std::string utf8Name = "\xE6\xBC\x94\xE7\xA4\xBA", gbkName = "\xD1\xDD\xCA\xBE";  // "演示"
  WriteTitle(folder + "/demo.qzr");
  WriteTitle(folder + "/" + utf8Name + ".qzr");
  // Little-endian order: after the mark each unit is written low byte first, so U+6F14 becomes 14
  // 6F. Appending single chars keeps the zero bytes of the ASCII letters.
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : std::u16string(u"[COMMON]\r\nSetupTitleFile=\u6F14\u793A\r\n")) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  struct Case {
    const char* what;
    std::string table;
    std::string file;  // the title's file name in the title encoding
  };
  // The first table has no line break after its last entry, so a value that runs to the end of the
  // file is covered too.
  const Case cases[] = {
      {"UTF-8", "\xEF\xBB\xBF[COMMON]\r\nSetupTitleFile=demo", "demo.qzr"},
      {"UTF-8, a Chinese name", "\xEF\xBB\xBF[COMMON]\r\nSetupTitleFile=" + utf8Name + "\r\n", gbkName + ".qzr"},
      {"GBK, a Chinese name", "[COMMON]\r\nSetupTitleFile=" + gbkName + "\r\n", gbkName + ".qzr"},
      {"UTF-16", utf16, gbkName + ".qzr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTable(c.table);
    EXPECT_TRUE(Start(""));
    ASSERT_NE(PlayedDoc(), nullptr);
    const std::string played = static_cast<LPCSTR>(PlayedDoc()->GetPathName());
    // Compares only the end of the path, since the folder varies. The min keeps the start from
    // wrapping below zero: a path of 3 bytes against "demo.qzr" gives 3 - 3 = 0, and the
    // comparison simply fails.
    EXPECT_EQ(played.substr(played.size() - std::min(played.size(), c.file.size())), c.file);
    EXPECT_EQ(PlayedDoc()->GetTopPageCount(), 1);
    EXPECT_EQ(MessageBoxes(), 0);
    EXPECT_TRUE(DialogResponderLog().empty()) << "no Open dialog";
    // Each case needs a fresh application and an empty log. SetUp makes a new folder, so both
    // titles are written again; after the last case the fixture is left set up for the framework's
    // own TearDown.
    TearDown();
    SetUp();
    WriteTitle(folder + "/demo.qzr");
    WriteTitle(folder + "/" + utf8Name + ".qzr");
  }
}

TEST_F(StartupTEST, ThePlayViewTakesTheDocumentAndPlays) {
  WriteTitle(folder + "/demo.qzr");
  std::string path = folder + "/demo.qzr";
  EXPECT_TRUE(Start(path.c_str()));
  auto* view = dynamic_cast<PlayFRAME*>(TheApp().m_pMainWnd);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(TheApp().m_pStartDoc, nullptr) << "the view owns the document";
  EXPECT_EQ(HalftoneTableSource(), &CopyHalftoneColorTable);
  EXPECT_EQ(view->m_bOwnsDocument, 1);
  EXPECT_TRUE(::IsWindowVisible(view->m_hWnd));
  ASSERT_EQ(TheApp().m_nIdleWindows, 1);
  EXPECT_EQ(TheApp().m_IdleWindows[0], view->m_hWnd);
  ASSERT_EQ(view->m_pLayers->GetCount(), 1);
  EXPECT_EQ(view->m_pLayers->GetHeadNode()->m_pPage, view->m_pDoc->GetFirstPage());
  // Destroying the view must also take it off the idle list and clear the main window pointer, or
  // idle time would go to a dead handle.
  view->DestroyWindow();
  EXPECT_EQ(TheApp().m_nIdleWindows, 0);
  EXPECT_EQ(TheApp().m_pMainWnd, nullptr);
}

TEST_F(StartupTEST, PictureWithoutSoundLoadsWithoutTheWindow) {
  WriteTitle(folder + "/demo.qzr");
  // The test writes no logo.bmp itself; the title has to open all the same.
  WriteTable("[COMMON]\nSetupTitleFile=demo\nNeedSetupImage=TRUE\nSetupImageFile=logo.bmp\n");
  EXPECT_TRUE(Start(""));
  EXPECT_NE(PlayedDoc(), nullptr);
}

TEST_F(StartupTEST, UpperCaseExtensionOpensAContentTitle) {
  VelmoraDoc doc;
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "P";
  page->SetPageScript(new PageSCRIPT);
  page->m_nFlags |= LF_LOADED;
  ASSERT_TRUE(TitleWRITER().SaveContentTitle(doc, folder + "/t.qzl"));
  // The file was saved as t.qzl, so on a case-sensitive file system both the extension test and
  // the file lookup must ignore case.
  std::string path = folder + "/T.QZL";
  EXPECT_TRUE(Start(path.c_str()));
  ASSERT_NE(PlayedDoc(), nullptr);
  EXPECT_NE(PlayedDoc()->m_pContentFile, nullptr);
  // Picture kinds come from the resource library's extension list now.
  ASSERT_NE(TheSharedGDI().pictureExts, nullptr);
  EXPECT_EQ(TheSharedGDI().pictureExtCount, 15);
  const std::pair<const char*, int> kinds[] = {{".tiff", 0}, {".JPEG", 1}, {".dib", 2}, {".pcx", 3},
                                               {".gif", 4},  {".tga", 5},  {".img", 6}, {".wmf", 50},
                                               {".emf", 51}, {".eps", 0x10000}, {".dxf", 0x10001},
                                               // HP-GL files under either name go to the HP-GL/2 filter.
                                               {".plt", 0x10002}, {".HGL", 0x10002}, {".png", -1}};
  for (const auto& [ext, kind] : kinds) EXPECT_EQ(ImageTypeFromName(ext), kind) << ext;
}

TEST_F(StartupTEST, MissingCodePageModuleStopsTheLoad) {
  fs::remove(folder + "/codepage.cpm");
  WriteTitle(folder + "/demo.qzr");
  std::string path = folder + "/demo.qzr";
  EXPECT_FALSE(Start(path.c_str()));
  EXPECT_EQ(TheApp().m_pStartDoc, nullptr);
  ASSERT_EQ(MessageBoxes(), 1);
  EXPECT_EQ(DialogResponderLog()[0].text, "Can not load codepage.cpm!");
}

TEST_F(StartupTEST, MissingResourceLibrary) {
  fs::remove(folder + "/lexica_zh.dll");
  // The title does not exist either, but the single message is about the library, so that check
  // comes before the title is opened.
  EXPECT_FALSE(Start("x.qzr"));
  ASSERT_EQ(MessageBoxes(), 1);
  EXPECT_EQ(DialogResponderLog()[0].text, "Can not load UI resource.");
}

TEST_F(StartupTEST, PausesCountFromTheirStart) {
  DWORD start = GetTickCount();
  PumpMessagesUntil(start, 3000);
  EXPECT_GE(GetTickCount() - start, 3000u);
  // A load that took 1000 ms of a 3000 ms pause leaves 2000 ms to wait.
  DWORD loaded = GetTickCount();
  // On a clock that began at 0, loaded is about 3000 and the pause counts from 2000, so it ends
  // near 5000.
  PumpMessagesUntil(loaded - 1000, 3000);
  EXPECT_GE(GetTickCount() - loaded, 2000u);
  EXPECT_LT(GetTickCount() - loaded, 2100u);
  // A wait whose time has passed already ends at once.
  DWORD now = GetTickCount();
  PumpMessagesUntil(now - 5000, 3000);
  EXPECT_EQ(GetTickCount(), now);
}

// Idle time goes to every registered window as message 0x600 with the idle
// count, in the order of registration, and their answers add up with the
// framework's own.
TEST(VelmoraApp, IdleMessagesReachEveryWindowInOrder) {
  SetBackend(ChooseBackend(true));
  // Static because a window procedure must be a lambda without captures; cleared in case the test
  // is repeated in one process.
  static std::vector<std::pair<HWND, LPARAM>> seen;
  seen.clear();
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_QZ_IDLE) return DefWindowProcA(hwnd, message, wParam, lParam);
    seen.emplace_back(hwnd, lParam);
    // The answers differ by call, 1 then 2, so the sum shows that both were added; a nonzero
    // wParam answers 100 and spoils it.
    return wParam == 0 ? static_cast<LRESULT>(seen.size()) : 100;
  };
  wc.lpszClassName = "IdleProbe";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND first = CreateWindowExA(0, "IdleProbe", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExA(0, "IdleProbe", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  VelmoraApp& app = TheApp();
  // Registered in the reverse of the order of creation, so the two orders cannot be confused.
  ASSERT_EQ(app.AddIdleWindow(second), 1);
  ASSERT_EQ(app.AddIdleWindow(first), 1);
  const BOOL framework = app.CWinApp::OnIdle(3);
  EXPECT_EQ(app.OnIdle(3), 1 + 2 + framework);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(second, LPARAM{3}));
  EXPECT_EQ(seen[1], std::make_pair(first, LPARAM{3}));
  // The application is shared, and the next test needs all 16 places free.
  app.RemoveIdleWindow(second);
  app.RemoveIdleWindow(first);
  DestroyWindow(first);
  DestroyWindow(second);
  UserResetState();
  ResetBackend();
}

TEST(VelmoraApp, IdleWindowList) {
  VelmoraApp& app = TheApp();
  // These handles are mere numbers, stored and compared but never sent a message. Sixteen fill the
  // list, and the next one is refused with 0.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(app.AddIdleWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(i))), 1);
  EXPECT_EQ(app.AddIdleWindow(reinterpret_cast<HWND>(99)), 0);
  EXPECT_EQ(app.m_nIdleWindows, 16);
  EXPECT_EQ(app.m_IdleWindows[15], reinterpret_cast<HWND>(16));
  EXPECT_EQ(app.RemoveIdleWindow(reinterpret_cast<HWND>(99)), 0);
  EXPECT_EQ(app.RemoveIdleWindow(reinterpret_cast<HWND>(3)), 1);
  // Removal closes the gap and keeps the order: handle 3 stood at index 2, where handle 4 now
  // stands.
  EXPECT_EQ(app.m_IdleWindows[2], reinterpret_cast<HWND>(4));
  EXPECT_EQ(app.m_nIdleWindows, 15);
  while (app.m_nIdleWindows) app.RemoveIdleWindow(app.m_IdleWindows[0]);
}

}  // namespace
