// GraphTEXT, art text (class code 321): one run of characters in one font,
// size and width scale along a horizontal or vertical line, with pair
// spacing, optional kerning and an optional text effect, turned and slanted
// as a whole. Its box follows the run: across it the character size, along
// it the measured run length.
#pragma once

#include <cstdint>
#include <memory>

#include "shapes/DrawOBJ.h"
#include "text/formats/ParaText.h"

struct WorldXFORM;

enum : int {
  CLS_GRAPHTEXT = 321,
};

// Art flags.
enum : DWORD {
  ART_EFFECT_INSIDE = 0x1,  // the effect stays inside the character cell
  ART_LAYER_PASSES = 0x2,   // one drawing pass per effect layer
  ART_KERNING = 0x4,        // kerning pairs are applied
};
// Options.
enum : DWORD {
  ART_SMOOTH = 0x1,  // characters through the device's own glyph path, edges smoothed
};

// Where a character of a run starts and how far it advances (1/8 pixel).
struct ArtPOSITION {
  std::int32_t Start = 0;
  std::int32_t Advance = 0;
};

// The style bytes of a run: CJK variant, punctuation mode, orientation flags
// and glyph flags, in the order of the glyph request.
struct ArtSTYLE {
  BYTE Variant = 0;
  BYTE PunctMode = 0;
  BYTE Orientation = 0;
  BYTE GlyphFlags = 0;
};

// The length of a run in 1/8 pixel: advances, pair spacing by character
// class (the three parameters are 2.14 fractions of the x size), kerning when
// asked, and the hang at the run's end. positions (count entries) may be null.
int MeasureArtRun(ArtPOSITION* positions, const WCHAR* text, int count, int widthScale, int size, DWORD fontId,
                  DWORD westernFontId, const ArtSTYLE& style, const int spacing[3], int kerning);

class GraphTEXT : public ShapeRECT {
 public:
  GraphTEXT();
  // A box in pixels.
  GraphTEXT(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~GraphTEXT() override;
  GraphTEXT(const GraphTEXT&) = delete;
  GraphTEXT& operator=(const GraphTEXT&) = delete;

  void Assign(const ScriptBASE* source) override;
  // Art text has no string property: both answer 0.
  int SetString(const char* name, const char* text) override;
  int GetString(const char* name, CString& text) override;
  using ScriptBASE::Serialize;
  void Serialize(TitleARCHIVE& ar) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx, std::int32_t ny,
                  std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMasked(DeviceCONTEXT* device, int extra) override;
  RECT GetBoundRect() override;

  // Fitting: the box to the run, the width scale to the box along the run,
  // the spacing parameters to the box along the run.
  void FitBoxToText();
  void FitWidthScale();
  void AdjustSpacingToBox();
  // The device colour of the effect record's first colour slot: red and
  // blue of the colour reference exchanged, tagged 0x02000000; black without
  // a record.
  DWORD GetEffectDeviceColor() const;

  // Replaces the text with count units (test and demo titles build art text
  // this way; titles bring theirs from the archive).
  void SetText(const WCHAR* text, int count);
  // The run length of this object's text with another size or spacing.
  int MeasureRun(int size, const int spacing[3], ArtPOSITION* positions = nullptr) const;
  ArtSTYLE Style() const { return ArtSTYLE{Variant, PunctMode, Orientation, GlyphFlags}; }
  // Bit 0 of the orientation byte alone makes a run vertical, for the
  // fitting steps as for every other operation, so that an orientation byte
  // with further bits set is fitted the way it is drawn.
  bool IsVertical() const { return (Orientation & 1) != 0; }
  // The character cell: across the run the size, along it the size times the
  // width scale.
  void CharacterCell(int* width, int* height) const;

  DWORD ArtFlags = 0;
  DWORD Options = 0;
  std::unique_ptr<WCHAR[]> Text;  // Count + 1 units, the last 0; null when Count is 0
  int Count = 0;
  int WidthScale = 0x4000;  // 2.14
  int Size = 128;           // 1/8 pixel
  DWORD FontId = 0x4050204F;
  DWORD WesternFontId = 0;
  BYTE Variant = 0;
  BYTE PunctMode = 0;
  BYTE Orientation = 0;  // bit 0: vertical run
  BYTE GlyphFlags = 0;
  int Spacing[3] = {0, 0, 0};  // 2.14 of the x size: nominal gap of pair kinds 0, 1 and 2
  std::unique_ptr<TextEFFECT> Effect;
};

ScriptBASE* CreateGraphTEXT();
// The world transform that turns and slants the object about its centre;
// 0 (nothing written) when both angles are 0.
int ArtTextTransform(DrawOBJ* object, WorldXFORM* out);
// Registers art text with the title object factory.
void RegisterArtTextClass();
