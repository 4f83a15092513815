// Pages with pictures and buttons, written to a title file and played on the
// headless backend: the pictures come from the title's image folder through
// the picture cache, large ones straight from their files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/import/RasterImport.h"
#include "player/Effects.h"
#include "player/PageEntry.h"
#include "player/PictureCache.h"
#include "player/transitions/TransitionTable.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "shapes/MediaObjects.h"
#include "title/PathRoutines.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/TitleWriter.h"

using namespace qztest;

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0, kFace = 0xC0C0C0;

class PicturePaintTEST : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    ResetPictureCaches();
    folder = MakeTempFolder("pictures");
    std::filesystem::create_directory(folder + "/pics");
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    ResetPictureCaches();
    std::filesystem::remove_all(folder);
  }
  // Red and blue halves of w x h in the title's image folder.
  void Halves(const std::string& name, int w, int h) {
    ASSERT_TRUE(Convert({"-size", std::to_string(w / 2) + "x" + std::to_string(h), "xc:red", "-size",
                         std::to_string(w - w / 2) + "x" + std::to_string(h), "xc:blue", "+append", "-type",
                         "TrueColor", folder + "/pics/" + name}));
  }
  template <class OBJECT>
  OBJECT* Add(PageNODE* page, const char* name, int classCode, OBJECT* object) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    node->m_nClassCode = static_cast<WORD>(classCode);
    node->SetObject(object);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return object;
  }
  ShapeIMAGE* Picture(PageNODE* page, const char* file, RECT box, int dispAttr) {
    auto* p = Add(page, file, CLS_SHAPEIMAGE, new ShapeIMAGE(box.left, box.top, box.right, box.bottom));
    p->FileName = file;
    p->DispAttr = dispAttr;
    return p;
  }
  void WriteAndPlay(VelmoraDoc& doc) {
    doc.m_pTitleScript->ImageDir = "pics";
    PlayViewFIXTURE::WriteAndPlay(doc, folder);
  }
  std::string folder;
};

TEST_F(PicturePaintTEST, PicturesAndButtonsOnAPage) {
  Halves("h.bmp", 40, 20);
  Halves("g.gif", 20, 10);
  ASSERT_TRUE(Convert({"-size", "30x30", "xc:lime", "-fill", "red", "-draw", "rectangle 0,0 14,29", "-type",
                       "TrueColor", "-orient", "TopLeft", folder + "/pics/key.tga"}));
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "Pictures");
  page->GetPageScript()->EnterOption = EO_TOGETHER;
  Picture(page, "h.bmp", RECT{10, 10, 30, 20}, 0);    // natural size, cut to its box
  Picture(page, "g.gif", RECT{10, 40, 90, 80}, 1);    // stretched
  AddRectObject(page, "under", RECT{10, 100, 60, 150}, 0xFF00FF);
  ShapeIMAGE* keyed = Picture(page, "key.tga", RECT{20, 110, 50, 140}, 0);
  keyed->Transparent = 1;
  keyed->TransColor = 0x00FF00;
  Picture(page, "missing.bmp", RECT{100, 10, 200, 60}, 0);
  auto* push = Add(page, "push", CLS_SHAPEBUTTON, new ShapeBUTTON(150, 100, 250, 130));
  push->Caption = "";
  auto* imaged = Add(page, "imaged", CLS_SHAPEBUTTON, new ShapeBUTTON(150, 150, 250, 200));
  imaged->UseImage = 1;
  imaged->UpImageFile = "h.bmp";
  Picture(page, "h.bmp", RECT{300, 100, 1901, 1700}, 1);  // over the budget: drawn from its file
  WriteAndPlay(*doc);
  TickAfter(500);

  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(29, 19), kRed) << "the red half is 20 wide";
  EXPECT_EQ(Pixel(30, 15), kWhite) << "cut to the box";
  EXPECT_EQ(Pixel(49, 60), kRed);
  EXPECT_EQ(Pixel(50, 60), kBlue);
  EXPECT_EQ(Pixel(89, 79), kBlue);
  EXPECT_EQ(Pixel(90, 79), kWhite);
  EXPECT_EQ(Pixel(25, 115), kRed) << "the left of the keyed picture";
  EXPECT_EQ(Pixel(40, 115), 0xFF00FFu) << "its key colour shows what lies below";
  EXPECT_EQ(Pixel(105, 15), kBlack) << "an unreadable picture is the placeholder";
  EXPECT_EQ(Pixel(200, 115), kFace);
  EXPECT_EQ(Pixel(150, 115), kBlack);
  EXPECT_EQ(Pixel(151, 101), kWhite) << "the highlight";
  EXPECT_EQ(Pixel(155, 155), kRed);
  EXPECT_EQ(Pixel(185, 165), kBlue);
  EXPECT_EQ(Pixel(195, 165), kWhite) << "the up picture at its own size";
  EXPECT_EQ(Pixel(350, 200), kRed);
  ImageBuffLIST& cache = ThePictureCache();
  EXPECT_EQ(cache.GetCount(), 4) << "h.bmp at its size (shared by the button), g.gif, key.tga, missing.bmp";
}

