// The text hook of window devices: which characters it takes, the font it
// makes and how it batches a line into ExtTextOutA runs.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/FontDirectory.h"
#include "render/GlyphLookup.h"
#include "render/WinDcTXT.h"

namespace {

constexpr DWORD kFaceId = 0x05001234;

struct OUTCALL {
  bool ext;
  int x, y;
  std::string text;
  std::vector<INT> advances;
};
std::vector<OUTCALL> g_calls;

BOOL RecordExt(HDC, int x, int y, UINT, const RECT*, LPCSTR text, UINT n, const INT* adv) {
  g_calls.push_back({true, x, y, std::string(text, n), std::vector<INT>(adv, adv + n)});
  return TRUE;
}
BOOL RecordPlain(HDC, int x, int y, LPCSTR text, int n) {
  g_calls.push_back({false, x, y, std::string(text, static_cast<std::size_t>(n)), {}});
  return TRUE;
}

DWORD Encode(DWORD code, int) { return code < 0x80 ? code : 0x10000; }
bool Describe(const void*, WinDcFACE* out) {
  *out = WinDcFACE{};
  std::strcpy(out->logFont.lfFaceName, "Arial");
  out->logFont.lfHeight = -256;
  out->flags = 0x8;  // a device font: drawn by the hook even without an owner device
  out->baselineFactor = 0;
  return true;
}
std::int32_t Advance(const void*, DWORD, const GlyphSPEC* spec) { return spec->width / 2; }
int HasChar(const FontENTRY*, DWORD, DWORD) { return 1; }

class WinDcTXTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    ResetWinDcTXT();
    ResetFontDirectory();
    ResetGlyphLookup();
    WinDcTxtSERVICES services;
    services.encode = Encode;
    services.describe = Describe;
    SetWinDcTxtServices(&services);
    WinDcTxtOUTPUT output;
    output.extTextOut = RecordExt;
    output.textOut = RecordPlain;
    SetWinDcTxtOutput(&output);
    GlyphSourceHOOKS hooks;
    hooks.hasChar = HasChar;
    hooks.advance = Advance;
    InstallGlyphSourceHooks(&hooks);
    entries_[0] = VctFontENTRY{kFaceId, 0, &entries_, 1024, 0x100 | 0x200};
    RegisterVectorFonts(entries_, 1);
    dc_ = CreateCompatibleDC(nullptr);
    state_.spec.width = state_.spec.height = 20;
    state_.spec.westernFont = kFaceId;
    state_.spec.font = kFaceId;
  }
  void TearDown() override {
    ResetWinDcTXT();
    ResetFontDirectory();
    ResetGlyphLookup();
    DeleteDC(dc_);
  }
  HDC dc_ = nullptr;
  VctFontENTRY entries_[1];
  DcTextSTATE state_;
};

TEST_F(WinDcTXTTest, MirroredOrShearedOrNonPlainCharactersAreDeclined) {
  WinDcTXT hook(dc_, nullptr);
  DcTextSTATE mirrored = state_;
  mirrored.spec.orientation = 0x40;
  EXPECT_EQ(hook.DrawChar(10, 10, &mirrored, 'A', 6), 0);
  EXPECT_EQ(hook.currentFont, nullptr) << "no font is made for a declined character";
  EXPECT_EQ(hook.DrawChar(10, 10, &state_, 'A', 6 | 1), 0) << "a mirroring matrix";
  DcTextSTATE outlined = state_;
  outlined.effectKind = 2;
  EXPECT_EQ(hook.DrawChar(10, 10, &outlined, 'A', 6), 0);
  EXPECT_EQ(hook.DrawChar(10, 10, &state_, 0x4E00, 6), 0) << "not in a Windows face";

  DcTextSTATE sheared = state_;
  sheared.spec.matrix[2] = 0x4000;  // the y axis leans: not a rotation
  EXPECT_EQ(hook.DrawChar(10, 10, &sheared, 'A', 6), 0);
  EXPECT_EQ(hook.DrawChar(30, 10, &sheared, 'B', 0), 0) << "still sheared until the state changes";
  EXPECT_EQ(hook.DrawChar(30, 10, &state_, 'B', 6), 1);
}

