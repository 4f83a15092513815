// Art text: its archive record in both versions with both effect sizes,
// measuring and fitting with fixed advances, the handle and scaling
// operations, the bound rectangle, the passes of a layered effect through a
// recording device, pixels of real glyphs in both orientations, and the
// object through a title file.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "render/ScratchArena.h"
#include "shapes/ShapeClasses.h"
#include "tests/render/fonts/GlyphTestDevice.h"
#include "tests/support/TitleWriter.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/ArtText.h"
#include "text/layout/CharClass.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"
#include "title/PageTree.h"
#include "title/TitleArchive.h"

namespace {

std::array<LONG, 4> Box(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Western characters half the size wide, the rest the full size.
int HalfAdvance(DWORD code, const GlyphSPEC* spec) { return code >= 0x3000 ? spec->width : spec->width / 2; }

class ArtTextTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    RegisterTextClasses();
    SetGlyphMetrics(&HalfAdvance, nullptr);
  }
  void TearDown() override { SetGlyphMetrics(nullptr, nullptr); }

  static GraphTEXT* MakeArt(GraphTEXT& art, const std::u16string& text) {
    art.SetText(reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
    return &art;
  }
  static std::vector<BYTE> Store(GraphTEXT& art, DWORD version) {
    MemoryTitleSTREAM out;
    TitleARCHIVE ar(&out, 1, version);
    art.Serialize(ar);
    return out.Data();
  }
  // The bytes of the ShapeRECT part alone at the version.
  static std::size_t BaseBytes(DWORD version) {
    ShapeRECT plain;
    MemoryTitleSTREAM out;
    TitleARCHIVE ar(&out, 1, version);
    plain.Serialize(ar);
    return out.Data().size();
  }
  static void Load(GraphTEXT& art, const std::vector<BYTE>& bytes, DWORD version) {
    MemoryTitleSTREAM in(bytes);
    TitleARCHIVE ar(&in, 0, version);
    art.Serialize(ar);
    EXPECT_EQ(in.GetPosition(), bytes.size());
  }
};

TEST_F(ArtTextTEST, DefaultsAndTheirArchiveBlock) {
  std::unique_ptr<ScriptBASE> made(CreateTitleObject(CLS_GRAPHTEXT));
  auto* art = dynamic_cast<GraphTEXT*>(made.get());
  ASSERT_NE(art, nullptr) << "the factory makes art text for 321";
  EXPECT_EQ(art->WidthScale, 0x4000);
  EXPECT_EQ(art->Size, 128);
  EXPECT_EQ(art->FontId, 0x4050204Fu);
  EXPECT_EQ(art->ArtFlags | art->Options | art->WesternFontId, 0u);
  EXPECT_EQ(art->Count, 0);
  EXPECT_EQ(art->Text, nullptr);
  EXPECT_EQ(art->Effect, nullptr);
  EXPECT_EQ(art->GetRect().right, 0);
  CString text;
  EXPECT_EQ(art->GetString("_Left", text), 0);
  EXPECT_EQ(art->SetString("_Left", "1"), 0);
  int left = -1;
  EXPECT_EQ(art->GetInt("_Left", left), 1) << "scripts see the box rows";

  const std::vector<BYTE> bytes = Store(*art, kTitleVersion);
  const std::size_t base = BaseBytes(kTitleVersion);
  ASSERT_EQ(bytes.size(), base + 52);
  EXPECT_EQ(qztest::GetDword(bytes, base + 8), 0u) << "text word";
  EXPECT_EQ(qztest::GetDword(bytes, base + 12), 0u) << "count";
  EXPECT_EQ(qztest::GetDword(bytes, base + 16), 0x4000u);
  EXPECT_EQ(qztest::GetDword(bytes, base + 20), 128u);
  EXPECT_EQ(qztest::GetDword(bytes, base + 24), 0x4050204Fu);
  EXPECT_EQ(qztest::GetDword(bytes, base + 48), 0u) << "effect word";
}

TEST_F(ArtTextTEST, BothArchiveVersionsAndBothEffectSizes) {
  struct CASE {
    DWORD version;
    DWORD kind;
    std::size_t block, effect;
  } cases[] = {
      {0x10020, 1, 48, 20},
      {0x10021, 1, 52, 20},
      {0x10021, 2, 52, 84},
      {kTitleVersion, 0x0203, 52, 84},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.version);
    GraphTEXT art(10, 20, 60, 36);
    MakeArt(art, u"A\u4E2D");
    art.ArtFlags = 5;
    art.Options = 1;
    art.WidthScale = 0x3000;
    art.Size = 100;
    art.FontId = 0x11223344;
    art.WesternFontId = 0x55;
    art.Variant = 1;
    art.PunctMode = 2;
    art.Orientation = 1;
    art.GlyphFlags = 4;
    art.Spacing[0] = -100;
    art.Spacing[1] = 200;
    art.Spacing[2] = 0x4000;
    art.Effect.reset(new TextEFFECT);
    art.Effect->Kind = c.kind;
    art.Effect->Colors[0].R = 0xFF00;
    art.Effect->Colors[1].G = 0x1200;
    art.Effect->Params[0] = 0x800;
    art.Effect->Params[3] = -7;
    const std::vector<BYTE> bytes = Store(art, c.version);
    ASSERT_EQ(bytes.size(), BaseBytes(c.version) + c.block + 3 * 2 + c.effect);
    GraphTEXT back;
    Load(back, bytes, c.version);
    EXPECT_EQ(back.ArtFlags, 5u);
    EXPECT_EQ(back.Options, c.version > 0x10020 ? 1u : 0u) << "no options word before 0x10021";
    EXPECT_EQ(back.WidthScale, 0x3000);
    EXPECT_EQ(back.Size, 100);
    EXPECT_EQ(back.FontId, 0x11223344u);
    EXPECT_EQ(back.WesternFontId, 0x55u);
    EXPECT_EQ(back.Variant, 1);
    EXPECT_EQ(back.PunctMode, 2);
    EXPECT_EQ(back.Orientation, 1);
    EXPECT_EQ(back.GlyphFlags, 4);
    EXPECT_EQ(back.Spacing[0], -100);
    EXPECT_EQ(back.Spacing[1], 200);
    EXPECT_EQ(back.Spacing[2], 0x4000);
    ASSERT_EQ(back.Count, 2);
    EXPECT_EQ(back.Text[0], u'A');
    EXPECT_EQ(back.Text[1], 0x4E2D);
    EXPECT_EQ(back.Text[2], 0);
    ASSERT_NE(back.Effect, nullptr);
    EXPECT_EQ(back.Effect->Kind, c.kind);
    EXPECT_EQ(back.Effect->Colors[0].R, 0xFF00);
    EXPECT_EQ(back.Effect->Colors[1].G, c.kind > 1 ? 0x1200 : 0) << "a 20-byte record holds one colour";
    EXPECT_EQ(back.Effect->Params[3], c.kind > 1 ? -7 : 0);
    EXPECT_EQ(back._Right, 60 * 8);
  }
}