// A picture too large to keep (320 x 200 stretched over 1,700 x 1,600 pixels,
// reaching past the window on every side) entering through a wipe, columns,
// a growing ellipse and a spiral, and with a rectangle
// entering over it through a wipe (each step repaints the picture below):
// the picture is drawn from its file a few times for the whole transition,
// not at every step, and every step shows, wherever the picture shows, the
// pixels the picture drawn from its file over the window has there.
TEST_F(PicturePaintTEST, APictureTooLargeToKeepIsDrawnFromItsFileOncePerTransition) {
  ASSERT_TRUE(Convert({"-size", "320x200", "-seed", "7", "plasma:red-blue", "-type", "TrueColor",
                       "BMP3:" + folder + "/pics/big.bmp"}));
  const RECT box{-600, -500, 1100, 1100};
  constexpr int kW = 400, kH = 300;
  // The reference: the picture drawn from its file into a window-sized bitmap.
  std::vector<std::uint32_t> reference(kW * kH);
  {
    HDC screen = ::GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateScreenDIB(nullptr, kW, kH, nullptr, nullptr);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, kW, kH, WHITENESS);
    {
      WinDC device(memory, 1);
      device.SetClipRect(RECT{0, 0, kW, kH});
      const std::string path = folder + "/pics/big.bmp";
      ASSERT_EQ(DrawPictureFile(&device, &box, ImageTypeFromName(GetFileExt("big.bmp")), path.c_str(), nullptr), 0);
    }
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = GetPixel(memory, x, y);
        reference[static_cast<std::size_t>(y * kW + x)] = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
      }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
  }
  InitTransitionOrders();
  struct CASE {
    const char* name;
    int mode;
    bool cover;  // a rectangle enters over the picture instead
  };
  const CASE cases[] = {{"wipe", 2, false}, {"columns", 30, false}, {"ellipse", 16, false},
                        {"spiral", 26, false}, {"a rectangle wiped in over it", 2, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    if (view && ::IsWindow(hwnd)) view->DestroyWindow();
    view = nullptr;
    ResetPictureCaches();
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    ShapeIMAGE* picture = Picture(page, "big.bmp", box, 1);
    ASSERT_TRUE(picture->IsLargePicture());
    ObjectNODE* entering = static_cast<ObjectNODE*>(page->GetLastChild());
    RECT cover{50, 40, 350, 260};
    if (c.cover) entering = AddRectObject(page, "cover", cover, 0x00FF00);
    else SetRectEmpty(&cover);
    EnterOf(entering)->Mode = c.mode;
    EnterOf(entering)->During = 20;
    const int before = PictureFileDrawCount();
    WriteAndPlay(*doc);
    int partial = 0, wrong = 0;
    for (int step = 0; step < 50; ++step) {
      TickAfter(50);
      int shown = 0, points = 0;
      for (int y = 1; y < kH; y += 4)
        for (int x = 1; x < kW; x += 4) {
          const std::uint32_t p = Pixel(x, y);
          const POINT at{x, y};
          if (PtInRect(&cover, at)) continue;
          ++points;
          const std::uint32_t want = reference[static_cast<std::size_t>(y * kW + x)];
          shown += p == want;
          if (p != want && p != kWhite && ++wrong <= 3)
            ADD_FAILURE() << "step " << step << ", pixel " << x << "," << y << " is " << std::hex << p << ", " << want
                          << " expected";
        }
      partial += shown > points / 10 && shown < points * 9 / 10;
      if (step == 49) {
        EXPECT_EQ(shown, points) << "the whole picture at the end";
      }
    }
    EXPECT_EQ(wrong, 0);
    if (!c.cover) {
      EXPECT_GE(partial, 3) << "steps showing a part of the picture";
    }
    EXPECT_LE(PictureFileDrawCount() - before, 4) << "drawings of the picture from its file";
  }
}

