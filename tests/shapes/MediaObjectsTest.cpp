#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/lexica/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/SysColors.h"
#include "player/PictureCache.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "title/ActionScripts.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;
constexpr std::uint32_t kFace = 0xC0C0C0, kGrey = 0x808080;

// 64 x 32 check-mark cells: the images of column c in colour `cells[c]`,
// their masks all black (the cell replaces what lies below).
std::vector<BYTE> CheckMarkDib(const std::uint32_t cells[4]) {
  std::vector<BYTE> dib(40 + 64 * 32 * 3, 0);
  const int32_t header[] = {40, 64, 32};
  std::memcpy(dib.data(), header, sizeof header);
  dib[12] = 1;
  dib[14] = 24;
  for (int y = 0; y < 16; ++y)  // image row, stored bottom-up: rows 16..31 of the file
    for (int x = 0; x < 64; ++x) {
      BYTE* p = &dib[40 + ((31 - y) * 64 + x) * 3];
      const std::uint32_t c = cells[x / 16];
      p[0] = static_cast<BYTE>(c), p[1] = static_cast<BYTE>(c >> 8), p[2] = static_cast<BYTE>(c >> 16);
    }
  return dib;
}

class MediaObjectsTest : public ShapeClassesTest {
 protected:
  void SetUp() override {
    ShapeClassesTest::SetUp();
    SetBackend(std::make_unique<HeadlessBackend>());
    GdiResetForTests();
    ResetPictureCaches();
    ResetMediaObjects();
    folder = qztest::MakeTempFolder("media_objects");
    const std::uint32_t cells[4] = {kGreen, kRed, kBlue, 0xFFFF00};
    ResourceLibraryWriter w;
    const std::vector<BYTE> dib = CheckMarkDib(cells);
    w.Add(2, kCheckMarkBitmap, dib.data(), dib.size());
    ASSERT_TRUE(qztest::WriteHostFile(folder + "/ui_res.dll", w.Build(936)));
    module = LoadLibraryA((folder + "/ui_res.dll").c_str());
    ASSERT_NE(module, nullptr);
    AfxSetResourceHandle(module);
  }
  void TearDown() override {
    ResetMediaObjects();
    ResetPictureCaches();
    AfxSetResourceHandle(nullptr);
    FreeLibrary(module);
    std::filesystem::remove_all(folder);
    GdiResetForTests();
    ResetBackend();
    ShapeClassesTest::TearDown();
  }
  // A picture of red and blue halves, w x h, by its Windows path.
  std::string Halves(const std::string& name, int w, int h) {
    EXPECT_TRUE(qztest::Convert({"-size", std::to_string(w / 2) + "x" + std::to_string(h), "xc:red", "-size",
                                 std::to_string(w - w / 2) + "x" + std::to_string(h), "xc:blue", "+append",
                                 "-type", "TrueColor", "BMP3:" + folder + "/" + name}));
    return folder + "\\" + name;
  }
  std::string folder;
  HMODULE module = nullptr;
};

TEST_F(MediaObjectsTest, DefaultsAndProperties) {
  std::unique_ptr<ScriptBASE> image(CreateTitleObject(CLS_SHAPEIMAGE)), button(CreateTitleObject(CLS_SHAPEBUTTON)),
      anim(CreateTitleObject(CLS_OBJECTANIMATE)), video(CreateTitleObject(CLS_OBJECTVIDEO));
  ASSERT_TRUE(image && button && anim && video);
  int v = 0;
  EXPECT_TRUE(image->GetInt("DispAttr", v) && v == 1);
  EXPECT_TRUE(image->GetInt("TransColor", v) && v == 0xFFFFFF);
  EXPECT_TRUE(button->GetInt("BrushColor1", v) && v == static_cast<int>(GetSysColor(COLOR_BTNFACE)));
  CString caption;
  EXPECT_TRUE(button->GetString("Caption", caption) && caption == "Button");
  EXPECT_EQ(button->SetString("UpImageFile", "up.bmp"), 1);
  EXPECT_TRUE(anim->GetInt("FrameRate", v) && v == 100);
  EXPECT_NE(dynamic_cast<ObjectANIMATE*>(video.get()), nullptr);
  EXPECT_EQ(CreateMediaObject(CLS_SHAPEIMAGE + 1), nullptr);  // the sound object is not one of these
  // Rows added by later versions are neither read nor written before them.
  auto* a = static_cast<ObjectANIMATE*>(anim.get());
  a->HideImage = a->CanOverlay = a->UseOldSize = a->TransColor = 7;
  a->Sound.reset(new SoundSCRIPT("clip.wav"));
  for (DWORD version : {0x10008u, 0x10009u, 0x1000Eu}) {
    auto back = Load(Store(*a, version), CLS_OBJECTANIMATE, version);
    auto* b = dynamic_cast<ObjectANIMATE*>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->TransColor, 7);
    EXPECT_EQ(b->HideImage, version >= 0x10009 ? 7 : 0);
    EXPECT_EQ(b->UseOldSize, version >= 0x1000E ? 7 : 0);
    ASSERT_TRUE(b->Sound);
    EXPECT_EQ(b->Sound->SoundFile, "clip.wav");
  }
  EXPECT_EQ(ImageTypeFromName("."), -1);
  EXPECT_EQ(ImageTypeFromName(""), -1);
  EXPECT_EQ(ImageTypeFromName(nullptr), -1);
  EXPECT_EQ(IsShapeClass(321), 1);
  EXPECT_EQ(IsShapeClass(322), 0);
  EXPECT_EQ(IsShapeClass(619), 1);
}