TEST_F(WinDcTXTTest, OneLineGoesOutAsOneRun) {
  WinDcTXT hook(dc_, nullptr);
  hook.BeginBatch();
  EXPECT_EQ(hook.DrawChar(10, 20, &state_, 'A', 6), 1);
  EXPECT_EQ(hook.DrawChar(25, 20, &state_, 'B', 0), 1);
  EXPECT_EQ(hook.DrawChar(31, 20, &state_, 'C', 0), 1);
  EXPECT_TRUE(g_calls.empty()) << "queued until the batch ends";
  hook.EndBatch();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(g_calls[0].ext);
  EXPECT_EQ(g_calls[0].text, "ABC");
  EXPECT_EQ(g_calls[0].x, 10);
  EXPECT_EQ(g_calls[0].advances, (std::vector<INT>{15, 6, 0}));
}

TEST_F(WinDcTXTTest, RunsBreakAtAStepBackALineChangeAndTheEndOfBatching) {
  const struct {
    const char* name;
    int x2, y2;
    std::vector<std::string> runs;
  } cases[] = {
      {"left of the last", 5, 20, {"A", "B"}},
      {"same x", 10, 20, {"A", "B"}},
      {"another line", 30, 40, {"A", "B"}},
      {"same line", 30, 20, {"AB"}},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    WinDcTXT hook(dc_, nullptr);
    hook.BeginBatch();
    hook.DrawChar(10, 20, &state_, 'A', 6);
    hook.DrawChar(c.x2, c.y2, &state_, 'B', 0);
    hook.EndBatch();
    std::vector<std::string> runs;
    for (const auto& call : g_calls) runs.push_back(call.text);
    EXPECT_EQ(runs, c.runs) << c.name;
  }
  // Without batching every character goes out alone.
  g_calls.clear();
  WinDcTXT hook(dc_, nullptr);
  hook.DrawChar(10, 20, &state_, 'A', 6);
  hook.DrawChar(30, 20, &state_, 'B', 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_FALSE(g_calls[0].ext);
}

// Values of the form 0x80xx go out as their low byte alone, but their lead
// byte is 0x80: such a character is drawn by itself, never in a run. A
// one-byte value 0x80 has no lead byte and batches like any other.
DWORD EncodeWithMarks(DWORD code, int) {
  if (code == 0x2116) return 0x8041;  // goes out as 'A' with lead 0x80
  if (code == 0x20AC) return 0x80;    // one byte 0x80
  return code < 0x80 ? code : 0x10000;
}

TEST_F(WinDcTXTTest, AValueWithLead0x80IsKeptOutOfARun) {
  WinDcTxtSERVICES services;
  services.encode = EncodeWithMarks;
  services.describe = Describe;
  SetWinDcTxtServices(&services);
  WinDcTXT hook(dc_, nullptr);
  hook.BeginBatch();
  EXPECT_EQ(hook.DrawChar(10, 20, &state_, 'X', 6), 1);
  EXPECT_EQ(hook.DrawChar(20, 20, &state_, 0x2116, 0), 1);
  EXPECT_EQ(hook.DrawChar(30, 20, &state_, 'Y', 0), 1);
  EXPECT_EQ(hook.DrawChar(40, 20, &state_, 0x20AC, 0), 1);
  EXPECT_EQ(hook.DrawChar(50, 20, &state_, 'Z', 0), 1);
  hook.EndBatch();
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_TRUE(g_calls[0].ext);
  EXPECT_EQ(g_calls[0].text, "X");
  EXPECT_FALSE(g_calls[1].ext) << "the 0x80xx value is drawn alone";
  EXPECT_EQ(g_calls[1].text, "A");
  EXPECT_EQ(g_calls[1].x, 20);
  EXPECT_TRUE(g_calls[2].ext);
  EXPECT_EQ(g_calls[2].text, "Y\x80Z");
  EXPECT_EQ(g_calls[2].advances, (std::vector<INT>{10, 10, 0}));
}

// Drawing code around the hook selects its own fonts and puts back what it
// found, so the device may no longer hold the hook's font when the next one
// is made: every font the hook made is deleted by the time it is released,
// and a font it did not make is never deleted by it.
TEST_F(WinDcTXTTest, EveryFontTheHookMadeIsFreedAndNoOther) {
  HGDIOBJ stock = GetCurrentObject(dc_, OBJ_FONT);
  LOGFONTA lf{};
  lf.lfHeight = -20;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT theirs = CreateFontIndirectA(&lf);
  std::vector<HFONT> made;
  {
    WinDcTXT hook(dc_, nullptr);
    ASSERT_EQ(hook.DrawChar(10, 20, &state_, 'A', 6), 1);
    made.push_back(hook.currentFont);
    // Code around the hook: its own font in, then what it found put back.
    HGDIOBJ found = SelectObject(dc_, theirs);
    EXPECT_EQ(found, made[0]);
    SelectObject(dc_, stock);
    ASSERT_EQ(hook.DrawChar(30, 20, &state_, 'B', 6), 1);
    made.push_back(hook.currentFont);
    // Its own font put in, and the hook's next font replaces it.
    SelectObject(dc_, theirs);
    ASSERT_EQ(hook.DrawChar(50, 20, &state_, 'C', 6), 1);
    made.push_back(hook.currentFont);
    EXPECT_EQ(GetObjectType(theirs), static_cast<DWORD>(OBJ_FONT)) << "not the hook's to delete";
    hook.ReleaseFont();
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), stock) << "the font the device had goes back";
  }
  for (HFONT f : made) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetObjectType(f), 0u) << "a font the hook made was left behind";
  }
  EXPECT_EQ(GetObjectType(theirs), static_cast<DWORD>(OBJ_FONT));
  DeleteObject(theirs);
}

