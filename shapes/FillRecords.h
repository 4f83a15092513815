// The fill of a drawing object and its two helper records: FillSTRUCT (how
// the inside of an outline is painted), GraphFillCELL (the tiling of a
// picture fill) and CustomColorStruct (one stop of a gradient). All three are
// ordinary title objects: their values are read and written by name and
// stored through the property archive, in the order of their tables.
// The two colours a fill paints with belong to the drawing object
// (BrushColor1, BrushColor2), not to the fill.
#pragma once

#include "title/ActionScripts.h"  // class codes 127-129 of the fill records
#include "title/ScriptBASE.h"

// FillSTRUCT::Type. Values outside 0..8 paint nothing.
enum : int {
  FILL_NONE = 0,
  FILL_SOLID = 1,
  FILL_PATTERN = 2,
  FILL_PICTURE = 3,
  FILL_LINEAR = 4,
  FILL_RADIAL = 5,
  FILL_CONICAL = 6,
  FILL_SQUARE = 7,
  FILL_ASSOLID = 8,
};

// Gradient positions and blend levels run from 0 to this.
constexpr int kFillUnit = 16384;

class GraphFillCELL : public PropertyCLASS<GraphFillCELL, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];
  static ScriptBASE* Create();

  int Flag = 0;       // kept and stored; nothing paints by it
  int RowOffset = 0;  // stagger of each further row of tiles
  int ColOffset = 0;  // stagger of each further column of tiles
  int OX = 0;         // origin of the tile grid
  int OY = 0;
  int W = 0;  // tile size in pixels
  int H = 0;
};

class CustomColorStruct : public PropertyCLASS<CustomColorStruct, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];
  static ScriptBASE* Create();

  int Pos = 0;    // 0 (start of the gradient) .. kFillUnit (end)
  int Color = 0;  // blend level: 0 colour 1 .. kFillUnit colour 2
};

class FillSTRUCT : public PropertyCLASS<FillSTRUCT, ScriptBASE> {
 public:
  FillSTRUCT();
  static const PropertyRow PropertyTable[];
  static ScriptBASE* Create();

  // The gradient stops. A stop array read from a file may name another
  // element class or hold holes; those entries are no stops and answer null.
  int GetStopCount() const;
  const CustomColorStruct* GetStop(int i) const;

  int Type = FILL_SOLID;
  int WriteMode = 3;  // raster-operation index of solid and pattern fills; 3 copies
  int PatternNo = 0;  // built-in pattern 0..44 of a pattern fill
  ObjectPTR<GraphFillCELL> Cell;  // always made by the constructor; null only after a load
  int ImageType = 0;  // picture kind of Name
  CString Name;       // picture file of a picture fill
  int Angle = 0;      // gradient direction, 1/10000 degree counter-clockwise from the right
  int OX = 0;         // gradient centre from the box centre in 1/16384 of the width, rightward
  int OY = 0;         // ... and of the height, upward
  OwnedPTR<ScriptARRAY> CustomColor;  // CustomColorStructs; null: a plain two-colour ramp
};

// A FillSTRUCT without a class code of its own: the throw-away solid fill the
// line shapes paint their arrowheads with.
class GraphFillHEADER : public FillSTRUCT {
 public:
  // A copy of every property of fill; null for no fill or one of Type 0.
  static GraphFillHEADER* CreateFrom(const FillSTRUCT* fill);
};

// Whether the fill paints pixels at all: a Type of 1 to 8, and for a
// pattern fill a pattern of the table. A fill that paints nothing leaves
// its figure unpainted in every pass (the mask as well as the image).
bool FillPaints(const FillSTRUCT* fill);
// Fills other than none, solid and pattern cannot be painted through a mask
// bitmap's single colour.
bool NeedsMaskedFill(const FillSTRUCT* fill);
// A copy of fill, turned into a solid fill when NeedsMaskedFill and into no
// fill when it paints nothing. Null for a null fill.
FillSTRUCT* CloneFillAsSolid(const FillSTRUCT* fill);

// The process-wide default fill (a new FillSTRUCT: solid, copy mode).
FillSTRUCT* GetDefaultFill();
void ResetDefaultFill();

// Makes the fill records for class codes 127 to 129.
ScriptBASE* CreateFillObject(int classCode);
// Registers CreateFillObject with the title object factory.
void RegisterFillClasses();
