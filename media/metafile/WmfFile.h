// The Windows metafile player: plain and placeable metafiles, replayed
// record by record into a device context with the picture's coordinates
// mapped onto the caller's target rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "media/metafile/MetaFile.h"
#include "platform/kernel/Metafiles.h"

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;

class CWmfFile : public CMetaFile {
 public:
  CWmfFile() = default;
  ~CWmfFile() override;

  void GetBounds(RECT* bounds) override;
  BOOL Load(const char* path) override;
  void Play(HDC dc, const RECT* target, BOOL black) override;
  BOOL MapFile(const char* path) override;
  void UnmapFile() override;
  BOOL LoadBits(const char* path);

  bool IsPlaceable() const { return m_bLocal; }

 private:
  struct Walk;
  void PlayRecord(Walk& walk, unsigned function, const std::uint8_t* params, std::size_t words);
  // The picture's own mapping: SETMAPMODE, the window and viewport
  // extents, and the extents and origin it starts with (or gets back).
  void SetOwnMapMode(Walk& walk, int mode);
  void SetOwnExtent(Walk& walk, bool viewport, LONG x, LONG y);
  // SCALEWINDOWEXT, SCALEVIEWPORTEXT (ratio: x numerator, x denominator, y
  // numerator, y denominator).
  void ScaleOwnExtent(Walk& walk, bool viewport, const LONG ratio[4]);
  void ResetWindowExt(Walk& walk);
  void ResetViewportExt(Walk& walk);
  void ResetViewportOrg(Walk& walk);

  HMETAFILE m_hMetaFile = nullptr;
  bool m_bLocal = false;  // the view is m_local (placeable files), not the file mapping
  std::vector<std::uint8_t> m_local;  // the metafile's bits, zero-filled; freed by UnmapFile
  std::uint8_t m_placeable[22] = {};
  std::uint8_t m_header[18] = {};
};
