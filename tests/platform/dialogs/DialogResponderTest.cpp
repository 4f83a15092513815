/*
 * Checks that message boxes, file dialogs and template dialogs can be answered without a user.
 * DialogResponderParse turns script lines into waiting answers, and each question then takes the
 * first one that fits it and uses it up. A question with no fitting answer gets the refusing
 * result, and the message box and open dialog cases also expect a report on stderr. The answers
 * and the log are shared by the whole process, so a test must parse its script before it asks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/FileDialog.h"
#include "platform/dialogs/MessageBox.h"

namespace {

// Resetting on both sides keeps leftover answers and log entries from leaking between tests; the
// log size check below relies on starting from an empty log.
class DialogsResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBackend();
    DialogResponderReset();
  }
  void TearDown() override { DialogResponderReset(); }
};

TEST_F(DialogsResponderTest, UnansweredBoxesGetTheRefusingButtonAndAreReported) {
  // said is the button's name as the stderr report spells it. A box with only OK has nothing to
  // refuse with, so IDOK is expected there.
  struct Case {
    UINT type;
    int answer;
    const char* said;
  } cases[] = {
      {MB_OK | MB_ICONWARNING, IDOK, "OK"},
      {MB_OKCANCEL, IDCANCEL, "Cancel"},
      {MB_YESNO | MB_ICONQUESTION, IDNO, "No"},
      {MB_YESNOCANCEL, IDCANCEL, "Cancel"},
      {MB_ABORTRETRYIGNORE, IDABORT, "Abort"},
      {MB_RETRYCANCEL, IDCANCEL, "Cancel"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Can not load UI resource.", "Error!\n", c.type), c.answer);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Can not load UI resource."), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("answered ") + c.said), std::string::npos) << err;
  }
  ASSERT_EQ(DialogResponderLog().size(), std::size(cases));
  // Unanswered questions are logged too, in the order asked, so index 2 is the MB_YESNO case with
  // its icon bits kept.
  EXPECT_FALSE(DialogResponderLog()[0].answered);
  EXPECT_EQ(DialogResponderLog()[2].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
}

TEST_F(DialogsResponderTest, ScriptedAnswersGoToTheFirstQuestionOfTheirKind) {
  std::string error;
  // The first box passes over the open line and takes yes; the second takes 7, the numeric value
  // of IDNO. The open answer stays waiting for the file dialog further down.
  ASSERT_TRUE(DialogResponderParse("# answers\n"
                                   "open C:\\titles\\demo.qzr\n"
                                   "messagebox yes\n"
                                   "messagebox 7\n",
                                   error))
      << error;
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Close the player?", "Warning", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Warning", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Third", "Warning", MB_YESNO), IDNO);  // none left
  // The second and third boxes both return IDNO, one from the script and one by default, so only
  // the stderr text tells them apart.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Close the player?"), std::string::npos);  // answered ones are not reported
  EXPECT_NE(err.find("Third"), std::string::npos);

  char file[MAX_PATH] = "";
  char name[64] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // The filter is a list of null-separated strings ended by an empty one; the log shows the
  // separators as | and drops the ending.
  ofn.lpstrFilter = "Titles (*.qzl;*.qzr)\0*.qzl;*.qzr\0\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = name;
  ofn.nMaxFileTitle = sizeof name;
  ofn.lpstrDefExt = "qzl";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\titles\\demo.qzr");
  EXPECT_STREQ(name, "demo.qzr");
  // Both offsets count from the start of the path: "C:\titles\" is 10 characters, and "demo." adds
  // 5, so the extension starts at 15, after the dot.
  EXPECT_EQ(ofn.nFileOffset, 10);
  EXPECT_EQ(ofn.nFileExtension, 15);
  EXPECT_EQ(DialogResponderLog().back().text, "Titles (*.qzl;*.qzr)|*.qzl;*.qzr");
}

// A byte-order mark an editor put before the first line is no part of it;
// CR LF line ends are read as line ends.
TEST_F(DialogsResponderTest, AnswersAfterAByteOrderMark) {
  std::string error;
  ASSERT_TRUE(DialogResponderParse("\xEF\xBB\xBFmessagebox yes\r\nmessagebox retry\r\n", error)) << error;
  EXPECT_EQ(MessageBoxA(nullptr, "First?", "Warning", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Second?", "Warning", MB_RETRYCANCEL), IDRETRY);
  // Only one mark is skipped. The second becomes part of the first word, which is then no known
  // kind. rfind at position 0 tests just the start of the message.
  EXPECT_FALSE(DialogResponderParse("\xEF\xBB\xBF\xEF\xBB\xBFmessagebox yes\n", error));
  EXPECT_EQ(error.rfind("line 1: unknown question kind", 0), 0u) << error;
}

TEST_F(DialogsResponderTest, FileDialogsCancelAndReportSmallBuffers) {
  testing::internal::CaptureStderr();
  char file[16] = "";
  OPENFILENAMEA ofn{};
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  // Zero after a FALSE result means the dialog was cancelled; a failure sets a code, as the save
  // below does.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("open dialog"), std::string::npos);

  std::string error;
  // The first path has 21 characters and cannot fit the 16-byte buffer. The failed call still uses
  // up its answer, so the next call gets "short".
  ASSERT_TRUE(DialogResponderParse("save /tmp/a-long-file-name\nsave short\n", error));
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  ofn.lpstrDefExt = "txt";
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(file, "short.txt");  // the default extension is added
}

TEST_F(DialogsResponderTest, AnswerFileErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"messagebox maybe\n", "line 1: unknown answer \"maybe\""},
      {"\nwindow yes\n", "line 2: unknown question kind \"window\""},
      {"dialog\n", "line 1: dialog needs a template id or *"},
      {"dialog 100\n", "line 1: dialog needs an answer"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DialogResponderParse(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  // A bad file adds none of its answers.
  std::string error;
  // The first line is valid by itself, yet the box below still gets IDNO instead of yes.
  EXPECT_FALSE(DialogResponderParse("messagebox yes\nmessagebox what\n", error));
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_YESNO), IDNO);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(DialogResponderLoad("/nonexistent/answers.txt", error));
}

TEST_F(DialogsResponderTest, DialogAnswersMatchTheirTemplate) {
  std::string error;
  // After the template id come the answer's code, by name or number, and optional text. The
  // three-byte UTF-8 character comes back as a two-byte one.
  ASSERT_TRUE(DialogResponderParse("dialog 200 ok\ndialog * 5 \xE4\xBD\xA0 there\n", error)) << error;
  DialogQuestion q;
  q.kind = DialogKind::Dialog;
  q.dialogId = 100;
  DialogAnswer a = DialogResponderAnswer(q);  // the 200 answer is skipped, * taken
  EXPECT_EQ(a.code, 5);
  EXPECT_EQ(a.text, "\xC4\xE3 there");
  // The answer passed over earlier is still waiting for its own template; once it is taken too,
  // the same question falls back to IDCANCEL.
  q.dialogId = 200;
  EXPECT_EQ(DialogResponderAnswer(q).code, IDOK);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogResponderAnswer(q).code, IDCANCEL);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(DialogsUseGtk());
}

}  // namespace
