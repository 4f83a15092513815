// CDC: the class library's wrapper of a device context, with the paint and
// client forms that get and free a window's DC.
#pragma once

#include "platform/afx/Object.h"
#include "platform/user/Paint.h"

class CWnd;

class CDC : public CObject {
 public:
  HDC m_hDC = nullptr;

  CDC() = default;
  ~CDC() override = default;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc) {
    m_hDC = dc;
    return dc != nullptr;
  }
  HDC Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
  }
  // A temporary object for a DC; valid until the next idle clean-up.
  static CDC* FromHandle(HDC dc);
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  HWND m_hWnd;
};
