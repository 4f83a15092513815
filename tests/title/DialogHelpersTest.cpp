/*
 * Checks the helpers that carry numbers and text in and out of a dialog's edit controls, the
 * folder picker, and two path routines. The fixture gives each dialog test its own hidden popup
 * window, and tests add the child controls they need to it. The folder test queues scripted
 * answers first, then compares the picker's results with the responder's log. That queue and log
 * outlive a single call, so the test resets them at both ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/kernel/FileApi.h"
#include "platform/user/User.h"
#include "title/DialogHelpers.h"
#include "title/PathRoutines.h"

namespace {

class DialogHelpersTEST : public ::testing::Test {
 protected:
  // The backend must be in place before the first window call. A failed assertion here makes gtest
  // skip the test body.
  void SetUp() override {
    SetBackend(ChooseBackend(true));
    dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override { DestroyWindow(dialog); }
  // For a WS_CHILD window the menu argument carries the control id, which the dialog item calls
  // look up. Destroying the parent destroys these children too.
  HWND Child(const char* className, int id, HWND parent) {
    return CreateWindowExA(0, className, "", WS_CHILD, 0, 0, 50, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
  }
  HWND dialog = nullptr;
};

TEST_F(DialogHelpersTEST, NumbersInEditItems) {
  ASSERT_NE(Child("Edit", 100, dialog), nullptr);
  struct Case {
    const char* text;
    double value;
  };
  // Text without a number reads as 0, and so does a value beyond the range of double, instead of
  // infinity.
  const Case reads[] = {{"12.5", 12.5}, {"  -3", -3}, {"abc", 0}, {"1e999", 0}, {"-1e999", 0}, {"", 0}};
  for (const Case& c : reads) {
    SetDlgItemTextA(dialog, 100, c.text);
    EXPECT_EQ(GetDlgItemDouble(dialog, 100), c.value) << c.text;
  }
  struct Write {
    double value;
    const char* text;
  };
  // Writing uses fixed notation with one decimal: 2.26 rounds to 2.3, and twelve digits get no
  // exponent.
  const Write writes[] = {{2.26, "2.3"}, {-7, "-7.0"}, {123456789012.0, "123456789012.0"}};
  for (const Write& w : writes) {
    SetDlgItemDouble(dialog, 100, w.value);
    char text[64] = {};
    GetDlgItemTextA(dialog, 100, text, sizeof text);
    EXPECT_STREQ(text, w.text);
  }
}

TEST_F(DialogHelpersTEST, EditChildText) {
  char text[32] = "untouched";
  EXPECT_EQ(GetEditChildText(dialog, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  SetEditChildText(dialog, "nothing");  // no edit child: nothing happens
  HWND button = Child("BUTTON", 1, dialog);
  // An edit box inside another child is not a child of the dialog itself.
  Child("EDIT", 2, button);
  EXPECT_EQ(FindEditChild(dialog), nullptr);
  // Class names match whatever their case, and the earlier of two edit children is found.
  HWND edit = Child("edit", 3, dialog);
  Child("Edit", 4, dialog);
  EXPECT_EQ(FindEditChild(dialog), edit);
  SetEditChildText(dialog, "hello");
  EXPECT_EQ(GetEditChildText(dialog, text, sizeof text), 5);
  EXPECT_STREQ(text, "hello");
}

// Without a display the folder dialog is answered by the responder; it opens
// at the given folder, or at the current one when none is given.
TEST_F(DialogHelpersTEST, BrowseForFolder) {
  DialogResponderReset();
  char current[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
  char path[MAX_PATH] = "unchanged";
  std::string error;
  // Each script line answers one dialog: the first picks a path, the bare second one cancels.
  ASSERT_TRUE(DialogResponderParse("folder C:\\titles\\new\nfolder\n", error));
  EXPECT_EQ(BrowseForFolder(nullptr, "Pick", "D:\\media", path), 1);
  EXPECT_STREQ(path, "C:\\titles\\new");
  std::strcpy(path, "unchanged");
  EXPECT_EQ(BrowseForFolder(nullptr, "Pick", nullptr, path), 0);
  EXPECT_STREQ(path, "unchanged");
  // With nothing waiting the dialog is cancelled.
  EXPECT_EQ(BrowseForFolder(nullptr, "Again", "", path), 0);
  const auto& log = DialogResponderLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, DialogKind::Folder);
  EXPECT_EQ(log[0].text, "D:\\media");
  EXPECT_EQ(log[0].caption, "Pick");
  EXPECT_EQ(log[1].text, current);
  EXPECT_EQ(log[2].text, current);
  EXPECT_FALSE(log[2].answered);
  DialogResponderReset();
}

TEST(PathRoutines, FindLastCharAndFreeBytes) {
  const char* text = "a\\b\\c";
  // The backslashes sit at offsets 1 and 3, so the last wins; searching for 0 finds the terminator
  // at 5.
  EXPECT_EQ(FindLastChar(text, '\\'), text + 3);
  EXPECT_EQ(FindLastChar(text, 0), text + 5);
  EXPECT_EQ(FindLastChar(text, 'x'), nullptr);
  EXPECT_GT(GetDiskFreeBytes("C:\\any\\folder"), 0);
  EXPECT_EQ(GetDiskFreeBytes("?:\\"), 0);
}

}  // namespace
