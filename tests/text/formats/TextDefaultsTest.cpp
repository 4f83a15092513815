#include "text/formats/TextDefaults.h"

#include <gtest/gtest.h>

#include <vector>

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
  EXPECT_EQ(std::vector<WCHAR>(def->m_pCodes, def->m_pCodes + 4), (std::vector<WCHAR>{7, 0x408, 2, 7}));
  ASSERT_EQ(info.m_PresetFormats.GetCount(), 2);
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
  EXPECT_EQ(NewColorId(info, 10), 17u);
  EXPECT_EQ(NewColorId(info, 2), 2u);
  EXPECT_EQ(NewColorId(info, 0), 2u);
  char name[80];
  GetColorName(info, 99, name);
  EXPECT_STREQ(name, "");
}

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

}  // namespace
