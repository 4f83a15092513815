// A fresh headless screen and window layer for each test, and a window
// class whose procedure records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/user/UiText.h"
#include "platform/user/User.h"

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Takes every waiting message, translated and dispatched as a message loop
// does; answers those other than paints.
inline std::vector<MSG> DrainMessages() {
  std::vector<MSG> out;
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message != WM_PAINT) out.push_back(m);
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return out;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserResetState();
    auto b = std::make_unique<HeadlessBackend>();
    backend = b.get();
    SetBackend(std::move(b));
    Current() = this;
    // Fixed text widths keep the system's layouts independent of fonts.
    UserSetUiText([](HDC, const RECT&, LPCSTR, int, BOOL, BOOL) {}, [](LPCSTR, int length) { return 7 * length; });
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &UserTest::Proc;
    wc.lpszClassName = "TestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override {
    UserSetUiText(nullptr, nullptr);
    UserResetState();
    ResetBackend();
    Current() = nullptr;
  }

  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0) {
    return CreateWindowExA(exStyle, "TestWindow", "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }

  // Messages received, optionally only those of one number.
  std::vector<Received> Got(UINT message = 0) const {
    std::vector<Received> out;
    for (const Received& r : log) {
      if (!message || r.message == message) out.push_back(r);
    }
    return out;
  }

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserTest* t = Current();
    if (t) {
      t->log.push_back(Received{hwnd, msg, wParam, lParam});
      if (t->handler) {
        LRESULT result = 0;
        if (t->handler(hwnd, msg, wParam, lParam, result)) return result;
      }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  static UserTest*& Current() {
    static UserTest* current = nullptr;
    return current;
  }

  HeadlessBackend* backend = nullptr;
  std::vector<Received> log;
  // Answers a message itself when it returns true.
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;
};