TEST_F(ArtTextTEST, AnOldRecordShiftsItsFieldsIntoPlace) {
  // A 0x10020 record written byte by byte: art flags, then the 44 bytes from
  // the text word on.
  std::vector<BYTE> bytes;
  {
    ShapeRECT plain;
    MemoryTitleSTREAM out;
    TitleARCHIVE ar(&out, 1, 0x10020);
    plain.Serialize(ar);
    bytes = out.Data();
  }
  const std::size_t at = bytes.size();
  bytes.resize(at + 48 + 4, 0);
  qztest::PutDword(bytes, at, 2);             // art flags
  qztest::PutDword(bytes, at + 4, 1);         // text word
  qztest::PutDword(bytes, at + 8, 1);         // count
  qztest::PutDword(bytes, at + 12, 0x5000);   // width scale
  qztest::PutDword(bytes, at + 16, 96);       // size
  qztest::PutDword(bytes, at + 20, 7);        // font id
  qztest::PutDword(bytes, at + 24, 8);        // western font id
  bytes[at + 28] = 9;                          // CJK variant
  bytes[at + 30] = 1;                          // orientation
  qztest::PutDword(bytes, at + 32, 11);       // spacing 0
  qztest::PutDword(bytes, at + 40, 13);       // spacing 2
  qztest::PutDword(bytes, at + 44, 0);        // effect word
  bytes[at + 48] = 'Z';                        // the character and its closing unit
  GraphTEXT art;
  art.Options = 1;
  Load(art, bytes, 0x10020);
  EXPECT_EQ(art.ArtFlags, 2u);
  EXPECT_EQ(art.Options, 0u);
  EXPECT_EQ(art.WidthScale, 0x5000);
  EXPECT_EQ(art.Size, 96);
  EXPECT_EQ(art.FontId, 7u);
  EXPECT_EQ(art.WesternFontId, 8u);
  EXPECT_EQ(art.Variant, 9);
  EXPECT_EQ(art.Orientation, 1);
  EXPECT_EQ(art.Spacing[0], 11);
  EXPECT_EQ(art.Spacing[2], 13);
  ASSERT_EQ(art.Count, 1);
  EXPECT_EQ(art.Text[0], u'Z');
}

