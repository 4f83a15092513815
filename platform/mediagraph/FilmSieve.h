// The filter library "filmsieve": an in-process server whose video
// renderer hands decoded frames to its caller as 32-bit device-independent
// bitmaps instead of showing them in a window of its own. The library is
// built into the program: LoadLibraryA("filmsieve.dll") finds it once the
// service is initialised, and its registration entries add and remove the
// renderer's class.
#pragma once

#include "platform/mediagraph/MediaGraph.h"

extern const CLSID CLSID_OwnVideoRenderer;
extern const IID IID_RendererACCESS;

// The renderer's private interface.
class RendererACCESS : public IUnknown {
 public:
  // The current frame: its header and its pixel bits, both the renderer's;
  // either is none while no frame has been drawn.
  virtual HRESULT GetFrame(BITMAPINFO** header, void** bits) = 0;
  // The renderer's window; it draws into none of its own (none).
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT SetEnabled(LONG enabled) = 0;
  // A word of the caller's that the renderer sets nonzero whenever it has
  // a new frame; the caller clears it after repainting.
  virtual HRESULT SetWriteBack(DWORD* word) = 0;
};

// The library's file name and its two registration entries.
constexpr const char* kFilterLibraryName = "filmsieve.dll";
// Makes the built-in library loadable (done by OleInitialize/CoInitialize).
void InstallFilterLibraryModule();
