// The hook through which a device draws characters of installed fonts itself;
// characters it declines go through the glyph rasterizer.
#pragma once

#include <cstdint>

#include "render/TextState.h"

// The part of a device's text state that a hook reads: the glyph request and
// the fields behind it.
struct DcTextSTATE {
  GlyphSPEC spec;
  std::int32_t anchor = 0;          // corner of the character box on the reference point
  std::uint32_t effectKind = 1;     // 1: plain
  std::uint32_t colour = 0;         // first colour slot
};

class DcTextHOOKER {
 public:
  virtual ~DcTextHOOKER() = default;
  // Answers 1 when the hook drew or queued the character, 0 when the caller must
  // draw it. Code 0 hands over only the state flags. x and y are the device
  // pixels of the reference point; textState is a DcTextSTATE.
  virtual int DrawChar(std::int32_t x, std::int32_t y, const void* textState, std::uint32_t code,
                       std::uint32_t stateFlags) = 0;
  virtual void BeginBatch() = 0;
  virtual void Flush() = 0;
  virtual void EndBatch() = 0;
};
