// The headless run end to end: an application whose window paints
// rectangles on a timer, played on the virtual clock with scripted input,
// its frames written as PNG and read back.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MfcFixture.h"
#include "platform/backend/HeadlessRun.h"
#include "platform/backend/PngFile.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/GdiObjects.h"

namespace {

class BoxWnd : public CWnd {
 public:
  void OnPaint() {
    CPaintDC dc(this);
    RECT all{0, 0, 64, 48};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    RECT box{step * 4, 8, step * 4 + 10, 18};
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(dc, &box, red);
    DeleteObject(red);
    if (clicked) {
      RECT mark{0, 40, 8, 48};
      HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
      FillRect(dc, &mark, blue);
      DeleteObject(blue);
    }
  }
  void OnTimer(UINT_PTR) {
    ++step;
    Invalidate(FALSE);
    UpdateWindow();
  }
  void OnLButtonDown(UINT, CPoint p) {
    clicked = true;
    clickTime = GetTickCount();
    clickPoint = p;
  }
  int step = 0;
  bool clicked = false;
  DWORD clickTime = 0;
  CPoint clickPoint;
  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }
};

constexpr MessageRow kBoxRows[] = {
    OnMessage<WM_PAINT, &BoxWnd::OnPaint>(),
    OnMessage<WM_TIMER, &BoxWnd::OnTimer>(),
    OnMessage<WM_LBUTTONDOWN, &BoxWnd::OnLButtonDown>(),
};
const MessageTable BoxWnd::kMessages{&CWnd::kMessages, kBoxRows, std::size(kBoxRows)};

class BoxApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    window.CreateEx(0, nullptr, "boxes", WS_POPUP | WS_VISIBLE, 100, 100, 64, 48, nullptr, nullptr);
    window.SetTimer(1, 50, nullptr);
    m_pMainWnd = &window;
    return TRUE;
  }
  BoxWnd window;
};

using MfcHeadlessRunTest = MfcTest;

TEST_F(MfcHeadlessRunTest, FramesOfAPaintingWindowAndScriptedInput) {
  auto folder = std::filesystem::temp_directory_path() / ("qz-run-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Points are frame pixels: the window stands at (100, 100) on the screen.
  std::ofstream(folder / "input.txt") << "t=120 click 5 4\n";

  HeadlessRunOptions o;
  o.untilMs = 230;
  o.outDir = folder.string();
  o.eventsFile = (folder / "input.txt").string();
  HeadlessRun run;
  std::string error;
  ASSERT_TRUE(run.Start(*backend, o, error)) << error;
  const DWORD start = GetTickCount();
  BoxApp app;
  AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  run.Stop();

  EXPECT_TRUE(run.Finished());
  EXPECT_EQ(GetTickCount(), start + 230);
  EXPECT_TRUE(app.window.clicked);
  EXPECT_EQ(app.window.clickTime, start + 120);
  EXPECT_EQ(app.window.clickPoint, CPoint(5, 4));
  // The first paint, the timer's paints at 50, 100, 150 and 200, and the
  // paint after the click: one frame each.
  EXPECT_EQ(run.FramesWritten(), 5);

  GdiSurface first, last;
  ASSERT_TRUE(ReadPngFile((folder / "frame-00000.png").string(), first));
  ASSERT_EQ(first.width, 64);
  ASSERT_EQ(first.height, 48);
  EXPECT_EQ(first.Row(12)[4], 0xC80000u);
  EXPECT_EQ(first.Row(12)[20], 0xFFFFFFu);
  EXPECT_EQ(first.Row(44)[2], 0xFFFFFFu);
  ASSERT_TRUE(ReadPngFile((folder / "frame-00004.png").string(), last));
  EXPECT_EQ(last.Row(12)[4], 0xFFFFFFu);
  EXPECT_EQ(last.Row(12)[20], 0xC80000u);  // moved 4 steps of 4 pixels
  EXPECT_EQ(last.Row(44)[2], 0x0000FFu);   // the click mark
  std::filesystem::remove_all(folder);
}

}  // namespace