TEST_F(MediaObjectsTest, LargeOpaquePicturesAreNotCached) {
  const std::string path = Halves("big.bmp", 8, 8);
  const struct {
    int w, h, transparent;
    bool large;
  } cases[] = {{1601, 1600, 0, true}, {1600, 1600, 0, false}, {1601, 1600, 1, false}};
  for (auto& c : cases) {
    ShapeIMAGE p(0, 0, c.w, c.h);
    p.FileName = path.c_str();
    p.DispAttr = 0;
    p.Transparent = c.transparent;
    EXPECT_EQ(p.IsLargePicture(), c.large) << c.w;
    p.LoadImage(nullptr);
    EXPECT_EQ(p.Image == nullptr, c.large) << c.w;
  }
}

TEST_F(MediaObjectsTest, PicturesAreSharedThroughTheCache) {
  const std::string path = Halves("h.bmp", 20, 10);
  ShapeIMAGE natural(5, 5, 15, 10);
  natural.FileName = path.c_str();
  natural.DispAttr = 0;
  natural.LoadImage(nullptr);
  ASSERT_NE(natural.Image, nullptr);
  EXPECT_EQ(natural.Image->m_nWidth, 20);
  EXPECT_EQ(natural.Image->m_nHeight, 10);
  {
    std::unique_ptr<ScriptBASE> copy(CreateTitleObject(CLS_SHAPEIMAGE));
    copy->Assign(&natural);
    EXPECT_EQ(static_cast<ShapeIMAGE*>(copy.get())->Image, natural.Image);
    EXPECT_EQ(natural.Image->m_nUseCount, 2);
  }
  EXPECT_EQ(natural.Image->m_nUseCount, 1);
  // The same file stretched to a box is another entry, decoded at that size.
  ShapeIMAGE stretched(0, 0, 40, 20);
  stretched.FileName = path.c_str();
  stretched.LoadImage(nullptr);
  ASSERT_NE(stretched.Image, nullptr);
  EXPECT_NE(stretched.Image, natural.Image);
  EXPECT_EQ(stretched.Image->m_nWidth, 40);
  EXPECT_EQ(ThePictureCache().GetCount(), 2);
  // A reference given back stays cached until unused entries are freed.
  stretched.ReleaseImage(nullptr);
  EXPECT_EQ(ThePictureCache().GetCount(), 2);
  ThePictureCache().FreeUnused();
  EXPECT_EQ(ThePictureCache().GetCount(), 1);
  // A picture that cannot be decoded is the placeholder entry, for an
  // extension no reader knows as well.
  ShapeIMAGE unknown(0, 0, 10, 10);
  unknown.FileName = (folder + "\\notes.xyz").c_str();
  unknown.LoadImage(nullptr);
  ASSERT_NE(unknown.Image, nullptr);
  EXPECT_EQ(unknown.Image->m_nKind, -1);
  unknown.ReleaseImage(nullptr);
}