TEST_F(WinDcTXTTest, ARunGoesOutOnceItHoldsMoreThan255Bytes) {
  WinDcTXT hook(dc_, nullptr);
  hook.BeginBatch();
  for (int i = 0; i < 300; ++i) hook.DrawChar(10 + i, 20, &state_, 'A' + i % 26, i == 0 ? 6 : 0);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0].text.size(), 256u);
  EXPECT_EQ(g_calls[0].advances.back(), 0);
  hook.EndBatch();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].text.size(), 44u);
  EXPECT_EQ(g_calls[1].x, 10 + 256);
}

TEST_F(WinDcTXTTest, RotatedTextMakesAnEscapedFontAndDrawsAlone) {
  WinDcTXT hook(dc_, nullptr);
  DcTextSTATE turned = state_;
  const double a = 30.0 * 3.14159265358979323846 / 180.0;
  turned.spec.matrix[0] = static_cast<std::int32_t>(std::lround(std::cos(a) * 65536));
  turned.spec.matrix[1] = static_cast<std::int32_t>(std::lround(-std::sin(a) * 65536));
  turned.spec.matrix[2] = static_cast<std::int32_t>(std::lround(std::sin(a) * 65536));
  turned.spec.matrix[3] = static_cast<std::int32_t>(std::lround(std::cos(a) * 65536));
  hook.BeginBatch();
  EXPECT_EQ(hook.DrawChar(10, 20, &turned, 'A', 6), 1);
  EXPECT_EQ(hook.angle, 300);
  EXPECT_EQ(hook.sheared, 0);
  ASSERT_NE(hook.currentFont, nullptr);
  LOGFONTA lf{};
  ASSERT_GT(GetObjectA(hook.currentFont, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfEscapement, 300);
  EXPECT_EQ(lf.lfHeight, -20);
  ASSERT_EQ(g_calls.size(), 1u) << "turned text is not batched";
  EXPECT_FALSE(g_calls[0].ext);
  hook.EndBatch();
  hook.ReleaseFont();
  EXPECT_EQ(hook.currentFont, nullptr);
}

// Through the platform's own text output: the run lands on the surface in the
// text colour, and a run and single characters draw the same pixels.
TEST_F(WinDcTXTTest, RunsReachTheSurfaceLikeSingleCharacters) {
  SetWinDcTxtOutput(nullptr);
  GdiSurface batched, single;
  for (GdiSurface* s : {&batched, &single}) {
    s->Resize(120, 60);
    std::fill(s->pixels.begin(), s->pixels.end(), 0xFFFFFFu);
  }
  HDC a = GdiCreateSurfaceDC(&batched), b = GdiCreateSurfaceDC(&single);
  SetBkMode(a, TRANSPARENT);
  SetBkMode(b, TRANSPARENT);
  DcTextSTATE red = state_;
  red.colour = 0xFF0000;
  {
    WinDcTXT hook(a, nullptr);
    hook.BeginBatch();
    hook.DrawChar(10, 10, &red, 'H', 6);
    hook.DrawChar(30, 10, &red, 'I', 0);
    hook.EndBatch();
  }
  {
    WinDcTXT hook(b, nullptr);
    hook.DrawChar(10, 10, &red, 'H', 6);
    hook.DrawChar(30, 10, &red, 'I', 0);
  }
  GdiDeleteSurfaceDC(a);
  GdiDeleteSurfaceDC(b);
  int inked = 0;
  for (std::uint32_t p : batched.pixels) inked += (p & 0xFFFFFF) == 0xFF0000;
  EXPECT_GT(inked, 20) << "text in the text colour";
  EXPECT_EQ(batched.pixels, single.pixels);
}

}  // namespace
