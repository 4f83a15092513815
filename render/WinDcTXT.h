// The text hook of window devices: characters of installed Windows faces go
// out through a GDI font made from the font table's stored description,
// turned, scaled and placed as the text state asks, and consecutive
// characters of one line are batched into one ExtTextOutA run.
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "render/TextHook.h"

class WinDC;

// What the hook needs of a font table record (the record itself belongs to
// the text engine).
struct WinDcFACE {
  LOGFONTA logFont{};
  DWORD flags = 0;                  // 0x1 not TrueType, 0x4 vertical face, 0x8 device font
  std::int32_t baselineFactor = 0;  // 16.16 em from the cell top to the baseline
  BYTE params[4] = {160, 160, 160, 160};
};

// Services of the text engine: the code-page converter (mapper -1 the
// default, else alternative mapper k; answers up to three bytes as a number)
// and the description of a record.
struct WinDcTxtSERVICES {
  DWORD (*encode)(DWORD code, int mapper) = nullptr;
  bool (*describe)(const void* record, WinDcFACE* out) = nullptr;
};
void SetWinDcTxtServices(const WinDcTxtSERVICES* services);

// The output calls (the platform's by default; tests record them).
struct WinDcTxtOUTPUT {
  BOOL (*extTextOut)(HDC, int, int, UINT, const RECT*, LPCSTR, UINT, const INT*) = ExtTextOutA;
  BOOL (*textOut)(HDC, int, int, LPCSTR, int) = TextOutA;
};
void SetWinDcTxtOutput(const WinDcTxtOUTPUT* output);

// Bytes a run holds before it goes out, and its buffer: one more character of
// up to three bytes and the terminating zero.
constexpr int kRunFlushBytes = 255;
constexpr int kRunBufferBytes = kRunFlushBytes + 3 + 1;

class WinDcTXT : public DcTextHOOKER {
 public:
  using BeforeDrawFn = void (*)(WinDcTXT* hook);

  WinDcTXT(HDC dc, WinDC* owner, BeforeDrawFn beforeDraw = nullptr);
  ~WinDcTXT() override;
  WinDcTXT(const WinDcTXT&) = delete;
  WinDcTXT& operator=(const WinDcTXT&) = delete;

  int DrawChar(std::int32_t x, std::int32_t y, const void* textState, std::uint32_t code,
               std::uint32_t stateFlags) override;
  void BeginBatch() override;
  void Flush() override;
  void EndBatch() override;

  // Selects the font the device had back and deletes the hook's own.
  void ReleaseFont();

  // ---- state, readable by tests ----
  HGDIOBJ previousFont = nullptr;
  HFONT currentFont = nullptr;
  std::int32_t baselineFactor = 0;
  std::int32_t charWidth = 0, charHeight = 0;
  std::int32_t angle = 0;  // tenths of a degree
  BYTE verticalFace = 0;
  BYTE quarterTurns = 0;
  BYTE sheared = 0;
  BYTE stateFlags = 0;     // 0x80 batching; 0x02, 0x04 the text state changed
  const void* fontRecord = nullptr;
  std::int32_t dpiX = 96, dpiY = 96;
  std::uint32_t textColour = 0xFFFFFFFFu;
  BeforeDrawFn beforeDraw = nullptr;
  std::int32_t unit[4] = {0x10000, 0, 0, 0x10000};
  HDC dc = nullptr;
  WinDC* owner = nullptr;

 private:
  void MakeFont(const WinDcFACE& face, int q, bool vertical, std::int32_t along, std::int32_t across);
};

// Test entry: forgets the pending run, the services and the output calls.
void ResetWinDcTXT();
