// The factory of the adjustable shape parts: class code 420 + N makes
// DrawPART_N with its constructor's defaults.
#include <new>

#include "shapes/parts/ArrowCallouts.h"
#include "shapes/parts/BlockArrows.h"
#include "shapes/parts/BracketParts.h"
#include "shapes/parts/CalloutParts.h"
#include "shapes/parts/CrossParts.h"
#include "shapes/parts/CurvedArrows.h"
#include "shapes/parts/ExtrudedParts.h"
#include "shapes/parts/FaceParts.h"
#include "shapes/parts/FlowchartParts.h"
#include "shapes/parts/PartFrame.h"
#include "shapes/parts/RoundParts.h"
#include "shapes/parts/StarParts.h"

// These numbers decide which codes IsPartCode accepts, and they must match the cases in MakePart.
// A number added only here passes the check but creates nothing; one added only to the switch is
// refused before it gets there. The array size has to grow with the list: too small a size does
// not compile, and too large a one pads with zeros.
const int kPartNumbers[55] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,   10,  11,  12,  13,
                              14, 15, 16, 17, 50, 51, 52, 53, 54, 55,  56,  57,  58,  59,
                              60, 61, 62, 63, 64, 65, 66, 67, 68, 69,  70,  71,  72,  100,
                              101, 102, 103, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159};

namespace {

// Takes the part number, not the class code. The new expressions have no parentheses, so fields
// are not zeroed first and start with what the constructors and member initialisers give them.
DrawOBJ* MakePart(int n) {
  switch (n) {
    case 0: return new DrawPART_0;
    case 1: return new DrawPART_1;
    case 2: return new DrawPART_2;
    case 3: return new DrawPART_3;
    case 4: return new DrawPART_4;
    case 5: return new DrawPART_5;
    case 6: return new DrawPART_6;
    case 7: return new DrawPART_7;
    case 8: return new DrawPART_8;
    case 9: return new DrawPART_9;
    case 10: return new DrawPART_10;
    case 11: return new DrawPART_11;
    case 12: return new DrawPART_12;
    case 13: return new DrawPART_13;
    case 14: return new DrawPART_14;
    case 15: return new DrawPART_15;
    case 16: return new DrawPART_16;
    case 17: return new DrawPART_17;
    case 50: return new DrawPART_50;
    case 51: return new DrawPART_51;
    case 52: return new DrawPART_52;
    case 53: return new DrawPART_53;
    case 54: return new DrawPART_54;
    case 55: return new DrawPART_55;
    case 56: return new DrawPART_56;
    case 57: return new DrawPART_57;
    case 58: return new DrawPART_58;
    case 59: return new DrawPART_59;
    case 60: return new DrawPART_60;
    case 61: return new DrawPART_61;
    case 62: return new DrawPART_62;
    case 63: return new DrawPART_63;
    case 64: return new DrawPART_64;
    case 65: return new DrawPART_65;
    case 66: return new DrawPART_66;
    case 67: return new DrawPART_67;
    case 68: return new DrawPART_68;
    case 69: return new DrawPART_69;
    case 70: return new DrawPART_70;
    case 71: return new DrawPART_71;
    case 72: return new DrawPART_72;
    case 100: return new DrawPART_100;
    case 101: return new DrawPART_101;
    case 102: return new DrawPART_102;
    case 103: return new DrawPART_103;
    case 150: return new DrawPART_150;
    case 151: return new DrawPART_151;
    case 152: return new DrawPART_152;
    case 153: return new DrawPART_153;
    case 154: return new DrawPART_154;
    case 155: return new DrawPART_155;
    case 156: return new DrawPART_156;
    case 157: return new DrawPART_157;
    case 158: return new DrawPART_158;
    case 159: return new DrawPART_159;
    default: return nullptr;
  }
}

}  // namespace

// The list is searched because the numbers have gaps, so a range check would accept too much: 437
// (part 17) is a part code, 438 is not, and 470 (part 50) is again.
bool IsPartCode(int classCode) {
  for (const int n : kPartNumbers)
    if (classCode == PartCode(n)) return true;
  return false;
}

// Returns a new object that the caller receives as a raw pointer, or null for an unknown code or
// when memory runs out. Other exceptions from a constructor pass through.
ScriptBASE* CreateDrawPart(int classCode, const POINT* point) {
  if (!IsPartCode(classCode)) return nullptr;
  DrawOBJ* part = nullptr;
  try {
    // The subtraction must undo PartCode, for example 437 - 420 = 17.
    part = MakePart(classCode - kFirstPartCode);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (part && point) {
    if (auto* shape = dynamic_cast<ShapeRECT*>(part)) {
      // Both edges get the same value, so the part starts as an empty box at the point, scaled by
      // 8: (10, 20) becomes (80, 160). Widening first keeps the product from overflowing. With a
      // null point the constructor's box stays.
      shape->_Left = shape->_Right = parts::Wrap(parts::i64{point->x} * 8);
      shape->_Top = shape->_Bottom = parts::Wrap(parts::i64{point->y} * 8);
    }
  }
  return part;
}

// Gives the factory the one-argument form that registration takes; a default argument on
// CreateDrawPart would not change its function type.
ScriptBASE* CreateDrawPartObject(int classCode) { return CreateDrawPart(classCode, nullptr); }

void RegisterPartClasses() {
  // One creator serves the whole code range, including the gaps, for which it returns null. The
  // upper bound is a constant separate from kPartNumbers, so check it when adding a higher number.
  RegisterTitleClasses(kFirstPartCode, kPartFactoryLastCode, &CreateDrawPartObject);
}
