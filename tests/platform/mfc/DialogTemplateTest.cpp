// Modal dialogs built from a dialog resource of a resource library.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MfcFixture.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/ResourceLibrary.h"

namespace {

// Asks for a name and a town through dialog resource 600 and keeps the client width it was given,
// so that the test can check how dialog units were scaled.
class NameDlg : public CDialog {
 public:
  NameDlg() : CDialog(600u) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    clientWidth = r.right;
    // As a masked row would: the other edit of the pair goes away.
    ::ShowWindow(::GetDlgItem(m_hWnd, 201), SW_HIDE);
    ::EnableWindow(::GetDlgItem(m_hWnd, 201), FALSE);
    SetDlgItemText(100, "Your name?");
    return TRUE;
  }
  // Edit 201 is left out on purpose: it lies between 101 and 103 in the template but is hidden and
  // disabled by then. An answer part that went to it would leave the town without "Paris".
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 101, name);
    DDX_Text(dx, 103, town);
  }
  int clientWidth = 0;
  CString name;
  CString town;
};

using MfcDialogTemplateTest = MfcTest;

TEST_F(MfcDialogTemplateTest, ControlsComeFromTheResourceAndTakeTheAnswerText) {
  ResourceLibraryWriter w;
  w.Add(6, 7, std::string("unused"));
  // Type 5 is RT_DIALOG, and 600 is the id that NameDlg passes to its base class. Edits 101 and
  // 201 share one rectangle, which makes them the pair of which one is hidden.
  w.Add(5, 600,
        "DIALOG 0 0 200 100\n"
        "CAPTION \"Input\"\n"
        "CONTROL LTEXT 100 5 5 100 10 \"\"\n"
        "CONTROL EDITTEXT 101 5 20 150 12 \"\"\n"
        "CONTROL EDITTEXT 201 5 20 150 12 \"\"\n"
        "CONTROL EDITTEXT 103 5 40 150 12 \"\"\n"
        "CONTROL DEFPUSHBUTTON 1 5 60 40 14 \"OK\"\n");
  std::vector<BYTE> image = w.Build(936);
  auto path = std::filesystem::temp_directory_path() / ("qz-dialogs-" + std::to_string(getpid()) + ".dll");
  // The stream is a temporary, so the file is written out and closed before LoadLibraryA opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                               static_cast<std::streamsize>(image.size()));
  HMODULE lib = LoadLibraryA(path.string().c_str());
  ASSERT_NE(lib, nullptr);
  // Dialog templates are looked up in this module, so it has to be set before DoModal.
  AfxSetResourceHandle(lib);

  std::string error;
  // The answer must be waiting before DoModal runs; its parts, split at the bar, fill the usable
  // edits in order.
  ASSERT_TRUE(DialogResponderParse("dialog 600 ok Alice|Paris\n", error)) << error;
  NameDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.clientWidth, 300);  // 200 dialog units at 6 pixels per 4
  EXPECT_STREQ(dlg.name, "Alice");
  EXPECT_STREQ(dlg.town, "Paris");
  ASSERT_FALSE(DialogResponderLog().empty());
  EXPECT_EQ(DialogResponderLog().back().caption, "Input");

  FreeLibrary(lib);
  std::filesystem::remove(path);
}

}  // namespace
