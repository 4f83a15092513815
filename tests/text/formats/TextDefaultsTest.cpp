/*
 * Checks the document defaults and a few layout helpers: the format lists, colour table and grids
 * of a freshly constructed TarvinDocINFO, the page margins, the merging of grey rectangles and the
 * logical box. The grey tests depend on call order, because the TypesetCONTEXT holds one pending
 * rectangle between calls. A begin call starts the merge, each add extends the pending rectangle
 * or has it filled and replaces it, and the end call fills what is left.
 */
#include "text/formats/TextDefaults.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/DeviceContext.h"
#include "text/layout/TypesetContext.h"

namespace {

TEST(TextDefaults, ConstructedLists) {
  TarvinDocINFO info;
  EXPECT_STREQ(info.m_Description, "Orvex static usage docinfo");
  ASSERT_EQ(info.m_ParaFormats.GetCount(), 2);
  EXPECT_NE(info.m_ParaFormats.Find(0), nullptr);
  ParaFORMAT* one = info.m_ParaFormats.Find(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->m_Block.Options, 0x40Fu);
  EXPECT_EQ(one->m_Block.PunctMode, 5);
  ASSERT_EQ(info.m_TextFormats.GetCount(), 1);
  TextFORMAT* def = info.m_TextFormats.Find(1);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->m_Name[0], 'D');
  ASSERT_EQ(def->m_nCount, 4u);
  // This is the code MakeFormatCode builds for standard colour 2 in slot 0.
  EXPECT_EQ(std::vector<WCHAR>(def->m_pCodes, def->m_pCodes + 4), (std::vector<WCHAR>{7, 0x408, 2, 7}));
  ASSERT_EQ(info.m_PresetFormats.GetCount(), 2);
  // Both presets hold the 32-bit value 0x800000, low unit first as 0 and 0x80. They differ in the
  // unit after the kind, 0 against 0x4000.
  const std::vector<WCHAR> preset0 = {9, 131, 0, 0, 0x80, 9}, preset1 = {9, 131, 0x4000, 0, 0x80, 9};
  TextFORMAT* p0 = info.m_PresetFormats.Find(0);
  TextFORMAT* p1 = info.m_PresetFormats.Find(1);
  ASSERT_TRUE(p0 && p1);
  EXPECT_EQ(std::vector<WCHAR>(p0->m_pCodes, p0->m_pCodes + p0->m_nCount), preset0);
  EXPECT_EQ(std::vector<WCHAR>(p1->m_pCodes, p1->m_pCodes + p1->m_nCount), preset1);
  EXPECT_EQ(info.m_Grids[1].CharPitch, 55563);
  EXPECT_EQ(info.m_Grids[2].LinePitch, 55563);
}

TEST(TextDefaults, ColourTable) {
  TarvinDocINFO info;
  ASSERT_EQ(info.m_nColors, 9);
  EXPECT_TRUE(ColorSpecEqual(*GetColorSpec(info, 2), StandardColor(0)));   // no id 2: entry 0
  EXPECT_TRUE(ColorSpecEqual(*GetColorSpec(info, 10), StandardColor(2)));  // white
  EXPECT_TRUE(ColorSpecEqual(*GetColorSpec(info, 16), StandardColor(8)));  // yellow
  EXPECT_EQ(GetColorSpec(info, 1)->Flags, 0x0220);
  // The search goes upwards from the given id to the first free one: 10 to 16 are taken, which
  // gives 17, while 2 is free and comes back as it is. From 0 it passes the taken ids 0 and 1.
  EXPECT_EQ(NewColorId(info, 10), 17u);
  EXPECT_EQ(NewColorId(info, 2), 2u);
  EXPECT_EQ(NewColorId(info, 0), 2u);
  // The buffer starts uninitialised, so an unknown id still has to write the terminator.
  char name[80];
  GetColorName(info, 99, name);
  EXPECT_STREQ(name, "");
}

// With flag 1 the margins change sides on even page numbers: page 0 has 80 on the left and 50 on
// the right, page 1 has 50 and 80. Without the flag the left margin is 50 on each page.
TEST(TextDefaults, MarginsByPageParity) {
  PageGEOMETRY single{1000, 2000, 50, 80, 0, 0, 0};
  PageGEOMETRY facing = single;
  facing.Flags = 1;
  for (int page = 0; page < 6; ++page) {
    EXPECT_EQ(GetLeftMargin(single, page), 50) << page;
    EXPECT_EQ(GetLeftMargin(facing, page), page % 2 == 0 ? 80 : 50) << page;
    EXPECT_EQ(GetRightMargin(facing, page), page % 2 == 0 ? 50 : 80) << page;
  }
}

