// The Flash movie control: a window class whose properties and methods reach
// the control through its dispatch interface, one wrapper per property access
// or method. No Flash player exists for this platform, so the control it
// hosts is inert (see platform/mfc/OleControl.h): creating it succeeds,
// properties keep what is put, and GetPlaying answers false until set. In
// place of the movie the control's window shows what its owner paints there
// (the object's placeholder).
#pragma once

#include "platform/afx/String.h"
#include "platform/mfc/OleControl.h"
#include "platform/mfc/Wnd.h"

class CShockwaveFlash : public CWnd {
  DECLARE_DYNCREATE(CShockwaveFlash)

 public:
  ~CShockwaveFlash() override;
  static const CLSID& GetClsid();
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              LPVOID context = nullptr) override;

  long GetReadyState();
  long GetTotalFrames();
  BOOL GetPlaying();
  void SetPlaying(BOOL value);
  long GetQuality();
  void SetQuality(long value);
  long GetScaleMode();
  void SetScaleMode(long value);
  long GetAlignMode();
  void SetAlignMode(long value);
  long GetBackgroundColor();
  void SetBackgroundColor(long value);
  BOOL GetLoop();
  void SetLoop(BOOL value);
  CString GetMovie();
  void SetMovie(LPCSTR value);
  long GetFrameNum();
  void SetFrameNum(long value);
  void SetZoomRect(long left, long top, long right, long bottom);
  void Zoom(long factor);
  void Pan(long x, long y, long mode);
  void Play();
  void Stop();
  void Back();
  void Forward();
  void Rewind();
  void StopPlay();
  void GotoFrame(long frame);
  long CurrentFrame();
  BOOL IsPlaying();
  long PercentLoaded();
  BOOL FrameLoaded(long frame);
  long FlashVersion();
  CString GetWMode();
  void SetWMode(LPCSTR value);
  CString GetSAlign();
  void SetSAlign(LPCSTR value);
  BOOL GetMenu();
  void SetMenu(BOOL value);
  CString GetBase();
  void SetBase(LPCSTR value);
  CString GetScale();
  void SetScale(LPCSTR value);
  BOOL GetDeviceFont();
  void SetDeviceFont(BOOL value);
  BOOL GetEmbedMovie();
  void SetEmbedMovie(BOOL value);
  CString GetBGColor();
  void SetBGColor(LPCSTR value);
  CString GetQuality2();
  void SetQuality2(LPCSTR value);

  // Shows the control's window and has it painted by paint (the device
  // context of the window and its client rectangle) in place of the movie;
  // null hides the window again.
  using PlaceholderPAINT = void (*)(HDC dc, const RECT& client, void* user);
  void ShowPlaceholder(PlaceholderPAINT paint, void* user);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  PlaceholderPAINT m_pPaint = nullptr;
  void* m_pPaintUser = nullptr;
  long GetLong(DISPID id);
  void PutLong(DISPID id, long value);
  BOOL GetBool(DISPID id);
  void PutBool(DISPID id, BOOL value);
  CString GetText(DISPID id);
  void PutText(DISPID id, LPCSTR value);
  void Method(DISPID id);
};
