// Upkeep of the font table: the font-id map, the class baselines of the INI
// section and the text engine's copies of the user-interface font settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "text/SystemFontTable.h"

namespace {

WinFontRECORD Rec(const char* name, DWORD id, bool western) {
  WinFontRECORD r;
  std::strcpy(r.displayName, name);
  r.fontId = id;
  r.flags = western ? kFontWestern : 0;
  r.logFont.lfCharSet = western ? 0 : 134;
  return r;
}

TEST(FontIdMap, IdsAreUniqueWithinAFlagAndFoundByName) {
  FontTABLE t;
  t.records = {Rec("Zeta", 0x100, true), Rec("Alpha", 0x100, true), Rec("Mid", 0x101, true),
               Rec("Kai", 0x100, false), Rec("Hei", 0x200, false)};
  const auto map = BuildFontIdMap(t);
  const struct {
    const char* name;
    DWORD id;
    BYTE flag;
  } want[] = {
      {"Alpha", 0x100, 1},  // first by name keeps its id
      {"Hei", 0x200, 0},
      {"Kai", 0x100, 0},    // the same id under the other flag stays
      {"Mid", 0x101, 1},
      {"Zeta", 0x102, 1},   // 0x100 and 0x101 are taken among western names
  };
  for (const auto& w : want) {
    const FontIdMAPENTRY* e = FindFontIdEntry(map, w.name);
    ASSERT_NE(e, nullptr) << w.name;
    EXPECT_EQ(e->id, w.id) << w.name;
    EXPECT_EQ(e->flag, w.flag) << w.name;
  }
  EXPECT_EQ(FindFontIdEntry(map, "Beta"), nullptr);
  EXPECT_EQ(FindFontIdEntry(map, ""), nullptr);
  EXPECT_EQ(FindFontIdEntry({}, "Alpha"), nullptr);
}

TEST(FontIdMap, AppliedOnlyToEntriesOfInstalledFaces) {
  FontTABLE t;
  t.records = {Rec("Same", 0x300, true), Rec("Moved", 0x300, true), Rec("Cjk", 0x400, false)};
  const auto map = BuildFontIdMap(t);  // "Same" takes 0x301 after "Moved"
  FontENTRY dir[] = {
      {0x400, kGdiFaceKind, "Cjk", reinterpret_cast<const char*>(&t.records[2]), kWindowsFontKind, kWindowsFontKind},
      {0x40500000, 0x000F0000, "file", "cjkss.vct", 0x4E00, 0x9FA5},  // a vector file: never touched
  };
  VctFontENTRY west[] = {
      {0x300, kGdiFaceKind, &t.records[0], 1024, 0x300},
      {0x300, kRasterFaceKind, &t.records[1], 1025, 0x300},
      {0x300, 0, &t.records[0], 3, 0x300},  // a westfont.vct font
      // The end record: the kind of an installed face, but its pointer is
      // its name, not a record; it keeps its id even under a mapped name.
      {kFontIdNone, kGdiFaceKind, "Same", 0, 0},
  };
  EXPECT_EQ(ApplyFontIdMap(map, dir, 2, west, 4), 1);
  EXPECT_EQ(dir[0].fontId, 0x400u);
  EXPECT_EQ(dir[1].fontId, 0x40500000u);
  EXPECT_EQ(west[0].fontId, 0x301u) << "Same";
  EXPECT_EQ(west[1].fontId, 0x300u) << "Moved";
  EXPECT_EQ(west[2].fontId, 0x300u);
  EXPECT_EQ(west[3].fontId, kFontIdNone);
}

TEST(WestFontBaselines, IniLinesSetClampedClassBaselines) {
  const struct {
    const char* ini;
    BYTE want[4];
  } cases[] = {
      {"[WestFont BaseLine]\nFace A=150 170 180 120\n", {150, 170, 180, 120}},
      {"[westfont baseline]\r\nFace A = 90 250 160 100\r\n", {100, 200, 160, 100}},
      {"[WestFont BaseLine]\nFace A=130\n", {130, 160, 160, 160}},
      {"[Other]\nFace A=150 150 150 150\n[WestFont BaseLine]\nFace B=101 101 101 101\n", {160, 160, 160, 160}},
      {"[WestFont BaseLine]\n; Face A=110 110 110 110\nFace A=x\nFace A\n", {160, 160, 160, 160}},
  };
  const std::string path = ::testing::TempDir() + "westfont_baseline.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    std::ofstream(path, std::ios::binary) << c.ini;
    FontTABLE t;
    t.records = {Rec("Face A", 1, true), Rec("Face B", 2, true)};
    ReadWestFontBaselines(path, t);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.records[0].classBaselines[k], c.want[k]) << k;
  }
  std::remove(path.c_str());
  FontTABLE t;
  EXPECT_EQ(ReadWestFontBaselines(path, t), 0) << "a missing file";
}

TEST(TextUiSettings, SizeClassWords) {
  const struct {
    int cls;
    bool win95;
    std::int32_t words[4];
  } cases[] = {
      {0, false, {8, 0, 4, 4}}, {2, false, {10, 2, 5, 5}}, {2, true, {10, 2, 6, 6}}, {3, false, {11, 3, 6, 6}},
  };
  for (const auto& c : cases) {
    SetTextUiSettings(17, 15, c.cls, c.win95);
    const TextUiSETTINGS& s = TheTextUiSettings();
    EXPECT_EQ(s.heights[0], 17);
    EXPECT_EQ(s.heights[1], 15);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.classWords[k], c.words[k]) << c.cls << " " << k;
  }
  SetTextUiSettings(12, 12, 0, false);
}

}  // namespace
