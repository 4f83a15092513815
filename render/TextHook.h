// The hook through which a device draws characters of installed fonts itself;
// characters it declines go through the glyph rasterizer.
#pragma once

#include <cstdint>

struct GlyphSPEC;

class DcTextHOOKER {
 public:
  virtual ~DcTextHOOKER() = default;
  // Answers 1 when the hook drew or queued the character, 0 when the caller must
  // draw it. Code 0 hands over only the state flags. The state is the device's
  // text state (GlyphSPEC and the fields behind it).
  virtual int DrawChar(std::int32_t x, std::int32_t y, const void* textState, std::uint32_t code,
                       std::uint32_t stateFlags) = 0;
  virtual void BeginBatch() = 0;
  virtual void Flush() = 0;
  virtual void EndBatch() = 0;
};
