/*
 * Checks fill records through their property interface, their stored bytes and the helpers that
 * painters use. Fills are built in memory and stored with Store. The resulting bytes are compared
 * with a hand-built sequence, loaded back with Load, or damaged first to see the load throw.
 * Stored layout ties the tests together: the row order checked by name is the order in which the
 * expected bytes are appended and from which the damage offsets are counted. The last tests cover
 * deep copying and the rules deciding which fills paint, need a mask, or become solid.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "shapes/FillRecords.h"
#include "shapes/ShapeClasses.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "title/TitleArchive.h"

namespace {

class FillRecords : public ShapeClassesTest {};

// Little-endian record builder for the expected bytes.
struct Bytes {
  std::vector<BYTE> b;
  // Lowest byte goes first, so 0x12345678 is appended as 78 56 34 12. Returning the builder lets a
  // record be written as one chain in file order.
  Bytes& U32(DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    return *this;
  }
  Bytes& U16(WORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
    return *this;
  }
  // The length word leaves out the terminator, but the terminator is still appended: "a.bmp" gives
  // the length 5 followed by 6 bytes.
  Bytes& Str(const char* s) {
    DWORD n = static_cast<DWORD>(std::strlen(s));
    U32(n);
    b.insert(b.end(), s, s + n + 1);
    return *this;
  }
};

// The array is made on the first call, so a fill without stops keeps a null CustomColor. Stops
// stay in call order; nothing here sorts them by Pos.
void AddStop(FillSTRUCT& fill, int pos, int color) {
  if (!fill.CustomColor) fill.CustomColor.reset(new ScriptARRAY(CLS_CUSTOMCOLORSTRUCT));
  auto* stop = new CustomColorStruct;
  stop->Pos = pos;
  stop->Color = color;
  fill.CustomColor->Add(stop);
}

// Gives null when the object is of another class. The result is a view into the caller's object
// and must not outlive it.
FillSTRUCT* AsFill(ScriptBASE* object) { return dynamic_cast<FillSTRUCT*>(object); }

TEST_F(FillRecords, FactoryMakesTheThreeClassesWithTheirDefaults) {
  std::unique_ptr<ScriptBASE> object(CreateTitleObject(CLS_FILLSTRUCT));
  FillSTRUCT* fill = AsFill(object.get());
  ASSERT_NE(fill, nullptr);
  int v = -1;
  // "ox" is spelled in lower case although the row is named "OX", so the lookup has to ignore
  // case.
  const std::pair<const char*, int> expected[] = {{"Type", 1}, {"WriteMode", 3}, {"PatternNo", 0},
                                                  {"ImageType", 0}, {"Angle", 0}, {"ox", 0},
                                                  {"OY", 0}};
  for (const auto& [name, value] : expected) {
    ASSERT_EQ(fill->GetInt(name, v), 1) << name;
    EXPECT_EQ(v, value) << name;
  }
  // Starts non-empty so that a GetString that leaves its output untouched would be noticed.
  CString name("x");
  EXPECT_EQ(fill->GetString("Name", name), 1);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(fill->CustomColor.get(), nullptr);
  ASSERT_TRUE(fill->Cell);
  GraphFillCELL blank;
  EXPECT_TRUE(PropertiesEqual(fill->Cell.get(), &blank));

  std::unique_ptr<ScriptBASE> cell(CreateTitleObject(CLS_GRAPHFILLCELL));
  std::unique_ptr<ScriptBASE> stop(CreateTitleObject(CLS_CUSTOMCOLORSTRUCT));
  ASSERT_NE(dynamic_cast<GraphFillCELL*>(cell.get()), nullptr);
  ASSERT_NE(dynamic_cast<CustomColorStruct*>(stop.get()), nullptr);
  // SetInt tells three outcomes apart: 1 for a value that changed, 2 for one that was already
  // there, 0 for a name that is not in the table.
  EXPECT_EQ(stop->SetInt("Pos", 8192), 1);
  EXPECT_EQ(stop->SetInt("Pos", 8192), 2);
  EXPECT_EQ(stop->SetInt("Colour", 1), 0);
}

TEST_F(FillRecords, RowsStandInFileOrder) {
  const char* fillRows[] = {"Type", "WriteMode", "PatternNo", "Cell", "ImageType",
                            "Name", "CustomColor", "Angle", "OX", "OY"};
  const char* cellRows[] = {"Flag", "RowOffset", "ColOffset", "OX", "OY", "W", "H"};
  // The temporary fill is gone after this statement while rows is still read below, so the table
  // must not be stored inside the object.
  const PropertyRow* rows = FillSTRUCT().GetPropertyTable();
  for (std::size_t i = 0; i < std::size(fillRows); ++i) EXPECT_STREQ(rows[i].Name, fillRows[i]);
  // A null name ends the table; a row added to the class without updating the list above fails
  // here.
  EXPECT_EQ(rows[std::size(fillRows)].Name, nullptr);
  EXPECT_EQ(rows[3].Type, CLS_GRAPHFILLCELL);
  EXPECT_EQ(rows[6].Type, PT_SCRIPTARRAY);
  rows = GraphFillCELL().GetPropertyTable();
  for (std::size_t i = 0; i < std::size(cellRows); ++i) EXPECT_STREQ(rows[i].Name, cellRows[i]);
  EXPECT_EQ(rows[std::size(cellRows)].Name, nullptr);
}

TEST_F(FillRecords, StoredBytesOfAGradientFill) {
  FillSTRUCT fill;
  fill.Type = FILL_RADIAL;
  fill.Cell->W = 16;
  fill.Name = "tile.bmp";
  fill.Angle = 450000;
  fill.OX = -8192;
  fill.OY = 8192;
  AddStop(fill, 0, 0);
  AddStop(fill, 16384, 12000);

  Bytes want;
  // Type, WriteMode and PatternNo take the first 12 bytes. WriteMode was not set above, so its
  // default of 3 is expected.
  want.U32(FILL_RADIAL).U32(3).U32(0);
  want.U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(16).U32(0).U32(0);  // cell + user word
  want.U32(0).Str("tile.bmp");
  want.U32(1).U16(CLS_CUSTOMCOLORSTRUCT).U32(2);
  // Each stop takes three words: Pos, Color and a closing zero word. The two stops therefore fill
  // 24 bytes.
  want.U32(0).U32(0).U32(0).U32(16384).U32(12000).U32(0);
  want.U32(450000).U32(static_cast<DWORD>(-8192)).U32(8192).U32(0);
  EXPECT_EQ(Store(fill, kTitleVersion), want.b);
}

TEST_F(FillRecords, RoundTripsAtTheVersionGates) {
  FillSTRUCT fill;
  fill.Type = FILL_PICTURE;
  fill.WriteMode = 5;
  fill.PatternNo = 44;
  fill.ImageType = 0x10001;
  fill.Name = "pictures\\wall.wmf";
  fill.Cell->RowOffset = 3;
  fill.Cell->H = 40;
  fill.OY = -77;
  AddStop(fill, 100, 200);

  // The same fill must survive at each version, so a field written for one version has to be read
  // under the same condition.
  for (DWORD version : {kFirstPropertyVersion, DWORD{0x10020}, DWORD{0x10030}, kTitleVersion}) {
    SCOPED_TRACE(version);
    std::unique_ptr<ScriptBASE> back = Load(Store(fill, version), CLS_FILLSTRUCT, version);
    EXPECT_TRUE(PropertiesEqual(&fill, back.get()));
    const FillSTRUCT* loaded = AsFill(back.get());
    ASSERT_EQ(loaded->GetStopCount(), 1);
    EXPECT_EQ(loaded->GetStop(0)->Color, 200);
  }

  // Files before property data hold nothing of the object: it keeps its defaults.
  const DWORD old = kFirstPropertyVersion - 1;
  EXPECT_TRUE(Store(fill, old).empty());
  std::unique_ptr<ScriptBASE> back = Load({}, CLS_FILLSTRUCT, old);
  FillSTRUCT defaults;
  EXPECT_TRUE(PropertiesEqual(&defaults, back.get()));

  // A fill stored without stops loads without a stop array.
  FillSTRUCT plain;
  back = Load(Store(plain, kTitleVersion), CLS_FILLSTRUCT, kTitleVersion);
  EXPECT_EQ(AsFill(back.get())->CustomColor.get(), nullptr);
  EXPECT_EQ(AsFill(back.get())->GetStop(0), nullptr);
}

TEST_F(FillRecords, DamagedRecordsAreRefused) {
  FillSTRUCT fill;
  fill.Name = "a.bmp";
  AddStop(fill, 1, 2);
  const std::vector<BYTE> good = Store(fill, kTitleVersion);

  // The good record is 100 bytes long, so the cuts fall at 2, 14, 50 and 99. Each lands inside a
  // four-byte word, the last one a single byte short of the end.
  for (std::size_t cut : {std::size_t{2}, std::size_t{14}, good.size() / 2, good.size() - 1}) {
    std::vector<BYTE> shortened(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_THROW(Load(shortened, CLS_FILLSTRUCT, kTitleVersion), TitleLoadERROR) << cut;
  }
  // The name announcing more bytes than the file holds.
  std::vector<BYTE> longName = good;
  // Three leading words, the word before the cell, the cell's seven fields with its user word,
  // then ImageType: 12 + 4 + 32 + 4 = 52. A new row before Name moves this offset.
  const std::size_t nameAt = 4 * 3 + 4 + 4 * 8 + 4;
  ASSERT_EQ(longName[nameAt], 5);
  // This is the highest byte of the little-endian length, so 5 becomes 0x7F000005.
  longName[nameAt + 3] = 0x7F;
  EXPECT_THROW(Load(longName, CLS_FILLSTRUCT, kTitleVersion), TitleLoadERROR);
  // A stop array of a class nobody makes.
  std::vector<BYTE> foreign = good;
  // Skips the length word, the six bytes of "a.bmp" with its terminator, and the word ahead of the
  // class id: 52 + 4 + 6 + 4 = 66.
  const std::size_t arrayAt = nameAt + 4 + 6 + 4;
  ASSERT_EQ(foreign[arrayAt], CLS_CUSTOMCOLORSTRUCT);
  foreign[arrayAt] = 0xFF;
  EXPECT_THROW(Load(foreign, CLS_FILLSTRUCT, kTitleVersion), TitleLoadERROR);
}

TEST_F(FillRecords, StopsOfAnotherClassAreNoStops) {
  // A stop array that a damaged file filled with cells: the painters must not
  // take the cells for stops.
  FillSTRUCT fill;
  fill.CustomColor.reset(new ScriptARRAY(CLS_GRAPHFILLCELL));
  fill.CustomColor->Add(new GraphFillCELL);
  std::unique_ptr<ScriptBASE> back =
      Load(Store(fill, kTitleVersion), CLS_FILLSTRUCT, kTitleVersion);
  const FillSTRUCT* loaded = AsFill(back.get());
  // The count includes elements of the wrong class, so a loop up to GetStopCount must still test
  // each GetStop result for null.
  EXPECT_EQ(loaded->GetStopCount(), 1);
  EXPECT_EQ(loaded->GetStop(0), nullptr);
  EXPECT_EQ(loaded->GetStop(-1), nullptr);
}

TEST_F(FillRecords, AssignAndCopiesAreDeep) {
  auto source = std::make_unique<FillSTRUCT>();
  source->Type = FILL_CONICAL;
  source->Cell->OX = 9;
  AddStop(*source, 0, 16384);
  FillSTRUCT target;
  target.Assign(source.get());
  std::unique_ptr<GraphFillHEADER> header(GraphFillHEADER::CreateFrom(source.get()));
  std::unique_ptr<FillSTRUCT> solid(CloneFillAsSolid(source.get()));
  // The source goes away before the checks, so a copy that shared its cell or stops would be left
  // pointing at freed memory.
  source.reset();

  EXPECT_EQ(target.Cell->OX, 9);
  ASSERT_EQ(target.GetStopCount(), 1);
  EXPECT_EQ(target.GetStop(0)->Color, 16384);
  ASSERT_NE(header, nullptr);
  FillSTRUCT fromHeader;
  fromHeader.Assign(header.get());
  EXPECT_TRUE(PropertiesEqual(&target, &fromHeader));
  EXPECT_EQ(solid->Type, FILL_SOLID);
  // Turning the conical fill solid changes the type but keeps its stop.
  EXPECT_EQ(solid->GetStopCount(), 1);

  FillSTRUCT none;
  none.Type = FILL_NONE;
  EXPECT_EQ(GraphFillHEADER::CreateFrom(&none), nullptr);
  EXPECT_EQ(GraphFillHEADER::CreateFrom(nullptr), nullptr);
  GraphFillHEADER fresh;
  EXPECT_EQ(fresh.Type, FILL_SOLID);
  EXPECT_EQ(fresh.WriteMode, 3);
}

TEST_F(FillRecords, OnlyGradientAndPictureFillsNeedTheMask) {
  // PatternNo keeps its default 0, a valid pattern, so FILL_PATTERN counts as painting throughout
  // the first loop.
  FillSTRUCT fill;
  // Types out of the table paint nothing: they need no mask, and their
  // mask copy is no fill.
  for (int type = -1; type <= 9; ++type) {
    fill.Type = type;
    const bool paints = type >= FILL_SOLID && type <= FILL_ASSOLID;
    const bool plain = type == FILL_NONE || type == FILL_SOLID || type == FILL_PATTERN;
    EXPECT_EQ(FillPaints(&fill), paints) << type;
    EXPECT_EQ(NeedsMaskedFill(&fill), paints && !plain) << type;
    std::unique_ptr<FillSTRUCT> clone(CloneFillAsSolid(&fill));
    EXPECT_EQ(clone->Type, !paints ? FILL_NONE : plain ? type : FILL_SOLID) << type;
  }
  // A pattern fill paints only a pattern of the table.
  fill.Type = FILL_PATTERN;
  // The values sit on both sides of the valid range 0 to 44: -1 and 45 are the nearest refused
  // ones.
  for (const int pattern : {-1, 0, 44, 45, 1000}) {
    fill.PatternNo = pattern;
    EXPECT_EQ(FillPaints(&fill), pattern >= 0 && pattern <= 44) << pattern;
    std::unique_ptr<FillSTRUCT> clone(CloneFillAsSolid(&fill));
    EXPECT_EQ(clone->Type, FillPaints(&fill) ? FILL_PATTERN : FILL_NONE) << pattern;
  }
  EXPECT_FALSE(FillPaints(nullptr));
  EXPECT_FALSE(NeedsMaskedFill(nullptr));
  EXPECT_EQ(GetDefaultFill()->Type, FILL_SOLID);
  // Both calls must give the same pointer: the default fill is one shared object, not a new one
  // per call.
  EXPECT_EQ(GetDefaultFill(), GetDefaultFill());
}

}  // namespace
