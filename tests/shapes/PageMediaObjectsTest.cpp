/*
 * Checks how frame, sound and Flash objects paint, bound and store themselves. Pixel tests draw
 * into a ShapeSurfaceDC and read colours back with Px, while a ShapeRecordingDC catches the stroke
 * and fill calls where the geometry matters. Object coordinates are eighths of a pixel, so fields
 * are set as 8 * pixels, whereas the frame constructor takes whole pixels. The second argument of
 * Draw is 1 for the mask pass and 0 for normal painting. The last test covers storage, table order
 * and defaults.
 */
#include "shapes/PageMediaObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shapes/ShapeTestDevices.h"
#include "title/ResText.h"

namespace {

class PageMediaObjectsTest : public ShapeClassesTest {};

// Colours along row y from x0 to x1 (exclusive).
std::vector<std::uint32_t> Row(const ShapeSurfaceDC& s, int y, int x0, int x1) {
  std::vector<std::uint32_t> out;
  for (int x = x0; x < x1; ++x) out.push_back(s.Px(x, y));
  return out;
}

}  // namespace

TEST_F(PageMediaObjectsTest, FrameDrawsBorderBevelsBandAndInteriorBothStyles) {
  const std::uint32_t green = 0x00FF00, black = 0, light = 0xFFFFFF, band = 0xC0C0C0, dark = 0x606060;
  for (int style : {0, 1}) {
    ObjectFRAME frame(20, 30, 120, 130);
    frame.Style = style;
    ShapeSurfaceDC s(150, 160, green);
    frame.Draw(s.dc.get(), 0, 0);
    // Style swaps the two bevel shades. With 0 the outer bevel is light at the top left and dark
    // at the bottom right, and the inner bevel is the other way round.
    const std::uint32_t a = style ? dark : light, b = style ? light : dark;
    // Left edge: background, border, outer bevel, three pixels of band, inner bevel, interior.
    EXPECT_EQ(Row(s, 80, 19, 27), (std::vector<std::uint32_t>{green, black, a, band, band, band, b, band})) << style;
    // Right edge, mirrored: the bottom-right bands take the other shade.
    EXPECT_EQ(Row(s, 80, 113, 121), (std::vector<std::uint32_t>{band, a, band, band, band, b, black, green})) << style;
    // Top edge down the middle column.
    std::vector<std::uint32_t> down;
    for (int y = 29; y < 37; ++y) down.push_back(s.Px(70, y));
    EXPECT_EQ(down, (std::vector<std::uint32_t>{green, black, a, band, band, band, b, band})) << style;
  }
}

TEST_F(PageMediaObjectsTest, FrameWidthsTakeWhatIsLeftInOrder) {
  ObjectFRAME frame(0, 0, 20, 20);  // 160 eighths: half is 80
  frame.HasBorder = 0;
  // Widths are eighths too. The outer bevel takes 48 of the 80 available, columns 0 to 5; the band
  // asks for 48 but gets the remaining 32, columns 6 to 9; the inner bevel gets none.
  frame.OuterWidth = 8 * 6;
  frame.MidWidth = 8 * 6;  // only 4 pixels are left for it
  frame.InnerWidth = 8 * 3;  // nothing is left
  frame.BrushColor1 = 0x0000FF;  // stored red in the low byte
  ShapeSurfaceDC s(20, 20, 0x00FF00);
  frame.Draw(s.dc.get(), 0, 0);
  EXPECT_EQ(s.Px(0, 10), 0xFFFFFFu);  // outer bevel, raised
  EXPECT_EQ(s.Px(5, 10), 0xFFFFFFu);
  EXPECT_EQ(s.Px(6, 10), 0xC0C0C0u);  // the band
  EXPECT_EQ(s.Px(9, 10), 0xC0C0C0u);
  // Columns 10 to 13 are the band mirrored from the right edge. The interior brush would read as
  // 0xFF0000 here, because Px gives red in the high byte.
  for (int x = 6; x < 14; ++x) EXPECT_NE(s.Px(x, 10), 0xFF0000u) << x;  // no interior is left to fill
}