TEST_F(ArtTextTEST, DamagedRecordsAreLoadErrors) {
  GraphTEXT art(0, 0, 10, 10);
  MakeArt(art, u"ABC");
  art.Effect.reset(new TextEFFECT);
  art.Effect->Kind = 2;
  const std::vector<BYTE> good = Store(art, kTitleVersion);
  const std::size_t base = BaseBytes(kTitleVersion);
  auto fails = [&](std::vector<BYTE> bytes) {
    GraphTEXT back;
    MemoryTitleSTREAM in(bytes);
    TitleARCHIVE ar(&in, 0, kTitleVersion);
    try {
      back.Serialize(ar);
    } catch (const TitleLoadERROR&) {
      return true;
    } catch (int) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(fails(std::vector<BYTE>(good.begin(), good.end() - 1))) << "cut in the effect";
  EXPECT_TRUE(fails(std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(base) + 30)));
  std::vector<BYTE> negative = good;
  qztest::PutDword(negative, base + 12, 0xFFFFFFFF);
  EXPECT_TRUE(fails(negative));
  std::vector<BYTE> huge = good;
  qztest::PutDword(huge, base + 12, 0x7FFFFFFF);
  EXPECT_TRUE(fails(huge)) << "a count the file cannot hold";
}

TEST_F(ArtTextTEST, MeasuringAndFitting) {
  GraphTEXT art(10, 20, 11, 21);
  MakeArt(art, u"ABCD");
  const int none[3] = {0, 0, 0}, whole[3] = {0x4000, 0x4000, 0x4000};
  // Four letters of half the size each.
  EXPECT_EQ(art.MeasureRun(128, none), 4 * 64);
  ArtPOSITION p[4];
  const int spaced = art.MeasureRun(128, whole, p);
  EXPECT_GT(spaced, 4 * 64) << "letter pairs take spacing of their kind";
  EXPECT_EQ(p[0].Start, 0);
  EXPECT_EQ(p[3].Advance, 64);
  EXPECT_EQ(p[3].Start + 64, spaced) << "no hang after a letter";

  art.FitBoxToText();
  EXPECT_EQ(art.GetRect().right - art.GetRect().left, 256);
  EXPECT_EQ(art.GetRect().bottom - art.GetRect().top, 128);
  art.Orientation = 1;
  art.FitBoxToText();
  EXPECT_EQ(art.GetRect().right - art.GetRect().left, 128);
  EXPECT_EQ(art.GetRect().bottom - art.GetRect().top, 256);
  // Further orientation bits leave the run as bit 0 makes it, as it is drawn.
  art.Orientation = 2;
  art.FitBoxToText();
  EXPECT_EQ(art.GetRect().right - art.GetRect().left, 256);
  EXPECT_EQ(art.GetRect().bottom - art.GetRect().top, 128);
  art.Orientation = 0;

  // The width scale follows a wider box.
  art._Right = art._Left + 512;
  art.FitWidthScale();
  EXPECT_EQ(art.WidthScale, 0x8000);
  EXPECT_EQ(art._Right - art._Left, 512);

  // Spacing follows the box along the run; fitted once, it stays.
  art.WidthScale = 0x4000;
  art._Right = art._Left + 400;
  art.AdjustSpacingToBox();
  EXPECT_GT(art.Spacing[0], 0);
  EXPECT_EQ(art.Spacing[0], art.Spacing[1]);
  EXPECT_NEAR(art._Right - art._Left, 401, 3);
  const int kept = art.Spacing[0];
  art._Right = art._Left + art.MeasureRun(128, art.Spacing) - 1;
  art.AdjustSpacingToBox();
  EXPECT_EQ(art.Spacing[0], kept);

  // One character: spacing changes nothing, the box is only refitted.
  GraphTEXT one(0, 0, 50, 50);
  MakeArt(one, u"Q");
  one.AdjustSpacingToBox();
  EXPECT_EQ(one.Spacing[0], 0);
  EXPECT_EQ(one._Right - one._Left, 64);
  EXPECT_EQ(one._Bottom - one._Top, 128);

  // An empty text is one unit long and never divides by zero.
  GraphTEXT empty(0, 0, 50, 50);
  empty.FitWidthScale();
  empty.AdjustSpacingToBox();
  EXPECT_EQ(empty.WidthScale, 0x4000);
  EXPECT_EQ(empty._Right - empty._Left, 1);

  // A stored scale and a box whose width is far past 32 bits once scaled
  // fit without overflow: the scale is held to the 32-bit range.
  GraphTEXT far(0, 0, 50, 50);
  MakeArt(far, u"Q");
  far.WidthScale = 0x3F000000;
  far._Right = INT_MIN;
  far.FitWidthScale();
  EXPECT_LE(far.WidthScale, 0);
}