TEST_F(MediaObjectsTest, PicturesDrawClippedOrStretched) {
  const std::string path = Halves("d.bmp", 20, 10);
  ShapeSurfaceDC s(60, 40);
  // Natural size in a smaller box: cut, not stretched.
  ShapeIMAGE cut(5, 5, 15, 10);
  cut.FileName = path.c_str();
  cut.DispAttr = 0;
  cut.LoadImage(nullptr);
  cut.Draw(s.dc.get(), 0, 0);
  EXPECT_EQ(s.Px(5, 5), kRed);
  EXPECT_EQ(s.Px(14, 9), kRed);
  EXPECT_EQ(s.Px(15, 9), kWhite);
  EXPECT_EQ(s.Px(14, 10), kWhite);
  // Stretched: decoded at the box size.
  ShapeSurfaceDC t(60, 40);
  ShapeIMAGE box(5, 5, 45, 25);
  box.FileName = path.c_str();
  box.LoadImage(nullptr);
  box.Draw(t.dc.get(), 0, 0);
  EXPECT_EQ(t.Px(24, 24), kRed);
  EXPECT_EQ(t.Px(25, 24), kBlue);
  EXPECT_EQ(t.Px(44, 5), kBlue);
  EXPECT_EQ(t.Px(45, 5), kWhite);
  // The mask pass: an opaque picture covers its box; a transparent one
  // leaves its key-coloured pixels out.
  ShapeSurfaceDC m(60, 40);
  box.Draw(m.dc.get(), 1, 0);
  EXPECT_EQ(m.Px(10, 10), kBlack);
  EXPECT_EQ(m.Px(44, 24), kBlack);
  EXPECT_EQ(m.Px(45, 24), kWhite);
  ShapeIMAGE keyed(5, 5, 45, 25);
  keyed.FileName = path.c_str();
  keyed.Transparent = 1;
  keyed.TransColor = 0xFF0000;
  keyed.LoadImage(nullptr);
  ASSERT_NE(keyed.Image, nullptr);
  ASSERT_NE(keyed.Image->m_hMask, nullptr);
  ShapeSurfaceDC k(60, 40);
  keyed.Draw(k.dc.get(), 1, 0);
  EXPECT_EQ(k.Px(10, 10), kWhite);
  EXPECT_EQ(k.Px(30, 10), kBlack);
  ShapeSurfaceDC kImage(60, 40, kGreen);
  keyed.Draw(kImage.dc.get(), 0, 0);
  EXPECT_EQ(kImage.Px(10, 10), kGreen);
  EXPECT_EQ(kImage.Px(30, 10), kBlue);
}

TEST_F(MediaObjectsTest, PushButtonStates) {
  ShapeBUTTON b(10, 10, 90, 40);
  b.PenColor = 0;
  b.Caption = "OK";
  const struct {
    int state;
    std::uint32_t highlight, shadow;
  } cases[] = {{0, kWhite, kGrey}, {1, kGrey, kFace}};
  for (auto& c : cases) {
    b.CurState = c.state;
    ShapeSurfaceDC s(100, 60);
    b.Draw(s.dc.get(), 0, 0);
    EXPECT_EQ(s.Px(10, 10), kWhite) << "corner left out";
    EXPECT_EQ(s.Px(50, 10), kBlack);
    EXPECT_EQ(s.Px(10, 25), kBlack);
    EXPECT_EQ(s.Px(89, 25), kBlack);
    EXPECT_EQ(s.Px(50, 39), kBlack);
    EXPECT_EQ(s.Px(30, 11), c.highlight) << c.state;
    EXPECT_EQ(s.Px(30, 12), c.highlight) << c.state;
    EXPECT_EQ(s.Px(11, 30), c.highlight) << c.state;
    EXPECT_EQ(s.Px(50, 37), c.shadow) << c.state;
    EXPECT_EQ(s.Px(87, 25), c.shadow) << c.state;
    EXPECT_EQ(s.Px(20, 20), kFace);
    // The caption lies about the middle, one pixel further when pressed.
    int dark = 0, sumX = 0;
    for (int y = 14; y < 36; ++y)
      for (int x = 14; x < 86; ++x)
        if (s.Px(x, y) == kBlack) ++dark, sumX += x;
    ASSERT_GT(dark, 10) << c.state;
    EXPECT_NEAR(sumX / dark, 50 + c.state, 4) << c.state;
  }
  // A caption wider than the face is left out; the mask covers the box.
  b.Caption = "A caption far too long for this button";
  ShapeSurfaceDC s(100, 60);
  b.Draw(s.dc.get(), 0, 0);
  int dark = 0;
  for (int y = 14; y < 36; ++y)
    for (int x = 14; x < 86; ++x) dark += s.Px(x, y) == kBlack;
  EXPECT_EQ(dark, 0);
  ShapeSurfaceDC m(100, 60);
  b.Draw(m.dc.get(), 1, 0);
  EXPECT_EQ(m.Px(10, 10), kBlack);
  EXPECT_EQ(m.Px(89, 39), kBlack);
  EXPECT_EQ(m.Px(90, 39), kWhite);
}