TEST_F(PageMediaObjectsTest, FrameShades) {
  // Each colour byte is shaded by itself: the light shade takes 00 to 80 and caps 80 at FF, the
  // dark shade halves, FF to 7F and 80 to 40.
  EXPECT_EQ(FrameLightShade(0x00FF8000), 0x00FFFF80u);
  EXPECT_EQ(FrameDarkShade(0x00FF8000), 0x007F4000u);
}

TEST_F(PageMediaObjectsTest, MaskPassPaintsTheFrameBlack) {
  ObjectFRAME frame(2, 2, 40, 40);
  ShapeSurfaceDC s(44, 44, 0xFFFFFF);
  frame.Draw(s.dc.get(), 1, 0);
  // With the default widths these columns hit the border (2), outer bevel (3), band (5), interior
  // (8 and 20) and last column (39), so a part left in its own colour would show.
  for (int x : {2, 3, 5, 8, 20, 39}) EXPECT_EQ(s.Px(x, 20), 0u) << x;
  EXPECT_EQ(s.Px(1, 20), 0xFFFFFFu);
}

TEST_F(PageMediaObjectsTest, SoundPlaceholderLabelsCdSoundsWithTheResourceText) {
  // Returns the whole surface's pixels, so two labels can be compared as pictures without knowing
  // the font's glyphs.
  auto draw = [](int soundType, const char* file, int iconic) {
    ObjectSOUND sound(file);
    sound.SoundType = soundType;
    sound.Iconic = iconic;
    sound._Left = 8 * 4;
    sound._Top = 8 * 4;
    sound._Right = 8 * 150;
    sound._Bottom = 8 * 30;
    auto s = std::make_unique<ShapeSurfaceDC>(160, 40, 0xFFFFFF);
    sound.Draw(s->dc.get(), 0, 0);
    return s->surface.pixels;
  };
  const std::string cdText = LoadResText(IDS_SOUND_CD_LABEL);
  // A type 0 sound shows its file name, so naming one after the resource text gives the picture
  // expected of type 2, whose own file name must not appear.
  EXPECT_EQ(draw(2, "music.wav", 0), draw(0, cdText.c_str(), 0));
  EXPECT_EQ(draw(2, "music.wav", 1), draw(0, cdText.c_str(), 0));  // iconic without a picture
  // Guards the two equalities above, which would also hold if no label were drawn at all.
  EXPECT_NE(draw(0, "music.wav", 0), draw(0, "other.wav", 0));
}