TEST_F(ArtTextTEST, HandlesGeometryAndScaling) {
  // A corner drag keeps the proportions: the height chooses the size, the
  // width follows the run at that size.
  GraphTEXT art(10, 20, 11, 21);
  MakeArt(art, u"ABCD");
  art.FitBoxToText();
  const int w0 = art._Right - art._Left, h0 = art._Bottom - art._Top;
  std::int32_t dx = 5, dy = h0 - 256;  // handle 2 moves the top edge
  art.ConstrainHandle(2, dx, dy);
  EXPECT_EQ(dx, art.MeasureRun(256, art.Spacing) - w0);
  EXPECT_EQ(dy, h0 - 256) << "dy stays";
  dx = 0;
  dy = 128;
  art.ConstrainHandle(4, dx, dy);
  EXPECT_EQ(dx, 512 - w0);
  std::int32_t keep = 9;
  std::int32_t keepY = 9;
  art.ConstrainHandle(6, keep, keepY);
  EXPECT_EQ(keep, 9);
  // Vertical: the width chooses the size, dy follows at handle 3.
  art.Orientation = 1;
  art.FitBoxToText();
  dx = -128;  // the left edge moves out
  dy = 0;
  art.ConstrainHandle(3, dx, dy);
  EXPECT_EQ(dx, -128);
  EXPECT_EQ(dy, 512 - 256);

  // Dragging corner 4 sets the size from the height and refits; a middle
  // handle along the run fits the spacing, across it the width scale.
  GraphTEXT h(0, 0, 1, 1);
  MakeArt(h, u"ABCD");
  h.FitBoxToText();
  h.DragHandle(4, 0, 128, 0);
  EXPECT_EQ(h.Size, 256);
  EXPECT_EQ(h._Right - h._Left, 512);
  h.DragHandle(7, 0, -128, 0);
  EXPECT_EQ(h.Size, 128);
  EXPECT_EQ(h.WidthScale, 0x8000) << "the width along the run stays";
  h.DragHandle(6, 200, 0, 0);
  EXPECT_GT(h.Spacing[0], 0);

  GeometryRECORD g;
  g.X = 5;
  g.Y = 6;
  g.Width = 300;
  g.Height = 20;
  h.SetGeometry(g);
  EXPECT_EQ(h.Size, 160);
  EXPECT_EQ(h._Bottom - h._Top, 160);

  // Scaling: the size follows y, the width scale and the spacing follow x.
  GraphTEXT s(0, 0, 32, 16);
  MakeArt(s, u"AB");
  s.Spacing[0] = 0x1000;
  s.ScaleAbout(0, 0, 3, 1, 2, 1);
  EXPECT_EQ(s.Size, 256);
  EXPECT_EQ(s.WidthScale, 0x6000);
  EXPECT_EQ(s.Spacing[0], 0x1800);
  // Zero denominators and a zero size keep what they cannot compute.
  s.ScaleAbout(0, 0, 1, 0, 1, 0);
  EXPECT_EQ(s.Size, 256);
  EXPECT_EQ(s.WidthScale, 0x6000);
  s.ScaleAbout(0, 0, 1, 1, 0, 1);
  EXPECT_EQ(s.Size, 256);
}

