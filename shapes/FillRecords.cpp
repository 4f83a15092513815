/*
 * Stores the fill records by name, creates them by class code and decides what a given fill may
 * paint. RegisterFillClasses hands CreateFillObject to the title object factory, and it reaches
 * each record's Create. FillPaints rejects unusable types and pattern numbers, NeedsMaskedFill
 * builds on it, and CloneFillAsSolid uses both to reduce a copy. The lazily made default fill is
 * the only changing state kept here.
 */
#include "shapes/FillRecords.h"

#include <memory>
#include <new>

#include "shapes/PatternFills.h"

const PropertyRow GraphFillCELL::PropertyTable[] = {
    QZ_ROW(GraphFillCELL, Flag, PT_INT, 0),
    QZ_ROW(GraphFillCELL, RowOffset, PT_INT, 0),
    QZ_ROW(GraphFillCELL, ColOffset, PT_INT, 0),
    QZ_ROW(GraphFillCELL, OX, PT_INT, 0),
    QZ_ROW(GraphFillCELL, OY, PT_INT, 0),
    QZ_ROW(GraphFillCELL, W, PT_INT, 0),
    QZ_ROW(GraphFillCELL, H, PT_INT, 0),
    QZ_END_ROWS};

const PropertyRow CustomColorStruct::PropertyTable[] = {
    QZ_ROW(CustomColorStruct, Pos, PT_INT, 0),
    QZ_ROW(CustomColorStruct, Color, PT_INT, 0),
    QZ_END_ROWS};

// The file order: the stops come between the picture name and the angle.
const PropertyRow FillSTRUCT::PropertyTable[] = {
    QZ_ROW(FillSTRUCT, Type, PT_INT, 0),
    QZ_ROW(FillSTRUCT, WriteMode, PT_INT, 0),
    QZ_ROW(FillSTRUCT, PatternNo, PT_INT, 0),
    QZ_OWNED_ROW(FillSTRUCT, Cell, CLS_GRAPHFILLCELL, 0),
    QZ_ROW(FillSTRUCT, ImageType, PT_INT, 0),
    QZ_ROW(FillSTRUCT, Name, PT_STRING, 0),
    QZ_OWNED_ROW(FillSTRUCT, CustomColor, PT_SCRIPTARRAY, 0),
    QZ_ROW(FillSTRUCT, Angle, PT_INT, 0),
    QZ_ROW(FillSTRUCT, OX, PT_INT, 0),
    QZ_ROW(FillSTRUCT, OY, PT_INT, 0),
    QZ_END_ROWS};

ScriptBASE* GraphFillCELL::Create() { return new (std::nothrow) GraphFillCELL; }

ScriptBASE* CustomColorStruct::Create() { return new (std::nothrow) CustomColorStruct; }

FillSTRUCT::FillSTRUCT() { Cell.reset(new GraphFillCELL); }

// A nothrow new would cover only the record itself. The constructor allocates Cell with a throwing
// new, so the exception is caught here and turned into null.
ScriptBASE* FillSTRUCT::Create() {
  try {
    return new FillSTRUCT;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int FillSTRUCT::GetStopCount() const {
  return CustomColor ? static_cast<int>(CustomColor->GetSize()) : 0;
}

const CustomColorStruct* FillSTRUCT::GetStop(int i) const {
  // With a null array the count is 0, so every index fails this test before CustomColor is read.
  if (i < 0 || i >= GetStopCount()) return nullptr;
  return dynamic_cast<const CustomColorStruct*>(CustomColor->GetObjectAt(i));
}

GraphFillHEADER* GraphFillHEADER::CreateFrom(const FillSTRUCT* fill) {
  if (!fill || fill->Type == FILL_NONE) return nullptr;
  auto* copy = new GraphFillHEADER;
  copy->Assign(fill);
  return copy;
}

bool FillPaints(const FillSTRUCT* fill) {
  if (!fill || fill->Type < FILL_SOLID || fill->Type > FILL_ASSOLID) return false;
  return fill->Type != FILL_PATTERN || (fill->PatternNo >= 0 && fill->PatternNo < kFillPatternCount);
}

bool NeedsMaskedFill(const FillSTRUCT* fill) {
  return FillPaints(fill) && fill->Type != FILL_SOLID && fill->Type != FILL_PATTERN;
}

FillSTRUCT* CloneFillAsSolid(const FillSTRUCT* fill) {
  if (!fill) return nullptr;
  auto* copy = new FillSTRUCT;
  copy->Assign(fill);
  // FillPaints has to be asked first, because NeedsMaskedFill also answers false for a fill that
  // paints nothing. Type 12 becomes 0, Type 5 becomes 1, and a valid pattern keeps Type 2.
  if (!FillPaints(copy)) copy->Type = FILL_NONE;
  else if (NeedsMaskedFill(copy)) copy->Type = FILL_SOLID;
  return copy;
}

namespace {

std::unique_ptr<FillSTRUCT>& DefaultFillSlot() {
  static std::unique_ptr<FillSTRUCT> fill;
  return fill;
}

}  // namespace

// The slot keeps ownership, so callers must not delete the pointer, and it dangles after
// ResetDefaultFill.
FillSTRUCT* GetDefaultFill() {
  auto& slot = DefaultFillSlot();
  if (!slot) slot = std::make_unique<FillSTRUCT>();
  return slot.get();
}

void ResetDefaultFill() { DefaultFillSlot().reset(); }

ScriptBASE* CreateFillObject(int classCode) {
  switch (classCode) {
    case CLS_GRAPHFILLCELL: return GraphFillCELL::Create();
    case CLS_CUSTOMCOLORSTRUCT: return CustomColorStruct::Create();
    case CLS_FILLSTRUCT: return FillSTRUCT::Create();
    default: return nullptr;
  }
}

void RegisterFillClasses() {
  RegisterTitleClasses(CLS_GRAPHFILLCELL, CLS_FILLSTRUCT, &CreateFillObject);
}
