// The enhanced metafile player: its records replayed one by one into a
// device context, coordinates mapped from the picture's bounds onto the
// caller's target rectangle. A picture that sets a viewport of its own keeps
// its window and viewport mapping inside its frame, which is fitted to the
// target.
#pragma once

#include <cstdint>

#include "media/metafile/MetaFile.h"
#include "platform/kernel/Metafiles.h"

class CEmfFile : public CMetaFile {
 public:
  CEmfFile() = default;
  ~CEmfFile() override;

  void GetBounds(RECT* bounds) override;
  BOOL Load(const char* path) override;
  void Play(HDC dc, const RECT* target, BOOL black) override;
  BOOL MapFile(const char* path) override;
  void UnmapFile() override;

 private:
  struct Walk;
  void PlayRecord(Walk& walk, std::uint32_t type, const std::uint8_t* rec, std::size_t size);
  // Sets the mapping from the picture's own window and viewport, inside its
  // frame fitted to the target.
  void FitOwnMapping(Walk& walk);

  HENHMETAFILE m_hEnhMetaFile = nullptr;
  std::uint8_t m_header[100] = {};
};