TEST_F(ArtTextTEST, BoundRectangle) {
  // 40 x 16 pixels at (10, 20); the cell is 16 pixels along the run, half
  // of it 8.
  GraphTEXT art(10, 20, 50, 36);
  MakeArt(art, u"AB");
  EXPECT_EQ(Box(art.GetBoundRect()), Box(RECT{10, 20, 58, 36})) << "half a cell more at the end of the run";
  art.Orientation = 1;
  EXPECT_EQ(Box(art.GetBoundRect()), Box(RECT{10, 20, 50, 44}));
  art.Orientation = 0;
  // Negative spacing widens only with an effect above kind 1: by half of
  // the cell times the fraction at each end.
  art.Spacing[1] = -0x4000;
  EXPECT_EQ(Box(art.GetBoundRect()), Box(RECT{10, 20, 58, 36}));
  art.Effect.reset(new TextEFFECT);
  art.Effect->Kind = 2;
  art.Effect->Params[0] = 0x1000;  // a quarter of the size: 4 pixels
  EXPECT_EQ(Box(art.GetBoundRect()), Box(RECT{10 - 8 - 4, 20 - 4, 58 + 8 + 4, 36 + 4}));
  art.ArtFlags = ART_EFFECT_INSIDE;
  EXPECT_EQ(Box(art.GetBoundRect()), Box(RECT{10 - 8, 20, 58 + 8, 36}));
  // Turned a quarter about the centre of the object's own box (30, 28):
  // the extended end (x 10..58) now points up.
  art.Effect.reset();
  art.Spacing[1] = 0;
  art.ArtFlags = 0;
  art.Angle = std::numbers::pi / 2;
  const RECT turned = art.GetBoundRect();
  EXPECT_NEAR(turned.left, 22, 1);
  EXPECT_NEAR(turned.right, 38, 1);
  EXPECT_NEAR(turned.top, 0, 1);
  EXPECT_NEAR(turned.bottom, 48, 1);
}

