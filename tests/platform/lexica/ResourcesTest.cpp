#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/afx/String.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/lexica/DialogTemplate.h"
#include "platform/lexica/Resources.h"
#include "platform/user/Input.h"

namespace {

// The libraries the build puts next to the program.
class LexicaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::ResetModules();
    qz::ResetResourceCaches();
    qz::SetProgramPathOverride(std::string(QZ_BINARY_DIR) + "/bin/qzplayer");
    zh = LoadLibraryA("lexica_zh.dll");
    en = LoadLibraryA("LEXICA_EN.DLL");
    ASSERT_NE(zh, nullptr) << "lexica_zh.dll is built into " QZ_BINARY_DIR "/bin";
    ASSERT_NE(en, nullptr);
  }
  void TearDown() override {
    qz::ResetResourceCaches();
    qz::ResetModules();
  }
  std::string Text(HINSTANCE h, UINT id) {
    char buf[512];
    int n = LoadStringA(h, id, buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n));
  }
  HMODULE zh = nullptr;
  HMODULE en = nullptr;
};

TEST_F(LexicaTest, TextsInTheTitleEncoding) {
  EXPECT_EQ(zh->kind, HINSTANCE__::Kind::Resource);
  EXPECT_EQ(Text(en, 142), "Page ");
  EXPECT_EQ(Text(zh, 142), "\xd2\xb3");          // GBK of the CJK word for page
  EXPECT_EQ(Text(zh, 4095), "\xa1\xa1");         // the full-width blank
  EXPECT_EQ(Text(en, 16129), "Script error");
  EXPECT_EQ(Text(en, 5408), Text(zh, 5408));
  // Every id that start-up and the error reports use is present in both.
  for (UINT id : {142u, 4095u, 4104u, 5408u, 8576u, 8884u, 9072u, 9073u, 9074u, 9075u, 16129u, 16130u, 16131u,
                  16132u, 61697u, 8352u, 8368u}) {
    EXPECT_FALSE(Text(en, id).empty()) << id;
    EXPECT_FALSE(Text(zh, id).empty()) << id;
  }
  // The format text takes a text, a number and a text.
  char msg[300];
  std::snprintf(msg, sizeof msg, Text(en, 16130).c_str(), "Object", 12, "Syntax error");
  EXPECT_NE(std::string(msg).find("line 12"), std::string::npos);
}

// Every text the program loads by a fixed id, and the message of every
// status the script language reports, is present and not empty in both
// libraries.
TEST_F(LexicaTest, EveryTextTheProgramLoadsIsInBothLibraries) {
  std::vector<UINT> ids = {
      // start-up, title files and the new-title dialog
      142, 192, 4095, 4096, 4100, 4101, 4102, 4103, 4104, 4105, 4106, 4107, 4108, 4150, 4176, 5408, 8412, 8576,
      8673, 8752, 8753, 8882, 8883, 8884, 9489, 61697, 61732,
      // the media error box
      4147,
      // script error reports and their contexts
      9025, 9072, 9073, 9074, 9075, 9076, 16129, 16130, 16131, 16132,
      // picture file lists
      8352, 8368};
  // The statuses of the compiler, the interpreter and the built-ins.
  for (UINT s = 0x4002; s <= 0x4061; ++s) {
    const UINT unused[] = {0x400B, 0x4015, 0x4022, 0x403B, 0x4040, 0x4055, 0x405B, 0x405C, 0x405D, 0x405E, 0x405F};
    if (std::find(std::begin(unused), std::end(unused), s) == std::end(unused)) ids.push_back(s);
  }
  for (UINT s : {0x4500u, 0x4501u, 0x4502u}) ids.push_back(s);
  for (UINT id : ids) {
    EXPECT_FALSE(Text(en, id).empty()) << "lexica_en " << id;
    EXPECT_FALSE(Text(zh, id).empty()) << "lexica_zh " << id;
  }
  // The error context puts the object's name in quotes of its own.
  EXPECT_EQ(Text(en, 9072) + "\"Btn\"," + Text(en, 9073), "Object \"Btn\", condition");
  // A page's context reads as an object's does, and a PUBLIC function that
  // failed follows the context of the script that called it.
  EXPECT_EQ(Text(en, 142) + "\"Main\"," + Text(en, 9075), "Page \"Main\", response program");
  EXPECT_EQ(Text(en, 9072) + "\"Btn\"," + Text(en, 9073) + "," + Text(en, 9025),
            "Object \"Btn\", condition, public function");
  EXPECT_EQ(Text(en, 0x4044), "Division by zero.");
}

