// Fixture for drawing characters of the western fixture font: scratch and
// glyph state cleared, the font written to a fresh folder and loaded.
#pragma once

#include <gtest/gtest.h>

#include "FontTestFolder.h"
#include "render/GlyphLookup.h"
#include "render/GlyphRaster.h"
#include "render/ScratchArena.h"

class WestGlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    ResetGlyphRaster();
    ResetGlyphLookup();
    ResetMore();
    folder.Write("westfont.vct", fontfix::WestFontVct());
    ASSERT_EQ(LoadWestFontVct(), 1) << LoaderMessage();
  }
  void TearDown() override {
    ResetGlyphRaster();
    ResetGlyphLookup();
    ResetMore();
  }
  // Any further state a family of tests keeps; cleared before the font loads
  // and after each test.
  virtual void ResetMore() {}
  FontTestFolder folder;
};