TEST_F(ArtTextTEST, TransformTurnsAboutTheCentre) {
  GraphTEXT art(10, 20, 50, 36);
  WorldXFORM m;
  EXPECT_EQ(ArtTextTransform(&art, &m), 0);
  art.Angle = std::numbers::pi / 2;
  ASSERT_EQ(ArtTextTransform(&art, &m), 1);
  const POINT c = art.GetCenter();
  auto map = [&](double x, double y) {
    return std::pair<double, double>{x * m.m11 + y * m.m21 + m.dx, x * m.m12 + y * m.m22 + m.dy};
  };
  const auto centre = map(c.x, c.y);
  EXPECT_NEAR(centre.first, c.x, 0.5);
  EXPECT_NEAR(centre.second, c.y, 0.5);
  // A point right of the centre goes up on screen (counter-clockwise).
  const auto right = map(c.x + 80, c.y);
  EXPECT_NEAR(right.first, c.x, 0.5);
  EXPECT_NEAR(right.second, c.y - 80, 0.5);
  art.Angle = 0;
  art.LeanAng = std::atan(0.5);
  ASSERT_EQ(ArtTextTransform(&art, &m), 1);
  EXPECT_NEAR(m.m21, 0.5, 1e-6);
  EXPECT_NEAR(map(c.x, c.y + 16).first, c.x + 8, 0.5);
}

// Records the characters drawn with the layer word and colour in effect.
struct ArtRecordingDC : DeviceCONTEXT {
  struct CHAR {
    std::int32_t x, y;
    std::uint32_t code, layer, colour;
    std::int32_t windowExt;
  };
  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override {
    chars.push_back({x, y, code, effectKind, colourSlots[0], windowExtX});
  }
  std::vector<CHAR> chars;
};

TEST_F(ArtTextTEST, LayeredEffectDrawsOnePassPerLayer) {
  ResetScratchArena();
  GraphTEXT art(10, 20, 50, 36);
  MakeArt(art, u"AB");
  art.Effect.reset(new TextEFFECT);
  art.Effect->Kind = 0x0203;
  art.Effect->Colors[0].R = 0xFFFF;
  art.ArtFlags = ART_LAYER_PASSES;
  ArtRecordingDC dc;
  art.Draw(&dc, 0, 1);
  ASSERT_EQ(dc.chars.size(), 4u);
  const std::uint32_t layers[4] = {3, 3, 2, 2};
  const std::int32_t xs[4] = {80, 80 + 64, 80, 80 + 64};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dc.chars[i].layer, layers[i]) << i;
    EXPECT_EQ(dc.chars[i].x, xs[i]) << i;
    EXPECT_EQ(dc.chars[i].y, 160);
    EXPECT_EQ(dc.chars[i].code, i % 2 ? u'B' : u'A');
    EXPECT_EQ(dc.chars[i].windowExt, 8) << "positions in 1/8 pixel";
    EXPECT_EQ(dc.chars[i].colour, 0xFF0000u);
  }
  EXPECT_EQ(dc.windowExtX, 1) << "the extents are put back";
  EXPECT_EQ(ScratchGeneration() > 0, true);
  // Without the flag the whole kind goes in one pass; vertical runs stack.
  dc.chars.clear();
  art.ArtFlags = 0;
  art.Orientation = 1;
  art.Draw(&dc, 0, 1);
  ASSERT_EQ(dc.chars.size(), 2u);
  EXPECT_EQ(dc.chars[0].layer, 0x0203u);
  EXPECT_EQ(dc.chars[1].x, 80);
  EXPECT_EQ(dc.chars[1].y, 160 + 64);
  // Turned, the device's transform is put back afterwards.
  art.Angle = 0.5;
  art.Draw(&dc, 0, 1);
  EXPECT_EQ(dc.world.m11, 1.0f);
  EXPECT_EQ(dc.world.m21, 0.0f);
  EXPECT_EQ(art.GetEffectDeviceColor(), 0x02FF0000u) << "red as the device takes it";
}