TEST_F(LexicaTest, StringCountsListsAndMissingIds) {
  int count = std::atoi(Text(en, 8352).c_str());
  EXPECT_GT(count, 0);
  EXPECT_LT(8352 + count, 8368);
  // Entries 1 on name extensions after their first character; the format
  // numbers run parallel.
  for (int i = 2; i <= count; ++i) EXPECT_EQ(Text(en, 8352 + static_cast<UINT>(i)).substr(0, 2), "*.");
  EXPECT_EQ(std::atoi(Text(en, 8368).c_str()), count);
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(LoadStringA(en, 65000, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // Cut to the buffer, always terminated.
  EXPECT_EQ(LoadStringA(en, 16129, buf, 7), 6);
  EXPECT_STREQ(buf, "Script");
  EXPECT_EQ(LoadStringA(nullptr, 142, buf, sizeof buf), 0);

  // CString reads from the resource library loaded last.
  CString s;
  EXPECT_TRUE(s.LoadString(142));
  EXPECT_EQ(s, "Page ");
  FreeLibrary(en);
  EXPECT_TRUE(s.LoadString(142));
  EXPECT_EQ(s, "\xd2\xb3");
  FreeLibrary(zh);
  EXPECT_FALSE(s.LoadString(142));
  EXPECT_TRUE(s.IsEmpty());
  en = zh = nullptr;
}

int BlackPixels(HBITMAP bm, int w, int h) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  int black = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) black += GetPixel(dc, x, y) == RGB(0, 0, 0);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return black;
}

TEST_F(LexicaTest, BitmapsHaveTheirSizeAndPixels) {
  // The fade brushes: phase k shows the new image in (k + 1) eighths.
  for (int k = 0; k < 7; ++k) {
    HBITMAP bm = LoadBitmapA(zh, MAKEINTRESOURCEA(5000 + k));
    ASSERT_NE(bm, nullptr) << k;
    BITMAP info{};
    ASSERT_EQ(GetObjectA(bm, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 8);
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(BlackPixels(bm, 8, 8), (k + 1) * 8) << k;
    DeleteObject(bm);
  }
  for (int id : {10, 11, 13}) {
    HBITMAP bm = LoadBitmapA(en, MAKEINTRESOURCEA(id));
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    GetObjectA(bm, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 8);
    HBRUSH brush = CreatePatternBrush(bm);
    EXPECT_NE(brush, nullptr);
    DeleteObject(brush);
    DeleteObject(bm);
  }
  HBITMAP pic = LoadBitmapA(en, MAKEINTRESOURCEA(450));
  ASSERT_NE(pic, nullptr);
  BITMAP info{};
  GetObjectA(pic, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 32);
  EXPECT_GT(info.bmBitsPixel, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, pic);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x40, 0x40, 0x40));  // the frame
  EXPECT_EQ(GetPixel(dc, 23, 8), RGB(0xF0, 0xD0, 0x20));  // the sun
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(pic);
  for (int id : {12, 14}) {
    HBITMAP bm = LoadBitmapA(zh, MAKEINTRESOURCEA(id));
    EXPECT_NE(bm, nullptr) << id;
    DeleteObject(bm);
  }
  EXPECT_EQ(LoadBitmapA(en, MAKEINTRESOURCEA(9999)), nullptr);
  EXPECT_EQ(LoadBitmapA(en, "NAMED"), nullptr);
}

TEST_F(LexicaTest, CursorsAreSharedPerId) {
  for (int id = 1000; id <= 1007; ++id) {
    HCURSOR c = LoadCursorA(en, MAKEINTRESOURCEA(id));
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(LoadCursorA(en, MAKEINTRESOURCEA(id)), c);
  }
  EXPECT_EQ(LoadCursorA(en, MAKEINTRESOURCEA(1999)), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), UserStockCursor(IDC_ARROW));
}

TEST_F(LexicaTest, AboutDialogDescription) {
  for (HMODULE h : {en, zh}) {
    HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(100), RT_DIALOG);
    ASSERT_NE(r, nullptr);
    DialogTemplate t;
    std::string error;
    ASSERT_TRUE(qz::ParseDialogTemplate(LockResource(LoadResource(h, r)), SizeofResource(h, r), t, &error)) << error;
    EXPECT_EQ(t.cx, 220);
    ASSERT_FALSE(t.items.empty());
    EXPECT_EQ(t.items.back().kind, "DEFPUSHBUTTON");
    EXPECT_EQ(t.items.back().id, 1);
  }
  SIZE size{};
  CString caption;
  ASSERT_TRUE(qz::ReadDialogFrame(en, MAKEINTRESOURCEA(100), size, caption));
  EXPECT_EQ(size.cx, 330);
  EXPECT_EQ(size.cy, 139);
  EXPECT_EQ(caption, "About qzplayer");
  EXPECT_FALSE(qz::ReadDialogFrame(en, MAKEINTRESOURCEA(101), size, caption));
}

