// A headless window layer with a scratch folder for media files, a window
// that receives the notices, and a message loop that runs until one comes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/mci/Mci.h"
#include "platform/tunedeck/Tunedeck.h"
#include "tests/platform/user/UserFixture.h"

// A black 32-bit memory device context of w x h that media draw frames into.
class FrameCANVAS {
 public:
  FrameCANVAS(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bitmap);
  }
  ~FrameCANVAS() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  FrameCANVAS(const FrameCANVAS&) = delete;
  FrameCANVAS& operator=(const FrameCANVAS&) = delete;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
};

class MediaFolderTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("qz_media_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    window = Make(WS_POPUP, 0, 0, 10, 10);
  }
  void TearDown() override {
    TunedeckReset();
    MciResetState();
    std::filesystem::remove_all(dir);
    UserTest::TearDown();
  }
  std::string File(const char* name) const { return (dir / name).string(); }

  // Runs the message loop until a completion notice arrives (code 0 when
  // none came within the limit); answers the clock time then.
  DWORD RunUntilNotice(WPARAM& code, LPARAM& device, DWORD limitMs = 60000) {
    const DWORD start = GetTickCount();
    MSG m{};
    while (GetTickCount() - start < limitMs && GetMessageA(&m, nullptr, 0, 0)) {
      if (m.message == MM_MCINOTIFY) {
        code = m.wParam;
        device = m.lParam;
        return GetTickCount();
      }
      DispatchMessageA(&m);
    }
    code = 0;
    return GetTickCount();
  }

  std::filesystem::path dir;
  HWND window = nullptr;
};