// No device is set here, so the test looks at the pending rectangle alone.
TEST(TextDefaults, GreyRectanglesMerge) {
  TypesetCONTEXT c;
  BeginGreyMerge(&c);
  EXPECT_EQ(AddGreyRectXYWH(&c, 10, 20, 5, 8, 2), 10);
  // Side by side on the same row within the tolerance: one rectangle.
  EXPECT_EQ(AddGreyRectXYWH(&c, 17, 20, 6, 8, 2), 2);
  EXPECT_TRUE(c.GreyPending);
  EXPECT_EQ(c.GreyRect.left, 10);
  EXPECT_EQ(c.GreyRect.right, 23);
  // A gap wider than the tolerance starts a new one.
  EXPECT_EQ(AddGreyRectXYWH(&c, 30, 20, 4, 8, 2), 30);
  EXPECT_EQ(c.GreyRect.left, 30);
  // Below with the same sides: grows downwards.
  EXPECT_EQ(AddGreyRectXYWH(&c, 30, 29, 4, 8, 2), 37);
  EXPECT_EQ(c.GreyRect.bottom, 37);
  EndGreyMerge(&c);
  EXPECT_FALSE(c.GreyPending);
}

// A device that keeps the rectangles its pixel layer is asked to fill.
struct FillRECORDER : DeviceCONTEXT {
  struct FILL {
    RECT box;
    int op;
    std::uint32_t colour;
  };
  FillRECORDER() {
    // The lambda captures nothing and finds the recorder through its first argument. The cast is
    // valid because the hook is set on this object, which is a FillRECORDER.
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              int op, std::uint32_t colour) {
      static_cast<FillRECORDER*>(d)->fills.push_back({RECT{x1, y1, x2, y2}, op, colour});
    };
  }
  std::vector<FILL> fills;
};

TEST(TextDefaults, MergedGreyRectanglesAreFilledOnceEach) {
  FillRECORDER device;
  TypesetCONTEXT c;
  c.Device = &device;
  BeginGreyMerge(&c);
  AddGreyRectXYWH(&c, 10, 20, 5, 8, 2);
  AddGreyRectXYWH(&c, 17, 20, 6, 8, 2);  // joins the first
  AddGreyRectXYWH(&c, 40, 50, 4, 4, 2);  // far away: the first is filled now
  ASSERT_EQ(device.fills.size(), 1u);
  AddGreyRectXYWH(&c, 40, 55, 4, 3, 2);  // below the second, within the tolerance
  EndGreyMerge(&c);
  ASSERT_EQ(device.fills.size(), 2u);
  // The second box runs from 50 to 55 + 3 = 58 and so covers the one-pixel gap between 54 and 55.
  const RECT expected[2] = {{10, 20, 23, 28}, {40, 50, 44, 58}};
  for (int i = 0; i < 2; ++i) {
    const auto& f = device.fills[static_cast<std::size_t>(i)];
    EXPECT_EQ(f.box.left, expected[i].left) << i;
    EXPECT_EQ(f.box.top, expected[i].top) << i;
    EXPECT_EQ(f.box.right, expected[i].right) << i;
    EXPECT_EQ(f.box.bottom, expected[i].bottom) << i;
    EXPECT_EQ(f.op, 1) << i;
    EXPECT_EQ(f.colour, 0xC0C0C0u) << i;
  }
  // Nothing pending: ending again fills nothing more.
  EndGreyMerge(&c);
  EXPECT_EQ(device.fills.size(), 2u);
}

// The pixel is added before mapping back. The left edge 10 becomes 9 and then 9 * 8 - 100 = -28;
// growing after the mapping would widen the box by one logical unit instead of eight.
TEST(TextDefaults, LogicalBoxIsTheDeviceBoxGrownByAPixelMappedBack) {
  struct Case {
    bool mapped;
    RECT expected;
  } cases[] = {
      {false, {9, 19, 111, 71}},
      // Eight logical units to a pixel, the logical origin at (-100, 30).
      {true, {9 * 8 - 100, 19 * 8 + 30, 111 * 8 - 100, 71 * 8 + 30}},
  };
  for (const Case& k : cases) {
    DeviceCONTEXT device;
    if (k.mapped) {
      device.mappingActive = 1;
      device.windowExtX = device.windowExtY = 8;
      device.windowOrgX = -100;
      device.windowOrgY = 30;
    }
    TypesetCONTEXT c;
    c.Device = &device;
    c.DeviceBox = RECT{10, 20, 110, 70};
    SetLogicalBox(&c);
    EXPECT_EQ(c.LogicalBox.left, k.expected.left) << k.mapped;
    EXPECT_EQ(c.LogicalBox.top, k.expected.top) << k.mapped;
    EXPECT_EQ(c.LogicalBox.right, k.expected.right) << k.mapped;
    EXPECT_EQ(c.LogicalBox.bottom, k.expected.bottom) << k.mapped;
  }
}

}  // namespace