TEST_F(MediaObjectsTest, CheckBoxesAndRadioButtonsDrawTheirCell) {
  const struct {
    int type, state;
    std::uint32_t cell;
  } cases[] = {{BT_CHECK, 0, kGreen}, {BT_CHECK, 1, kRed}, {BT_RADIO, 0, kBlue}, {BT_RADIO, 1, 0xFFFF00}};
  for (auto& c : cases) {
    // 10 wide and 30 high: a 10 x 16 cell, centred vertically.
    ShapeBUTTON b(10, 10, 20, 40);
    b.ButtonType = c.type;
    b.CurState = c.state;
    b.Caption = "";
    ShapeSurfaceDC s(60, 60);
    b.Draw(s.dc.get(), 0, 0);
    EXPECT_EQ(s.Px(10, 17), c.cell) << c.type << c.state;
    EXPECT_EQ(s.Px(19, 32), c.cell);
    EXPECT_EQ(s.Px(20, 20), kWhite);
    EXPECT_EQ(s.Px(15, 16), kWhite);
    EXPECT_EQ(s.Px(15, 33), kWhite);
    // The mask pass keeps only the mask cell: black.
    ShapeSurfaceDC m(60, 60);
    b.Draw(m.dc.get(), 1, 0);
    EXPECT_EQ(m.Px(12, 20), kBlack);
    EXPECT_EQ(m.Px(12, 16), kWhite);
  }
  // The caption follows 20 pixels right of the box's left edge.
  ShapeBUTTON b(10, 10, 150, 40);
  b.ButtonType = BT_CHECK;
  b.Caption = "Sound";
  b.PenColor = 0;
  ShapeSurfaceDC s(200, 60);
  b.Draw(s.dc.get(), 0, 0);
  int left = 1000;
  for (int y = 10; y < 40; ++y)
    for (int x = 27; x < 150; ++x)
      if (s.Px(x, y) == kBlack) left = std::min(left, x);
  EXPECT_GE(left, 30);
  EXPECT_LT(left, 36);
}

TEST_F(MediaObjectsTest, ButtonsWithPictures) {
  const std::string up = Halves("up.bmp", 20, 10);
  ShapeBUTTON b(10, 10, 60, 40);
  b.UseImage = 1;
  b.UpImageFile = up.c_str();
  b.DownImageFile = (folder + "\\missing.bmp").c_str();
  b.DownImageFile = "";
  b.LoadImages(nullptr);
  ASSERT_NE(b.UpImage, nullptr);
  EXPECT_EQ(b.DownImage, nullptr);
  ShapeSurfaceDC s(80, 60);
  b.Draw(s.dc.get(), 0, 0);
  EXPECT_EQ(s.Px(10, 10), kRed);
  EXPECT_EQ(s.Px(29, 19), kBlue);
  EXPECT_EQ(s.Px(30, 19), kWhite);  // natural size, not stretched
  ShapeSurfaceDC m(80, 60);
  b.Draw(m.dc.get(), 1, 0);
  EXPECT_EQ(m.Px(29, 19), kBlack);
  EXPECT_EQ(m.Px(30, 19), kWhite);
  // Pressed without a down picture: nothing at all.
  b.CurState = 1;
  ShapeSurfaceDC p(80, 60);
  b.Draw(p.dc.get(), 0, 0);
  b.Draw(p.dc.get(), 1, 0);
  EXPECT_EQ(p.Px(10, 10), kWhite);
  EXPECT_EQ(p.Px(29, 19), kWhite);
  // Turning pictures off gives them back.
  b.UseImage = 0;
  b.LoadImages(nullptr);
  EXPECT_EQ(b.UpImage, nullptr);
}

}  // namespace

namespace {

// The extension list handed over from the resource library decides the
// picture kind; without it the built-in table does.
TEST(PictureExtensions, ListsHandedOverDecideTheKind) {
  char all[] = "*.*", odd[] = "*.xyz;.abc", bmp[] = "*.bmp", tif[] = "*.tif";
  char f0[] = "0", f9[] = "9", f3[] = "3";
  char* entries[] = {all, odd, bmp, tif, nullptr};
  char* formats[] = {f0, f9, f3, nullptr};  // no format for the last entry
  SetPictureExtensionLists(entries, formats, 4);
  const struct {
    const char* ext;
    int kind;
  } cases[] = {{".ABC", 8}, {".xyz", 8}, {".bmp", 2}, {".tif", -1}, {".jpg", -1}, {".", -1}, {"", -1}, {".*", -1}};
  for (const auto& c : cases) EXPECT_EQ(ImageTypeFromName(c.ext), c.kind) << c.ext;
  // Entry 0 is never looked at, and the count bounds the walk.
  SetPictureExtensionLists(entries, formats, 2);
  EXPECT_EQ(ImageTypeFromName(".bmp"), -1);
  SetPictureExtensionLists(nullptr, nullptr, 0);
  EXPECT_EQ(ImageTypeFromName(".tif"), 0);
  EXPECT_EQ(ImageTypeFromName(".bmp"), 2);
}

}  // namespace
