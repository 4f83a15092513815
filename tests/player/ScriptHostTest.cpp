// The player's script host on the headless backend: the title-wide script,
// error reports, PRINT into the play window, INPUT through the dialog and
// the script objects' life.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/kernel/Module.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/builtins/RunState.h"
#include "tests/player/ScriptHostFixture.h"
#include "title/ActionScripts.h"

namespace {

using qztest::ScriptHostTest;

TEST_F(ScriptHostTest, TitleScriptRunsBeforeTheFirstPageAndKeepsItsPublics) {
  PlayScript("PUBLIC total AS INTEGER\nPUBLIC FUNCTION Add(BYVAL n AS INTEGER) AS INTEGER\n"
             "total = total + n\nAdd = total\nEND FUNCTION\ntotal = 40\n");
  ASSERT_NE(view->m_pTitleCode, nullptr);
  EXPECT_TRUE(DialogResponderLog().empty());
  EXPECT_EQ(view->m_pGlobal->pGlobalRunner, view->m_pTitleRunner);
  EXPECT_EQ(RunProgram("x = Add(2)\nIF Add(0) <> 42 THEN y = 1 / 0\n"), SCRIPT_OK);
  // Compiled responses are freed through the hook the host installs.
  EXPECT_NE(FeedbackSCRIPT::s_pfnFreeCode, nullptr);
}

TEST_F(ScriptHostTest, CompileAndRunErrorsOfTheTitleScriptAreReported) {
  const struct {
    const char* script;
    const char* answer;
    const char* context;
    bool entersPage;
  } kCases[] = {
      {"PUBLIC a AS\n", "no", "Title script (compiling)", true},
      {"x = 1\ny = 1 / 0\n", "no", "Title script (running)", true},
      {"x = 1\ny = 1 / 0\n", "yes", "Title script (running)", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    DialogResponderReset();
    std::string error;
    ASSERT_TRUE(DialogResponderParse(std::string("messagebox ") + c.answer + "\n", error)) << error;
    PlayScript(c.script);
    ASSERT_EQ(DialogResponderLog().size(), 1u);
    EXPECT_NE(LastMessage().find(c.context), std::string::npos) << LastMessage();
    EXPECT_EQ(DialogResponderLog()[0].caption, "Script error");
    EXPECT_EQ(view->m_pLayers->GetCount() > 0 || view->m_pEntering, c.entersPage);
    view->DestroyWindow();
    view = nullptr;
  }
}

TEST_F(ScriptHostTest, AFailedPublicFunctionIsNamedOnceInTheNextReport) {
  PlayScript("PUBLIC FUNCTION Bad() AS INTEGER\nx = 1\nBad = 1 / 0\nEND FUNCTION\n");
  int st = RunProgram("\n\ny = Bad()\n");
  ASSERT_NE(st, SCRIPT_OK);
  ASSERT_NE(view->m_pHost->m_pErrorRunner, nullptr);
  view->ReportScriptError("Response", view->m_pResponseRunner->CurrentLine(), st);
  EXPECT_NE(LastMessage().find("Response, public function, line 3"), std::string::npos) << LastMessage();
  // Once shown, later reports name their own place again.
  view->ReportScriptError("Response", 7, st);
  EXPECT_NE(LastMessage().find("Response, line 7"), std::string::npos) << LastMessage();
}

// Conditions are evaluated on every tick. One that fails is reported once
// for its object, with the object's name in one pair of quotes and the
// error's own text, and holds no longer; the others go on as before.
TEST_F(ScriptHostTest, AFailingConditionIsReportedOnceAndIsFalse) {
  auto doc = NewDoc();
  PageNODE* page = qztest::AddLoadedPage(*doc, "First");
  ObjectNODE* bad = qztest::AddRectObject(page, "Btn", RECT{20, 20, 60, 60}, 0x0000FF);
  bad->GetObjectScript()->InterActCondition = "1 / Flag > 0";
  ObjectNODE* heavy = qztest::AddRectObject(page, "Heavy", RECT{100, 40, 140, 80}, 0xFF0000);
  heavy->GetObjectScript()->InterActCondition = "1 > 0\nDIM big(1000) AS DOUBLE";
  Play(std::move(doc));
  for (int i = 0; i < 50; ++i) TickAfter(20);
  ASSERT_EQ(DialogResponderLog().size(), 1u);
  EXPECT_NE(LastMessage().find("Object \"Btn\", condition, line 1:\nDivision by zero."), std::string::npos)
      << LastMessage();
  PlayPAGE* layer = view->m_pLayers->GetHeadNode();
  ASSERT_NE(layer, nullptr);
  PlayNODE* badNode = view->FindPlayNode(bad, 0);
  PlayNODE* heavyNode = view->FindPlayNode(heavy, 0);
  ASSERT_NE(badNode, nullptr);
  ASSERT_NE(heavyNode, nullptr);
  EXPECT_EQ(badNode->m_nInteractEnabled, 0);
  EXPECT_EQ(heavyNode->m_nInteractEnabled, 1);
}

TEST(ScriptPrint, PositionArithmetic) {
  const struct {
    int x, y, w, h, newLine, cw, ch;
    int ex, ey;
  } kCases[] = {
      {0, 0, 50, 16, 1, 400, 300, 0, 16},     // a line: down by its height
      {30, 100, 50, 16, 1, 400, 300, 0, 116}, // x goes back to the left
      {0, 264, 50, 16, 1, 400, 300, 0, 0},    // 280 + 20 reaches 300: back to the top
      {0, 263, 50, 16, 1, 400, 300, 0, 279},  // 279 + 20 < 300 stays
      {10, 40, 50, 16, 0, 400, 300, 60, 40},  // continued: to the right on the same line
      {350, 40, 50, 16, 0, 400, 300, 0, 40},  // reaching the right edge starts again at x 0
      {349, 40, 50, 16, 0, 400, 300, 399, 40},
  };
  for (const auto& c : kCases) {
    int x = c.x, y = c.y;
    AdvancePrintPosition(x, y, c.w, c.h, c.newLine, c.cw, c.ch);
    EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
  }
}

TEST_F(ScriptHostTest, PrintDrawsOntoThePlayWindowAndMovesThePosition) {
  PlayScript("");
  MySystemCONTEXT* host = view->m_pHost;
  host->Print("ignored without a window", 1);
  EXPECT_EQ(view->m_nPrintY, 0);
  SetScriptContext(view, nullptr, nullptr);
  host->Print("Hello\tthere", 0);
  int afterFirst = view->m_nPrintX;
  EXPECT_GT(afterFirst, 0);
  EXPECT_EQ(view->m_nPrintY, 0);
  host->Print("!", 1);
  EXPECT_EQ(view->m_nPrintX, 0);
  int line = view->m_nPrintY;
  EXPECT_GT(line, 8);
  // Some pixel of the first text is dark on the white page.
  bool inked = false;
  for (int y = 0; y < line && !inked; ++y)
    for (int x = 0; x < afterFirst && !inked; ++x) inked = Pixel(x, y) != qztest::kWhite;
  EXPECT_TRUE(inked);
  // The tab widened the text past the width of its letters alone.
  RECT plain{0, 0, 0, 0}, tabbed{0, 0, 0, 0};
  HDC dc = ::GetDC(view->m_hWnd);
  DrawTextA(dc, "Hellothere", -1, &plain, DT_CALCRECT | DT_EXPANDTABS);
  DrawTextA(dc, "Hello\tthere", -1, &tabbed, DT_CALCRECT | DT_EXPANDTABS);
  ::ReleaseDC(view->m_hWnd, dc);
  EXPECT_GT(tabbed.right, plain.right);
  EXPECT_EQ(afterFirst, tabbed.right);
  EndScriptContext();
}

TEST(ScriptInput, RowLayout) {
  InputRowPATTERN p;
  p.promptLeft = 10;
  p.promptRight = 200;
  p.promptHeight = 13;
  p.editLeft = 12;
  p.editRight = 198;
  p.editHeight = 20;
  p.gap = 3;
  char name[] = "Name";
  char secret[] = "Password****";
  char stars[] = "****";
  char* prompts[] = {name, nullptr, secret, stars};
  InputLAYOUT l = LayoutInputRows(p, prompts, 4);
  ASSERT_EQ(l.rows.size(), 4u);
  // Row 0: prompt at 5, edit below it after the gap.
  EXPECT_EQ(l.rows[0].prompt.top, 5);
  EXPECT_EQ(l.rows[0].prompt.bottom, 18);
  EXPECT_EQ(l.rows[0].prompt.left, 10);
  EXPECT_EQ(l.rows[0].prompt.right, 200);
  EXPECT_EQ(l.rows[0].edit.top, 21);
  EXPECT_EQ(l.rows[0].edit.bottom, 41);
  EXPECT_EQ(l.rows[0].edit.left, 12);
  EXPECT_FALSE(l.rows[0].masked);
  // Row 1 has no prompt: its edit moves up to where the prompt would be.
  EXPECT_FALSE(l.rows[1].hasPrompt);
  EXPECT_EQ(l.rows[1].edit.top, 46);
  EXPECT_EQ(l.rows[1].edit.bottom, 66);
  // Masked rows lose their four asterisks.
  EXPECT_TRUE(l.rows[2].masked);
  EXPECT_EQ(l.rows[2].shown, "Password");
  EXPECT_EQ(l.rows[2].prompt.top, 71);
  EXPECT_TRUE(l.rows[3].masked);
  EXPECT_EQ(l.rows[3].shown, "");
  EXPECT_EQ(l.clientHeight, l.rows[3].edit.bottom + 6);
  char three[] = "abc";
  char* plainPrompt[] = {three};
  EXPECT_FALSE(LayoutInputRows(p, plainPrompt, 1).rows[0].masked);
  // The buttons beside the first rows stay inside: the lowest of them
  // decides below few rows, the last edit box below many.
  p.buttonsBottom = 58;
  EXPECT_EQ(LayoutInputRows(p, plainPrompt, 1).clientHeight, 64);
  EXPECT_EQ(LayoutInputRows(p, prompts, 4).clientHeight, l.rows[3].edit.bottom + 6);
}

TEST_F(ScriptHostTest, InputFillsTheVisibleEditBoxesAndSetsTheInputFlag) {
  PlayScript("");
  std::string error;
  ASSERT_TRUE(DialogResponderParse("dialog 600 ok first|hidden|third\ndialog 600 cancel\n", error)) << error;
  char p0[] = "Name", p2[] = "Secret****";
  char d0[] = "default", d1[] = "x", d2[] = "y";
  char* prompts[] = {p0, nullptr, p2};
  char* defaults[] = {d0, d1, d2};
  char* results[3] = {};
  SetScriptContext(view, nullptr, nullptr);
  ASSERT_EQ(view->m_pHost->Input(prompts, defaults, results, 3), 1);
  EXPECT_EQ(TheScriptRunState().inputFlag, 1);
  EXPECT_STREQ(results[0], "first");
  EXPECT_STREQ(results[1], "hidden");
  EXPECT_STREQ(results[2], "third");
  for (char*& r : results) {
    std::free(r);
    r = nullptr;
  }
  EXPECT_EQ(view->m_pHost->Input(prompts, defaults, results, 3), 0);
  EXPECT_EQ(TheScriptRunState().inputFlag, 0);
  EXPECT_EQ(results[0], nullptr);
  EndScriptContext();
}

TEST_F(ScriptHostTest, TearDownClosesTheWindowsFilesAndForgetsTheContext) {
  PlayScript("");
  std::string path = ::testing::TempDir() + "qz-host-file.txt";
  std::string program = "f = FileOpen(\"" + path + "\", OM_OUTPUT, OA_WRITE, 0)\n";
  SetScriptContext(view, nullptr, nullptr);
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(view->m_pCompiler->DoScan(program.c_str(), view->m_pHost, PGT_PROGRAM, view->m_pGlobal, code), SCRIPT_OK);
  view->m_pResponseRunner->InitRunner(code, view->m_pHost, view->m_pGlobal);
  EXPECT_EQ(view->m_pResponseRunner->DoRun(0), SCRIPT_OK);
  delete code;
  ASSERT_NE(ScriptFileSlot(1)->file, INVALID_HANDLE_VALUE);
  view->DestroyWindow();
  view = nullptr;
  EXPECT_EQ(ScriptFileSlot(1)->file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(TheScriptRunState().window, nullptr);
  std::remove(path.c_str());
}

}  // namespace

namespace {

TEST_F(ScriptHostTest, TitleFolderAndPlayClockComeFromThePlayWindow) {
  auto doc = NewDoc();
  doc->m_strScriptText = "PUBLIC folder AS STRING, seconds AS DOUBLE\n";
  doc->SetPathName("C:\\Titles\\Demo Folder\\demo.qzr");
  qztest::AddLoadedPage(*doc, "First");
  Play(std::move(doc));
  TickAfter(1500);
  ASSERT_EQ(RunProgram("folder = GetDir(GD_TITLEDIR)\nseconds = GetPlaySecond()\n"), SCRIPT_OK);
  EXPECT_STREQ(view->m_pGlobal->GetVar(0)->elems[0].s, "C:\\Titles\\Demo Folder");
  double seconds = view->m_pGlobal->GetVar(1)->elems[0].d;
  EXPECT_NEAR(seconds, view->GetPlayTime() * 0.001, 1e-9);
  EXPECT_GE(seconds, 1.5);
  // The title-wide script runs without a play window in the run context.
  EXPECT_EQ(TheScriptRunState().window, nullptr);
}

}  // namespace
