/*
 * Checks how pictures are looked up, loaded, replaced by a placeholder and drawn. The base fixture
 * gives each test a fresh backend and empty caches, and its helpers build pictures, masks and
 * cache nodes by hand, so that lookup and drawing can be tested without files. The placeholder
 * tests add a temporary resource library and load through LoadImageBuff. The blit tests draw a
 * tiny red picture on a blue target and read the pixels back. A node belongs to the test until it
 * is added to a list or cache, and a detached one belongs to the test again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/lexica/Resources.h"
#include "media/MediaServices.h"
#include "player/PictureCache.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "shapes/MediaObjects.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/TitleWriter.h"
#include "platform/user/Metrics.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(std::make_unique<HeadlessBackend>());
    GdiResetForTests();
    ResetPictureCaches();
  }
  // The caches are emptied first, while the GDI objects and the backend that their nodes may refer
  // to still exist.
  void TearDown() override {
    ResetPictureCaches();
    GdiResetForTests();
    ResetBackend();
  }

  // A screen-format picture of w x h (plus the spare pixel) in one colour.
  static HBITMAP Picture(int w, int h, COLORREF colour) {
    // Held pictures are one pixel wider and higher than their nominal size. The fill covers that
    // spare column and row too, so a blit that reaches too far shows up as colour.
    HBITMAP bitmap = CreateScreenDIB(nullptr, w + 1, h + 1, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, w + 1, h + 1};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The bitmap is released from the context before it is returned, because the caller will
    // select it into another one.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
  }

  // A one-bit bitmap from rows of '#' (black: the picture) and '.' (white:
  // transparent).
  static HBITMAP Mask(const std::vector<const char*>& rows) {
    const int w = static_cast<int>(std::strlen(rows[0])), h = static_cast<int>(rows.size());
    // Rows are padded to whole 16-bit words: a width of 3 takes 2 bytes and a width of 17 takes 4.
    const int stride = (w + 15) / 16 * 2;
    std::vector<BYTE> bits(stride * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[y][x] == '.') bits[y * stride + x / 8] |= 0x80 >> (x % 8);
    return CreateBitmap(w, h, 1, 1, bits.data());
  }

  // The node carries no bitmaps, only the values that a lookup compares. Its use count starts at
  // 1, standing for whoever made it.
  static ImageBuffNODE* Node(const char* file, int w, int h, int naturalW, int naturalH, LONG key) {
    auto* node = new ImageBuffNODE;
    node->m_strFile = file;
    node->m_nWidth = w;
    node->m_nHeight = h;
    node->m_nNaturalWidth = naturalW;
    node->m_nNaturalHeight = naturalH;
    node->m_nColorKey = key;
    node->m_nKind = 0;
    node->m_nUseCount = 1;
    return node;
  }
};

// A width and height of -1 ask for the natural size. The sun then gives the 100 x 50 node, while
// the moon, held at 64 x 64 but naturally 32 x 32, gives nothing. A key of -1 accepts a node with
// any key, so the small sun is found with -1 and with its own key but not with another. Names
// match whatever their case.
TEST_F(PictureCacheTest, MatchingByNameSizeAndKey) {
  ImageBuffLIST list;
  ImageBuffNODE* natural = Node("C:\\Pics\\Sun.bmp", 100, 50, 100, 50, -1);
  ImageBuffNODE* small = Node("c:\\pics\\sun.bmp", 40, 20, 100, 50, 0xFF00FF);
  ImageBuffNODE* stretched = Node("c:\\pics\\moon.bmp", 64, 64, 32, 32, -1);
  ImageBuffNODE* exact = Node("c:\\pics\\star.bmp", 32, 32, 32, 32, -1);  // asked at exactly its size
  for (ImageBuffNODE* n : {natural, small, stretched, exact}) list.AddImage(n);
  struct {
    const char* path;
    int w, h;
    LONG key;
    ImageBuffNODE* found;
  } cases[] = {
      {"C:\\PICS\\SUN.BMP", -1, -1, -1, natural},
      {"c:\\pics\\sun.bmp", 100, 50, -1, natural},
      {"c:\\pics\\sun.bmp", 40, 20, -1, small},
      {"c:\\pics\\sun.bmp", 40, 20, 0xFF00FF, small},
      {"c:\\pics\\sun.bmp", 40, 20, 0x00FF00, nullptr},
      {"c:\\pics\\sun.bmp", -1, -1, 0xFF00FF, nullptr},
      {"c:\\pics\\moon.bmp", -1, 5, -1, nullptr},
      {"c:\\pics\\moon.bmp", 64, 64, -1, stretched},
      {"c:\\pics\\star.bmp", -1, -1, -1, exact},
      {"c:\\pics\\star.bmp", 0, 0, -1, nullptr},
      {"c:\\pics\\comet.bmp", -1, -1, -1, nullptr},
  };
  for (auto& c : cases)
    EXPECT_EQ(list.FindImage(c.path, c.w, c.h, c.key), c.found) << c.path << " " << c.w << "x" << c.h;
  EXPECT_EQ(list.FindByName("C:\\PICS\\MOON.BMP"), stretched);
  // Detaching hands the node over without deleting it, so the test must delete this one itself,
  // while the others stay with the list.
  EXPECT_EQ(list.DetachByName("c:\\pics\\moon.bmp"), stretched);
  EXPECT_EQ(list.FindByName("c:\\pics\\moon.bmp"), nullptr);
  delete stretched;
}

// Release only lowers the count: a goes from 1 to 2 and back, b goes to 0 and can still be found.
// FreeUnused is what removes nodes with a count of 0, so b must not be touched after it and is
// only looked up by name.
TEST_F(PictureCacheTest, NodesStayUntilFreeUnusedFindsThemUnheld) {
  ImageBuffLIST& cache = ThePictureCache();
  ImageBuffNODE* a = Node("a.bmp", 1, 1, 1, 1, -1);
  ImageBuffNODE* b = Node("b.bmp", 1, 1, 1, 1, -1);
  cache.AddImage(a);
  cache.AddImage(b);
  a->AddRef();
  a->Release();
  b->Release();  // the last holder gives b up
  EXPECT_EQ(cache.FindByName("b.bmp"), b);
  cache.FreeUnused();
  EXPECT_EQ(cache.FindByName("b.bmp"), nullptr);
  EXPECT_EQ(cache.FindByName("a.bmp"), a);
  EXPECT_EQ(a->m_nUseCount, 1);
}

TEST_F(PictureCacheTest, KindsOfFileExtensions) {
  struct {
    const char* ext;
    int anim, picture;
  } cases[] = {
      {".flc", 0, -1},  {".FLI", 0, -1},  {".gif", 1, 4},   {".Avi", 2, -1},  {".mov", 3, -1},
      {".mpg", 4, -1},  {".DAT", 4, -1},  {".mpeg", -1, -1}, {".bmp", -1, kBmpKind}, {".WMF", -1, kWmfKind},
      {".emf", -1, kEmfKind}, {".jpeg", -1, kJpegKind}, {".TIF", -1, kTiffKind}, {".tga", -1, kTgaKind},
      {".pcx", -1, kPcxKind}, {".img", -1, kGemImgKind}, {".dib", -1, kBmpKind},
      {".eps", -1, 0x10000}, {".dxf", -1, 0x10001}, {".plt", -1, 0x10002}, {".hgl", -1, 0x10002},
      // An extension is found inside a list entry: a shortened one still
      // names its format, a longer one none.
      {".bm", -1, kBmpKind}, {".bmpx", -1, -1}, {".png", -1, -1}, {".", -1, -1}, {"", -1, -1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(GetAnimKind(c.ext), c.anim) << c.ext;
    EXPECT_EQ(ImageTypeFromName(c.ext), c.picture) << c.ext;
  }
}

TEST_F(PictureCacheTest, FrameImagesNeedAnAnimationThatOpens) {
  EXPECT_EQ(LoadMediaFrameImage("c:\\clips\\intro.txt", -1, -1, 0, -1), nullptr);
  // The media layer refuses to open the clip: no node, nothing left open.
  EXPECT_EQ(LoadMediaFrameImage("c:\\clips\\intro.avi", -1, -1, 0, -1), nullptr);
}

// A resource library holding a 32 x 32 placeholder whose pixel (x, y) is
// RGB(8x, 8y, 128).
class PlaceholderTest : public PictureCacheTest {
 protected:
  void SetUp() override {
    PictureCacheTest::SetUp();
    folder = qztest::MakeTempFolder("placeholder");
    // A row of 32 pixels at 3 bytes is 96 bytes, already a multiple of 4, so the rows need no
    // padding.
    std::vector<BYTE> dib(40 + 32 * 32 * 3, 0);
    const int32_t header[] = {40, 32, 32};
    std::memcpy(dib.data(), header, sizeof header);
    dib[12] = 1;   // planes
    dib[14] = 24;  // bits per pixel
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // A positive height stores the bottom row first. Picture row 0 is therefore the last one
        // in memory, starting at byte 40 + 31 * 96 = 3016. The bytes of a pixel run blue, green,
        // red.
        BYTE* p = &dib[40 + ((31 - y) * 32 + x) * 3];  // bottom-up rows
        p[0] = 128;
        p[1] = static_cast<BYTE>(8 * y);
        p[2] = static_cast<BYTE>(8 * x);
      }
    ResourceLibraryWriter w;
    // Type 2 is the bitmap resource type. Such a resource starts at the info header, without the
    // header that a .bmp file has in front.
    w.Add(2, kPlaceholderBitmap, dib.data(), dib.size());
    ASSERT_TRUE(qztest::WriteHostFile(folder + "/pics_res.dll", w.Build(936)));
    module = LoadLibraryA((folder + "/pics_res.dll").c_str());
    ASSERT_NE(module, nullptr);
    // From here on the placeholder is looked up in this library, so each of these tests knows the
    // exact pixels to expect.
    AfxSetResourceHandle(module);
  }
  void TearDown() override {
    // The order matters: the resource handle is dropped before the library it names is freed, and
    // the library is freed before its file is deleted, since a loaded one cannot be removed on
    // Windows.
    AfxSetResourceHandle(nullptr);
    FreeLibrary(module);
    std::filesystem::remove_all(folder);
    PictureCacheTest::TearDown();
  }
  std::string folder;
  HMODULE module = nullptr;
};

TEST_F(PlaceholderTest, UndescribablePictureBecomesThePlaceholder) {
  // Names of no format the player reads, or of none, are pictures that
  // cannot be read: the placeholder. A path naming no file is nothing.
  for (const char* unread : {"c:\\pics\\notes.txt", "c:\\pics\\noext", "c:\\pics\\photo.png"}) {
    std::unique_ptr<ImageBuffNODE> shown(LoadImageBuff(unread, -1, -1, -1));
    ASSERT_NE(shown, nullptr) << unread;
    // A kind of -1 marks a node that shows the placeholder and not the picture asked for.
    EXPECT_EQ(shown->m_nKind, -1) << unread;
    EXPECT_EQ(shown->m_nWidth, kPlaceholderWidth) << unread;
  }
  EXPECT_EQ(LoadImageBuff("c:\\pics\\", -1, -1, -1), nullptr);
  EXPECT_EQ(LoadImageBuff("", -1, -1, -1), nullptr);

  // The size of 200 x 100 and the colour key belong to the picture that was asked for. The
  // placeholder ignores both: it keeps its own size and gets no mask.
  ImageBuffNODE* node = LoadImageBuff("c:\\pics\\missing.bmp", 200, 100, 0x00FF00);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nKind, -1);
  EXPECT_EQ(node->m_nWidth, kPlaceholderWidth);
  EXPECT_EQ(node->m_nHeight, kPlaceholderHeight);
  EXPECT_EQ(node->m_nUseCount, 1);
  EXPECT_EQ(node->m_hMask, nullptr);
  ASSERT_NE(node->m_hImage, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, node->m_hImage);
  // The rows run to 32, the spare one. The columns go in steps of 3 and end at 30, so column 31 is
  // never reached here and has its own probe after the loop.
  for (int y = 0; y < 33; y += 4)
    for (int x = 0; x < 32; x += 3) {
      // Only 31 x 32 pixels are copied; the rest stays black.
      const COLORREF want = (x < 31 && y < 32) ? RGB(8 * x, 8 * y, 128) : 0;
      EXPECT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(GetPixel(dc, 30, 31), RGB(240, 248, 128));
  EXPECT_EQ(GetPixel(dc, 31, 31), 0u);
  SelectObject(dc, old);
  DeleteDC(dc);

  // Held at its natural size, the placeholder answers a natural-size lookup.
  ThePictureCache().AddImage(node);
  EXPECT_EQ(ThePictureCache().FindImage("C:\\PICS\\MISSING.BMP", -1, -1, -1), node);
}

TEST_F(PlaceholderTest, PictureDescribedButNotDrawnBecomesThePlaceholder) {
  // A GIF whose header reads well but whose block of codes, 200 bytes long
  // by its count, is cut after 100.
  std::vector<BYTE> gif = {'G', 'I', 'F', '8', '9', 'a', 40, 0, 30, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                           0x2C, 0, 0, 0, 0, 40, 0, 30, 0, 0, 2, 200};
  gif.resize(gif.size() + 100, 0);
  const std::string path = folder + "/cut.gif";
  ASSERT_TRUE(qztest::WriteHostFile(path, gif));
  PictureINFO info;
  // This makes sure that the file passes the describing step, so the placeholder below can only
  // come from the drawing step.
  ASSERT_EQ(GetPictureFileInfo(&info, path.c_str(), kGifKind, nullptr), 0) << "the header is sound";
  // The natural size and a given size are both tried, and the node must report the placeholder's
  // width in each case, not 80.
  for (int width : {-1, 80}) {
    ImageBuffNODE* node = LoadImageBuff(path.c_str(), width, width < 0 ? -1 : 60, -1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_nKind, -1) << width;
    EXPECT_EQ(node->m_nWidth, kPlaceholderWidth) << width;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, node->m_hImage);
    EXPECT_EQ(GetPixel(dc, 10, 20), RGB(80, 160, 128)) << width;
    SelectObject(dc, old);
    DeleteDC(dc);
    // These nodes were never added to the cache, so the test frees them.
    delete node;
  }
}

// The node keeps the natural size of 7000 x 7500 as its description but holds only as many pixels
// as the screen has.
TEST_F(PlaceholderTest, NaturalSizeMetafileIsHeldAsFarAsTheScreen) {
  qztest::EmfWriter emf(0, 0, 7000, 7500);
  emf.SolidBrush(1, 0x0000FF).Select(1).Rect(10, 10, 60, 60);
  const std::string path = folder + "/huge.emf";
  ASSERT_TRUE(qztest::WriteHostFile(path, emf.Bytes()));
  ImageBuffNODE* node = LoadImageBuff(path.c_str(), -1, -1, -1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nNaturalWidth, 7000);
  EXPECT_EQ(node->m_nNaturalHeight, 7500);
  EXPECT_EQ(node->m_nWidth, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(node->m_nHeight, GetSystemMetrics(SM_CYSCREEN));
  BITMAP held{};
  ASSERT_TRUE(GetObjectA(node->m_hImage, sizeof held, &held));
  EXPECT_EQ(held.bmWidth, node->m_nWidth + 1) << "a bitmap of the screen, not of 7000 x 7500";
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, node->m_hImage);
  // The rectangle spans 10 to 60 at natural scale. Had the picture been shrunk to a screen less
  // than 3500 pixels wide, its right edge would fall left of x 30 and this probe would miss it.
  EXPECT_EQ(GetPixel(dc, 30, 30), kRed) << "drawn at its natural scale";
  SelectObject(dc, old);
  DeleteDC(dc);
  ThePictureCache().AddImage(node);
  EXPECT_EQ(ThePictureCache().FindImage(path.c_str(), -1, -1, -1), node) << "it answers a natural-size lookup";
  // Asking for the screen's size by number must fail, because the node holds a part of the picture
  // at natural scale and not the whole picture at that size.
  EXPECT_EQ(ThePictureCache().FindImage(path.c_str(), node->m_nWidth, node->m_nHeight, -1), nullptr);
}

class BlitTest : public PictureCacheTest {
 protected:
  void SetUp() override {
    PictureCacheTest::SetUp();
    target = Picture(8, 8, kBlue);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, target);
    device = std::make_unique<WinDC>(dc, 1);
    // A red 2 x 2 picture whose mask keeps the diagonal.
    node = Node("red.bmp", 2, 2, 2, 2, 0);
    node->m_hImage = Picture(2, 2, kRed);
    node->m_hMask = Mask({"#..", ".#.", "..."});
  }
  void TearDown() override {
    // The WinDC works on dc, so it goes first; then the target is taken out of the context, as it
    // could not be deleted while selected.
    device.reset();
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    delete node;
    PictureCacheTest::TearDown();
  }
  // The 3 x 3 block at (1, 1)..(3, 3) as R (red), B (blue) or ?.
  std::string Block() {
    std::string s;
    for (int y = 1; y <= 3; ++y) {
      for (int x = 1; x <= 3; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        s += c == kRed ? 'R' : c == kBlue ? 'B' : '?';
      }
      s += '/';
    }
    return s;
  }
  // Vertical stripes: pattern bits set on even columns.
  static HBRUSH StripeBrush() {
    // Only every second byte carries pattern bits; the others pad each row to a word. 0xAA sets
    // the bits of columns 0, 2, 4 and 6.
    const BYTE rows[16] = {0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    // The brush stays usable after its pattern bitmap is deleted, so only the brush is left for
    // the caller to free.
    DeleteObject(pattern);
    return brush;
  }
  HBITMAP target = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  std::unique_ptr<WinDC> device;
  ImageBuffNODE* node = nullptr;
};

// With the mask, only (2,2) and (3,3) turn red. With the stripes, column 2 is even and keeps the
// target, so column 3 alone can change. With both, just (3,3) is left.
TEST_F(BlitTest, DrawImageBuffPassesAndTints) {
  HBRUSH stripes = StripeBrush();
  struct {
    int transparent;
    bool tinted;
    const char* block;
  } cases[] = {
      {0, false, "BBB/BRR/BRR/"},
      {1, false, "BBB/BRB/BBR/"},
      // Where the pattern is set (even columns) the target stays.
      {0, true, "BBB/BBR/BBR/"},
      {1, true, "BBB/BBB/BBR/"},
  };
  for (auto& c : cases) {
    // Every case starts from a blue target again, spare column and row included, or red from the
    // case before would be counted.
    RECT all{0, 0, 9, 9};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    DrawImageBuff(device.get(), 2, 2, 2, 2, node, c.transparent, 0, c.tinted ? stripes : nullptr, 0, 0, kNodeSize,
                  kNodeSize);
    EXPECT_EQ(Block(), c.block) << c.transparent << " " << c.tinted;
  }
  DeleteObject(stripes);
}

// The transparent argument is 0, as in the first case above where the whole square was copied, yet
// for this kind the mask still applies.
TEST_F(BlitTest, MetafileKindsAlwaysUseTheirMask) {
  node->m_nKind = kWmfKind;
  DrawImageBuff(device.get(), 2, 2, 2, 2, node, 0, 0, nullptr, 0, 0, kNodeSize, kNodeSize);
  EXPECT_EQ(Block(), "BBB/BRB/BBR/");
}

TEST_F(BlitTest, BlitClippedCutsToTheClipRectangle) {
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP picture = Picture(4, 4, kRed);
  HGDIOBJ oldSource = SelectObject(source, picture);
  // One green pixel marks a source position, so the checks can tell which source pixel landed
  // where.
  SetPixel(source, 1, 1, kGreen);
  const RECT clip{3, 3, 10, 10};
  EXPECT_EQ(SetBlitClipRect(&clip), nullptr);
  ASSERT_NE(GetBlitClipRect(), nullptr);
  // The copy would cover (2,2) to (3,3), but the clip starts at (3,3) and leaves one pixel. The
  // source start must move by the same one pixel, from (0,0) to (1,1), so the green one arrives.
  BlitClipped(dc, 2, 2, 2, 2, source, 0, 0, 2, 2, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 2, 2), kBlue);
  EXPECT_EQ(GetPixel(dc, 3, 2), kBlue);
  EXPECT_EQ(GetPixel(dc, 3, 3), kGreen);  // the source moved with the cut
  // A smaller source limits the copy; a stretch ignores the clip.
  BlitClipped(dc, 5, 5, 3, 3, source, 0, 0, 1, 1, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 5, 5), kRed);
  EXPECT_EQ(GetPixel(dc, 6, 6), kBlue);
  // Setting a clip returns the one it replaces, which lets a caller put the earlier one back; null
  // means no clip.
  const RECT* previous = SetBlitClipRect(nullptr);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->left, 3);
  EXPECT_EQ(GetBlitClipRect(), nullptr);
  SetBlitClipRect(&clip);
  // The argument before the raster operation is 1 here and selects stretching. The single green
  // pixel fills (0,0) to (1,1), all of it outside the clip.
  BlitClipped(dc, 0, 0, 2, 2, source, 1, 1, 1, 1, 1, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), kGreen);
  EXPECT_EQ(GetPixel(dc, 1, 1), kGreen);
  // The clip outlives the call that set it, so it is cleared before the next test draws.
  SetBlitClipRect(nullptr);
  SelectObject(source, oldSource);
  DeleteObject(picture);
  DeleteDC(source);
}

TEST_F(BlitTest, MaskFromColourKey) {
  HBITMAP picture = Picture(3, 2, kRed);
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ oldSource = SelectObject(source, picture);
  // The two blue pixels sit in opposite corners, so a mask built with its rows upside down would
  // fail the probes.
  SetPixel(source, 0, 0, kBlue);
  SetPixel(source, 2, 1, kBlue);
  // The picture is taken out of the context first, so that building the mask can select it.
  SelectObject(source, oldSource);
  DeleteDC(source);
  // The key is a colour word 0x00RRGGBB: 0x0000FF is blue, not red.
  HBITMAP mask = CreateMaskFromBitmap(picture, 0x0000FF);
  ASSERT_NE(mask, nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  struct {
    int x, y;
    COLORREF colour;
  } probes[] = {{0, 0, RGB(255, 255, 255)}, {1, 0, 0}, {2, 1, RGB(255, 255, 255)}, {1, 1, 0},
                {3, 0, 0},                   {0, 2, 0}};  // the spare column and row stay black
  for (auto& p : probes) EXPECT_EQ(GetPixel(maskDc, p.x, p.y), p.colour) << p.x << "," << p.y;
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  DeleteObject(mask);
  DeleteObject(picture);
}

}  // namespace
