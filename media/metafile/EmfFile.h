// The enhanced metafile player: its records replayed one by one into a
// device context, coordinates mapped from the picture's frame onto the
// caller's target rectangle. A picture that sets a viewport of its own (or
// a mapping mode of fixed units) keeps its window and viewport mapping
// inside its frame, which is fitted to the target; its world transform acts
// on its own coordinates, before that mapping.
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
  // The picture's frame in the reference device's pixels.
  RECT FrameBox();
  // The box grown by the records' text where the header's frame is made
  // from the strings' reference points.
  RECT WithTextBox(RECT box) const;
  // The header's bounds as written.
  RECT HeaderBounds() const;
  // The scale of the records' first window onto their first viewport, per
  // axis (1 where they set none).
  void ReadRecordScale();
  // The box the records' text covers, in the records' units: each string
  // from its reference point by the text alignment in effect, across its
  // advances and up and down by the ascent and descent of the face that
  // stands in for its font. Empty where the picture sets no text.
  void ReadTextBox();
  // Sets the mapping from the picture's own window and viewport, inside its
  // frame fitted to the target.
  void FitOwnMapping(Walk& walk);
  // Moves what a picture whose frame is in the records' units draws, where
  // it is flat along an axis, to the middle of the target's side there.
  void CentreFlatSides(const RECT& target);
  // Puts the picture's own world transform, then the mapping onto the
  // target, into the DC as its world transform while the picture's is not
  // the identity (the players then pass coordinates on unmapped); else the
  // DC's transform is the caller's and the players map. force: the DC's
  // transform is written whatever it was thought to hold (after a restore).
  void PlaceWorld(Walk& walk, bool force = false);
  // SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX (ratio: x numerator, x
  // denominator, y numerator, y denominator).
  void ScaleOwnExtent(Walk& walk, bool viewport, const LONG ratio[4]);
  // The widest pen the records create, in their units (m_widestPen).
  void ReadWidestPen();
  // A pen width of the records in their units.
  LONG PenWidth(std::int64_t width) const;
  // SETMAPMODE: the units of a fixed mode become the picture's own mapping.
  void SetOwnMapMode(Walk& walk, int mode);

  HENHMETAFILE m_hEnhMetaFile = nullptr;
  std::uint8_t m_header[100] = {};
  // The header's frame is in the units of the records, before their own
  // mapping (as one producer writes it), not in the reference device's
  // pixels.
  bool m_bFrameInRecordUnits = false;
  double m_recordScale[2] = {1, 1};
  // Record units a unit of pen width: that producer gives pen widths in
  // points, its records in twentieths of one where it sets a window and
  // viewport of its own.
  double m_penWidthUnits = 1;
  double m_widestPen = 0;
  // The records' text box (ReadTextBox); m_bHasTextBox when it holds text.
  RECT m_textBox{0, 0, 0, 0};
  bool m_bHasTextBox = false;
};