TEST_F(ArtTextTEST, ThroughATitleFile) {
  VelmoraDoc doc;
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "P";
  page->m_nFlags |= LF_LOADED;
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_nClassCode = CLS_GRAPHTEXT;
  auto* art = new GraphTEXT(20, 30, 120, 46);
  MakeArt(*art, u"Title");
  art->Effect.reset(new TextEFFECT);
  art->Effect->Kind = 3;
  art->Spacing[2] = 77;
  node->SetObject(art);
  const std::string folder = qztest::MakeTempFolder("arttext");
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, folder + "/t.qzr"));
  VelmoraDoc opened;
  ASSERT_EQ(opened.OpenRuntimeTitle((folder + "/t.qzr").c_str()), 1);
  PageNODE* back = opened.GetFirstPage();
  ASSERT_NE(back, nullptr);
  back->LoadContent();
  auto* object = static_cast<ObjectNODE*>(back->GetFirstChild());
  ASSERT_NE(object, nullptr);
  auto* loaded = dynamic_cast<GraphTEXT*>(object->GetObject());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Count, 5);
  EXPECT_EQ(loaded->Text[4], u'e');
  ASSERT_NE(loaded->Effect, nullptr);
  EXPECT_EQ(loaded->Effect->Kind, 3u);
  EXPECT_EQ(loaded->Spacing[2], 77);
  EXPECT_EQ(loaded->_Right, 120 * 8);
  // A copy owns its own text and effect.
  GraphTEXT copy;
  copy.Assign(loaded);
  EXPECT_EQ(copy.Count, 5);
  EXPECT_NE(copy.Text.get(), loaded->Text.get());
  EXPECT_NE(copy.Effect.get(), loaded->Effect.get());
  EXPECT_EQ(copy.Spacing[2], 77);
}

// Real glyphs of an installed face: the ink lies along the run, in both
// orientations.
class ArtTextGlyphTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCodePageModule(GetCodePage936Module());
    InitFontTableWith("/nonexistent-font-folder/", FontKEYWORDS{});
    ResetScratchArena();
  }
  void TearDown() override {
    FreeFontTable();
    ResetCodePageModule();
  }
};

TEST_F(ArtTextGlyphTEST, InkFollowsTheRunInBothOrientations) {
  const WinFontRECORD* sans = nullptr;
  for (const WinFontRECORD& r : TheFontTable().records)
    if (std::string(r.displayName) == "Liberation Sans") sans = &r;
  if (!sans) GTEST_SKIP() << "Liberation Sans is not installed";
  for (int vertical = 0; vertical < 2; ++vertical) {
    SCOPED_TRACE(vertical);
    GraphTEXT art(30, 20, 31, 21);
    const std::u16string text = u"HHHH";
    art.SetText(reinterpret_cast<const WCHAR*>(text.data()), 4);
    art.FontId = 0;
    art.WesternFontId = sans->fontId;
    art.Size = 40 * 8;
    art.Orientation = static_cast<BYTE>(vertical);
    art.FitBoxToText();
    GlyphDC dc(400, 400);
    dc.mappingActive = 1;
    art.Draw(&dc, 0, 1);
    const RECT ink = dc.InkBox(0x000000);
    ASSERT_GE(ink.left, 0) << "something was drawn";
    const RECT box = art.GetPixelRect();
    const int along = vertical ? ink.bottom - ink.top : ink.right - ink.left;
    const int across = vertical ? ink.right - ink.left : ink.bottom - ink.top;
    EXPECT_GT(along, 2 * across) << "four characters in a row";
    EXPECT_GE(ink.left, box.left - 2);
    EXPECT_GE(ink.top, box.top - 2);
    EXPECT_LE(ink.right, box.right + 4);
    EXPECT_LE(ink.bottom, box.bottom + 4);
    EXPECT_EQ(dc.At(box.left + 1, box.bottom + 30), GlyphDC::kPaper);
  }
}

}  // namespace