TEST(DialogTemplateTest, MalformedDescriptions) {
  const char* bad[] = {
      "",
      "CAPTION \"x\"\n",
      "DIALOG 0 0 10\n",
      "DIALOG 0 0 10 10\nDIALOG 0 0 10 10\n",
      "DIALOG 0 0 10 10\nCAPTION \"open\n",
      "DIALOG 0 0 10 10\nCONTROL SLIDER 1 0 0 1 1 \"\"\n",
      "DIALOG 0 0 10 10\nCONTROL LTEXT 1 0 0 1 \"\"\n",
      "DIALOG 0 0 10 10\nFONT 9 \"x\" extra\n",
      "DIALOG 0 0 99999 10\n",
  };
  for (const char* text : bad) {
    DialogTemplate t;
    std::string error;
    EXPECT_FALSE(qz::ParseDialogTemplate(text, std::strlen(text), t, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
  const char good[] = "; about\r\nDIALOG 1 2 3 4\r\nCAPTION \"a \\\"b\\\"\"\r\nCONTROL LTEXT -1 0 0 5 5 \"x\\ny\"\r\n";
  DialogTemplate t;
  ASSERT_TRUE(qz::ParseDialogTemplate(good, sizeof good - 1, t, nullptr));
  EXPECT_EQ(t.caption, "a \"b\"");
  EXPECT_EQ(t.items[0].text, "x\ny");
  EXPECT_EQ(t.items[0].id, -1);
}

TEST(PackedDibTest, DamagedBitmapsAreRefused) {
  // A valid 2x2 one-bit DIB, then damaged copies.
  struct Dib {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
    DWORD rows[2];
  } dib{};
  dib.h.biSize = 40;
  dib.h.biWidth = 2;
  dib.h.biHeight = 2;
  dib.h.biPlanes = 1;
  dib.h.biBitCount = 1;
  EXPECT_NE(qz::CheckPackedDib(&dib, sizeof dib), nullptr);
  EXPECT_EQ(qz::CheckPackedDib(&dib, sizeof dib - 1), nullptr);  // rows cut short
  Dib d = dib;
  d.h.biWidth = 0;
  EXPECT_EQ(qz::CheckPackedDib(&d, sizeof d), nullptr);
  d = dib;
  d.h.biBitCount = 3;
  EXPECT_EQ(qz::CheckPackedDib(&d, sizeof d), nullptr);
  d = dib;
  d.h.biClrUsed = 3;
  EXPECT_EQ(qz::CheckPackedDib(&d, sizeof d), nullptr);
  d = dib;
  d.h.biHeight = -70000;
  EXPECT_EQ(qz::CheckPackedDib(&d, sizeof d), nullptr);
  d = dib;
  d.h.biCompression = 1;
  EXPECT_EQ(qz::CheckPackedDib(&d, sizeof d), nullptr);
  d = dib;
  d.h.biSize = 4000;
  EXPECT_EQ(qz::CheckPackedDib(&d, sizeof d), nullptr);
}

}  // namespace

namespace {

// Damaged resources inside a library: each call fails cleanly.
TEST(DamagedResourceTest, BadBitmapsAndCursorsFailCleanly) {
  qz::ResetModules();
  ResourceLibraryWriter w;
  w.Add(2, 1, "too short for a header");
  BYTE cursorTooBig[8] = {0, 2, 1, 0, 0, 0, 0, 0};  // 512 wide
  w.Add(1, 1, cursorTooBig, sizeof cursorTooBig);
  BYTE cursorHotOutside[8 + 4] = {2, 0, 2, 0, 5, 0, 0, 0, 1, 1, 1, 1};
  w.Add(1, 2, cursorHotOutside, sizeof cursorHotOutside);
  BYTE cursorShort[8 + 3] = {2, 0, 2, 0, 0, 0, 0, 0, 1, 1, 1};
  w.Add(1, 3, cursorShort, sizeof cursorShort);
  BYTE cursorGood[8 + 4] = {2, 0, 2, 0, 1, 0, 1, 0, 1, 2, 0, 1};
  w.Add(1, 4, cursorGood, sizeof cursorGood);
  w.Add(6, 7, std::string("ab\0cd", 5));
  HMODULE h = qz::LoadResourceModuleImage(w.Build(1252), "damaged.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadBitmapA(h, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadCursorA(h, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadCursorA(h, MAKEINTRESOURCEA(2)), nullptr);
  EXPECT_EQ(LoadCursorA(h, MAKEINTRESOURCEA(3)), nullptr);
  EXPECT_NE(LoadCursorA(h, MAKEINTRESOURCEA(4)), nullptr);
  char buf[16];
  EXPECT_EQ(LoadStringA(h, 7, buf, sizeof buf), 2);  // a text ends at its first 0 byte
  qz::ResetResourceCaches();
  FreeLibrary(h);
  EXPECT_EQ(qz::LoadResourceModuleImage(std::vector<BYTE>(10, 0), "bad.dll"), nullptr);
}

}  // namespace
