// The start-up picture window: a picture or an FLC/GIF animation centred in
// the work area, with a sound, both looped until the window goes.
#pragma once

#include "media/MediaServices.h"
#include "player/PictureCache.h"
#include "platform/mfc/Wnd.h"
#include "runclip/RunClip.h"

class LogoWND : public CWnd {
 public:
  LogoWND() = default;
  ~LogoWND() override;

  // 1 when the window exists.
  int Create(const char* pictureFile, const char* soundFile);

  void OnPaint();
  LRESULT OnFrameChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnMediaNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnClipEvent(WPARAM wParam, LPARAM lParam);
  LRESULT OnIdleStep(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  void OnClose();

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

  ImageBuffNODE* m_pPicture = nullptr;
  UINT m_nSound = kNoMedium;
  UINT m_nAnim = kNoMedium;
  int m_nAnimKind = 0;
  // The user closed the window (its close button, Alt+F4): the player ends.
  bool m_bCloseAsked = false;

 private:
  void Completed(UINT handle);
};