// Pictures drawn from their file whose place on the page changes at every
// step: a picture too large to keep (320 x 200 stretched over 1,700 x 1,600
// pixels, past the window on every side) sliding in from each of the eight
// directions, squeezed in from each of the four sides and moved by an
// effect; and a see-through picture larger than the screen at its natural
// size (its key colour shows a rectangle below) sliding in and moved. Every
// step shows the pixels that drawing the picture from its file at that step
// gives (the same title played with nothing kept), and the picture is drawn
// from its file a few times for the whole slide or move, not at each step;
// squeezed, once at each step.
TEST_F(PicturePaintTEST, MovingAndSlidingPicturesDrawnFromTheirFileShowTheirFilePixelsFromFewDrawings) {
  ASSERT_TRUE(Convert({"-size", "320x200", "-seed", "7", "plasma:red-blue", "-type", "TrueColor",
                       "BMP3:" + folder + "/pics/big.bmp"}));
  ASSERT_TRUE(Convert({"-size", "1200x900", "-seed", "3", "plasma:yellow-blue", "-fill", "lime", "-draw",
                       "rectangle 500,350 760,560", "-draw", "rectangle 100,700 1100,760", "-type", "TrueColor",
                       "BMP3:" + folder + "/pics/keyed.bmp"}));
  InitTransitionOrders();
  enum WAY { kEnter, kMove };
  struct CASE {
    const char* name;
    WAY way;
    int mode;         // the transition; the move: none
    bool seeThrough;  // the natural-size keyed picture instead of the stretched one
    int most;         // drawings from the file at most
    bool twin = false;    // a second object shows the same file at another size, entering alike
    bool andBack = false;  // the move comes back to where it started
  };
  const CASE cases[] = {
      {"slide from the left", kEnter, 65, false, 6},         {"slide from the right", kEnter, 66, false, 6},
      {"slide from the top", kEnter, 67, false, 6},          {"slide from the bottom", kEnter, 68, false, 6},
      {"slide from the top left", kEnter, 69, false, 10},    {"slide from the bottom right", kEnter, 70, false, 10},
      {"slide from the top right", kEnter, 71, false, 10},   {"slide from the bottom left", kEnter, 72, false, 10},
      {"squeeze from the left", kEnter, 3, false, 44},       {"squeeze from the right", kEnter, 5, false, 44},
      {"squeeze from the top", kEnter, 7, false, 44},        {"squeeze from the bottom", kEnter, 9, false, 44},
      {"moved", kMove, 0, false, 8},                         {"see-through, slid from the left", kEnter, 65, true, 4},
      {"see-through, slid from the bottom right", kEnter, 70, true, 4}, {"see-through, moved", kMove, 0, true, 4},
      {"twins slid from the left", kEnter, 65, false, 12, true},   {"twins squeezed from the top", kEnter, 7, false, 88, true},
      {"twin beside a move", kMove, 0, false, 12, true},           {"moved and back", kMove, 0, false, 12, false, true},
      {"see-through, moved and back", kMove, 0, true, 8, false, true},
  };
  constexpr int kSteps = 45;
  // One play of the case: each step's frame (every other pixel), and the
  // drawings from the file it took.
  const auto play = [&](const CASE& c, std::vector<std::vector<std::uint32_t>>* frames) {
    if (view && ::IsWindow(hwnd)) view->DestroyWindow();
    view = nullptr;
    ResetPictureCaches();
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    AddRectObject(page, "below", RECT{40, 30, 330, 250}, 0xFF00FF);
    ShapeIMAGE* picture = c.seeThrough ? Picture(page, "keyed.bmp", RECT{-300, -200, 900, 700}, 0)
                                       : Picture(page, "big.bmp", RECT{-600, -500, 1100, 1100}, 1);
    if (c.seeThrough) {
      picture->Transparent = 1;
      picture->TransColor = 0x00FF00;
    }
    ObjectNODE* object = static_cast<ObjectNODE*>(page->GetLastChild());
    if (c.way == kEnter) {
      EnterOf(object)->Mode = c.mode;
      EnterOf(object)->During = 20;
    }
    if (c.twin) {
      auto* twin = Add(page, "twin", CLS_SHAPEIMAGE, new ShapeIMAGE(250, 150, 2100, 1600));
      twin->FileName = "big.bmp";
      twin->DispAttr = 1;
      if (c.way == kEnter) {
        ObjectNODE* second = static_cast<ObjectNODE*>(page->GetLastChild());
        EnterOf(second)->Mode = c.mode;
        EnterOf(second)->During = 20;
      }
    }
    const int before = PictureFileDrawCount();
    WriteAndPlay(*doc);
    TickAfter(50);
    std::unique_ptr<FeedbackSCRIPT> response(new FeedbackSCRIPT);
    if (c.way == kMove) {
      auto* move = AddAction<SimpleMOVE>(response.get(), CLS_SIMPLEMOVE);
      move->ObjectName = c.seeThrough ? "keyed.bmp" : "big.bmp";
      move->InsertPathPoint(0, 0, 0);
      move->InsertPathPoint(1, 120, 60);
      if (c.andBack) move->InsertPathPoint(2, 0, 0);
      move->Speed = 150;
      move->Times = 1;
      move->Mode = 0;
      view->RunResponse(response.get(), view->m_pLayers->GetHeadNode(), nullptr);
    }
    frames->clear();
    for (int step = 0; step < kSteps; ++step) {
      TickAfter(50);
      std::vector<std::uint32_t> frame;
      for (int y = 0; y < 300; y += 2)
        for (int x = 0; x < 400; x += 2) frame.push_back(Pixel(x, y));
      frames->push_back(std::move(frame));
    }
    return PictureFileDrawCount() - before;
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint32_t>> want, got;
    KeepShownPictures(false);
    const int every = play(c, &want);
    KeepShownPictures(true);
    const int kept = play(c, &got);
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0, changes = 0;
    for (std::size_t step = 0; step < got.size(); ++step) {
      changes += step > 0 && want[step] != want[step - 1];
      for (std::size_t i = 0; i < got[step].size(); ++i)
        if (got[step][i] != want[step][i] && ++wrong <= 3)
          ADD_FAILURE() << "step " << step << ", pixel " << i % 200 * 2 << "," << i / 200 * 2 << " is " << std::hex
                        << got[step][i] << ", " << want[step][i] << " drawn from the file";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(changes, 8) << "steps that show the picture elsewhere";
    EXPECT_LE(kept, c.most) << "drawings of the picture from its file (" << every << " with nothing kept)";
  }
}

// A picture kept as it was drawn is the file its title names when painted
// again: another title (a document where a closed one stood) naming its own
// file by the same name, or the same name found in another folder, shows
// that file, not the one kept before.
TEST_F(PicturePaintTEST, AKeptPictureIsTheFileFoundUnderItsNameNow) {
  std::filesystem::create_directory(folder + "/other");
  ASSERT_TRUE(Convert({"-size", "320x200", "xc:red", "-type", "TrueColor", "BMP3:" + folder + "/pics/same.bmp"}));
  ASSERT_TRUE(Convert({"-size", "320x200", "xc:blue", "-type", "TrueColor", "BMP3:" + folder + "/other/same.bmp"}));
  auto doc = NewDoc();
  doc->m_pTitleScript->MainDir = folder.c_str();
  constexpr int kW = 400, kH = 300;
  HDC screen = ::GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateScreenDIB(nullptr, kW, kH, nullptr, nullptr);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const RECT box{-1000, -800, 1400, 1100};  // too large to keep whole
  for (const char* dir : {"pics", "other", "pics"}) {
    SCOPED_TRACE(dir);
    doc->m_pTitleScript->ImageDir = dir;
    PatBlt(memory, 0, 0, kW, kH, WHITENESS);
    {
      WinDC device(memory, 1);
      device.SetClipRect(RECT{0, 0, kW, kH});
      DrawShownPicture(&device, box, doc.get(), "same.bmp", false);
    }
    const COLORREF c = GetPixel(memory, kW / 2, kH / 2);
    EXPECT_EQ(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c), std::string(dir) == "pics" ? kRed : kBlue);
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace

// Large uncoded pictures (8000 x 6000 and more, 144 MB to 288 MB), written
// here row by row, at their natural size in a box whose top left lies far
// outside the window, so that a part from the middle of the picture shows:
// every pixel of the window is the file's pixel there, and making and
// painting the page opens the file once and reads the header and the rows
// that show, not the file (the whole of each
// of them, six times over, and nothing for a file over 256 MB).
namespace {

// The test pattern: a colour of its own for each pixel near another.
void PatternPixel(std::int64_t x, std::int64_t y, std::uint8_t* bgr) {
  bgr[0] = static_cast<std::uint8_t>(y >> 4);
  bgr[1] = static_cast<std::uint8_t>(x >> 4);
  bgr[2] = static_cast<std::uint8_t>(x * 7 + y * 3);
}

struct LargeCASE {
  const char* file;
  int width, height;
};

// A 24-bit bitmap or TGA file, bottom row first, or an uncompressed TIFF of
// 16-bit samples, top row first, in strips of 64 rows, its directory after
// the rows (as the library writes it).
bool WriteLargePicture(const std::string& path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  const std::string ext = path.substr(path.size() - 4);
  const bool bmp = ext == ".bmp", tiff = ext == ".tif";
  const std::uint64_t stride = bmp ? (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4
                                   : static_cast<std::uint64_t>(width) * (tiff ? 6 : 3);
  auto le = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  if (bmp) {
    out << "BM";
    le(54 + stride * height, 4), le(0, 4), le(54, 4);
    le(40, 4), le(width, 4), le(height, 4), le(1, 2), le(24, 2), le(0, 4), le(stride * height, 4);
    le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
  } else if (tiff) {
    out << "II";
    le(42, 2), le(8 + stride * height, 4);
  } else {
    const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  std::vector<std::uint8_t> row(stride, 0);
  for (std::int64_t n = 0; n < height; ++n) {
    const std::int64_t y = tiff ? n : height - 1 - n;
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t bgr[3];
      PatternPixel(x, y, bgr);
      if (tiff) {
        // Red, green, blue; each 8-bit value v as the 16-bit v * 257.
        for (int c = 0; c < 3; ++c) row[6 * x + 2 * c] = row[6 * x + 2 * c + 1] = bgr[2 - c];
      } else {
        std::memcpy(row.data() + 3 * x, bgr, 3);
      }
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  if (tiff) {
    constexpr int kRows = 64, kEntries = 10;
    const std::uint64_t strips = (height + kRows - 1) / kRows, directory = 8 + stride * height;
    const std::uint64_t bits = directory + 2 + 12 * kEntries + 4, offsets = bits + 6, counts = offsets + 4 * strips;
    le(kEntries, 2);
    auto entry = [&](int tag, int type, std::uint64_t count, std::uint64_t value) {
      le(tag, 2), le(type, 2), le(count, 4), le(value, 4);
    };
    entry(256, 4, 1, width), entry(257, 4, 1, height), entry(258, 3, 3, bits), entry(259, 3, 1, 1);
    entry(262, 3, 1, 2), entry(273, 4, strips, offsets), entry(277, 3, 1, 3), entry(278, 4, 1, kRows);
    entry(279, 4, strips, counts), entry(284, 3, 1, 1);
    le(0, 4);
    le(16, 2), le(16, 2), le(16, 2);
    for (std::uint64_t i = 0; i < strips; ++i) le(8 + stride * kRows * i, 4);
    for (std::uint64_t i = 0; i < strips; ++i) le(stride * std::min<std::uint64_t>(kRows, height - kRows * i), 4);
  }
  return static_cast<bool>(out);
}

}  // namespace

TEST_F(PicturePaintTEST, LargeUncodedPicturesShowTheirRowsReadOnlyWhereTheyShow) {
  const LargeCASE cases[] = {
      {"large.bmp", 8000, 6000},
      {"large.tga", 8000, 6000},
      {"over256.bmp", 10000, 9000},  // 270 MB, 90 million pixels
      {"over256.tga", 10000, 9000},
      {"over256.tif", 8000, 6000},   // 16-bit samples: 288 MB
  };
  for (const LargeCASE& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder + "/pics/" + c.file;
    ASSERT_TRUE(WriteLargePicture(path, c.width, c.height));
    const std::uint64_t fileBytes = std::filesystem::file_size(path);
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "Large");
    // The window (400 x 300) shows the picture from (3000, 2000).
    Picture(page, c.file, RECT{-3000, -2000, 6000, 5000}, 0);
    const int opens = PictureFileOpenCount();
    const std::uint64_t read = PictureFileBytesRead();
    WriteAndPlay(*doc);
    TickAfter(500);
    const int opened = PictureFileOpenCount() - opens;
    const std::uint64_t bytes = PictureFileBytesRead() - read;
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        std::uint8_t bgr[3];
        PatternPixel(3000 + x, 2000 + y, bgr);
        const std::uint32_t want = static_cast<std::uint32_t>(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
        if (Pixel(x, y) != want && wrong++ < 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << Pixel(x, y) << " for " << want;
      }
    EXPECT_EQ(wrong, 0);
    // The header part of each opening and the rows shown (400 x 300 pixels
    // of 3 bytes) a few times over: far from the file's size.
    EXPECT_LT(bytes, fileBytes / 20) << opened << " openings read " << bytes << " bytes of a file of " << fileBytes;
    // The page made and painted: the file opened once for the picture's
    // size and what shows of it.
    EXPECT_EQ(opened, 1) << "openings for the page made and painted";
    if (view && ::IsWindow(hwnd)) view->DestroyWindow();
    view = nullptr;
    ResetPictureCaches();
    std::filesystem::remove(path);
  }
}