TEST_F(PageMediaObjectsTest, FlashIsAHundredPixelBoxWithClippedLabels) {
  ObjectFLASH flash(std::string(80, 'W').c_str());
  EXPECT_EQ(flash.GetPixelRect().right - flash.GetPixelRect().left, 100);
  const RECT bound = flash.GetBoundRect();
  EXPECT_EQ((std::vector<LONG>{bound.left, bound.top, bound.right, bound.bottom}),
            (std::vector<LONG>{-1, -1, 101, 101}));
  // Both edges of each axis move by 10 pixels, so the box keeps its size and now spans 10 to 110.
  flash._Left += 8 * 10;
  flash._Right += 8 * 10;
  flash._Top += 8 * 10;
  flash._Bottom += 8 * 10;
  ShapeSurfaceDC s(140, 140, 0x00FF00);
  flash.Draw(s.dc.get(), 0, 0);
  EXPECT_EQ(s.Px(50, 10), 0u);  // the outline
  EXPECT_EQ(s.Px(10, 50), 0u);
  EXPECT_EQ(s.Px(105, 105), 0xFFFFFFu);  // the face
  int outside = 0, inkInMargin = 0;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 140; ++x) {
      // The box counts 110 as inside because the outline is stroked on the right and bottom edges
      // themselves, making 101 painted columns and rows.
      const bool inBox = x >= 10 && x <= 110 && y >= 10 && y <= 110;
      if (!inBox && s.Px(x, y) != 0x00FF00) ++outside;
      const bool outline = x == 10 || y == 10 || x == 110 || y == 110;
      // Just columns and rows 108 and 109 remain once the outline at 110 is excluded.
      const bool margin = inBox && !outline && (x >= 108 || y >= 108);
      if (margin && s.Px(x, y) != 0xFFFFFF) ++inkInMargin;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inkInMargin, 0);  // the long file name stops at the box less 2 pixels
  // The face and its outline are the box's four corners, stroked closed.
  ShapeRecordingDC recorder;
  flash.Draw(&recorder, 0, 0);
  ASSERT_EQ(recorder.strokes.size(), 1u);
  ASSERT_EQ(recorder.fills.size(), 1u);
  // The corners are in eighths: 10 * 8 is 80 and 110 * 8 is 880.
  const std::vector<POINT> corners = {{80, 80}, {880, 80}, {880, 880}, {80, 880}};
  for (const auto* call : {&recorder.strokes[0], &recorder.fills[0]}) {
    ASSERT_EQ(call->points.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      EXPECT_EQ(call->points[i].x, corners[i].x) << i;
      EXPECT_EQ(call->points[i].y, corners[i].y) << i;
    }
    EXPECT_EQ(call->kinds, (std::vector<std::uint8_t>{6, 2, 2, 2}));
  }
  EXPECT_EQ(recorder.strokes[0].closed, 1);
  ObjectFLASH empty;
  // A box of no width paints nothing, not even the outline that would start at pixel 0, 0.
  empty._Right = empty._Left;
  ShapeSurfaceDC e(20, 20, 0x00FF00);
  empty.Draw(e.dc.get(), 0, 0);
  EXPECT_EQ(e.Px(0, 0), 0x00FF00u);
}

TEST_F(PageMediaObjectsTest, PropertiesRoundTripInTableOrder) {
  ObjectSOUND sound("a.wav");
  sound.SoundStates = 1;
  sound.ExpCondition = "x > 1";
  // Load gets the class code and the same version that Store wrote with.
  auto back = Load(Store(sound, 0x10044), CLS_OBJECTSOUND, 0x10044);
  ASSERT_TRUE(back);
  int states = 0;
  back->GetInt("SoundStates", states);
  EXPECT_EQ(states, 1);
  EXPECT_NE(dynamic_cast<ObjectSOUND*>(back.get()), nullptr);
  const char* sNames[] = {"ControlType", "Times",        "SoundType", "SoundFile",   "StartTime",
                          "EndTime",     "StartTrack",   "EndTrack",  "BreakOnAct",  "HasCondition",
                          "ExpCondition", "Iconic",      "SoundStates", "OnIconFile", "OffIconFile"};
  // The order is compared by index, so inserting or moving a row fails here even when lookup by
  // name still works.
  for (std::size_t i = 0; i < std::size(sNames); ++i) EXPECT_STREQ(ObjectSOUND::PropertyTable[i].Name, sNames[i]);
  const char* fNames[] = {"OuterWidth", "MidWidth", "InnerWidth", "HasBorder", "Style", "FrameColor1", "FrameColor2",
                          "OuterFill"};
  for (std::size_t i = 0; i < std::size(fNames); ++i) EXPECT_STREQ(ObjectFRAME::PropertyTable[i].Name, fNames[i]);
  ObjectFRAME frame;
  // Five pixels, unlike the three-pixel band a default frame draws, so the value must have come
  // from the stored data.
  frame.MidWidth = 40;
  auto f = Load(Store(frame, 0x10044), CLS_OBJECTFRAME, 0x10044);
  ASSERT_TRUE(f);
  EXPECT_EQ(static_cast<ObjectFRAME*>(f.get())->MidWidth, 40);
  EXPECT_TRUE(static_cast<ObjectFRAME*>(f.get())->OuterFill);
  auto flash = std::unique_ptr<ScriptBASE>(CreateTitleObject(CLS_OBJECTFLASH));
  ASSERT_TRUE(flash);
  // Starts at a value other than the expected default, so a GetInt that writes nothing fails the
  // test.
  int quality = 0;
  flash->GetInt("InitQuality", quality);
  EXPECT_EQ(quality, 2);
}
