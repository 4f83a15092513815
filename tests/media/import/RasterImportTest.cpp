/*
 * Checks how raster pictures are found, described, drawn and given a palette. The file tests write
 * pictures and hand-built previews into the fixture's temporary folder, call the import functions
 * on their Windows-style paths, and compare return codes, header fields or pixels read back from
 * the surface. Pictures that compete with a preview are red and blue while the preview is lime, so
 * a pixel's colour tells which file was drawn. Surface must be called before drawing, and calling
 * it again gives a fresh white canvas. The resident reader, import options and search directory
 * outlive single calls, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/import/NativeReader.h"
#include "media/import/RasterImport.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/PathMap.h"
#include "render/BitmapDC.h"
#include "render/FixedPoint.h"
#include "render/ImageDraw.h"
#include "render/ModuleLoader.h"
#include "render/WinDC.h"
#include "tests/media/import/ImportTestSurface.h"
#include "tests/media/import/PictureFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// COLORREF keeps red in its low byte, whereas Preview takes 0x00RRGGBB: blue is 0xFF0000 here but
// 0x0000FF as an argument of Preview.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kLime = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 24-bit preview of w x h in one colour (0x00RRGGBB).
Bytes Preview(int w, int h, std::uint32_t colour, std::uint32_t signature = kPreviewSignature) {
  // The header takes 256 bytes, and word 1 repeats that as the offset of the pixels; a change of
  // one needs the other. Words 2 to 6 are width, height, pixel type, bytes per row and palette
  // bytes. Words past the thirteen written stay zero.
  Bytes b(256, 0);
  const int words[] = {static_cast<int>(signature), 256, w, h, kPixelBgr, 3 * w, 0, kPixelBgr, 0, w, h, 96, 96};
  for (int i = 0; i < 13; ++i) qztest::PutDword(b, 4 * static_cast<std::size_t>(i), static_cast<DWORD>(words[i]));
  // Rows are packed without padding, matching the 3 * w in word 5: 20 x 10 gives 10 rows of 60
  // bytes, a file of 856 bytes. Each pixel is stored blue, green, red.
  for (int i = 0; i < w * h; ++i)
    b.insert(b.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                       static_cast<std::uint8_t>(colour >> 16)});
  return b;
}

// Adds picture files and file ages to the surface fixture. Files are written under their Host
// name, and the tested code gets the Path name of the same file.
class RasterImportTest : public ImportSurfaceTest {
 protected:
  // A picture of red and blue halves (left, right), w x h.
  std::string Halves(const std::string& name, int w, int h) {
    // The right half takes w - w / 2 columns so that an odd width still adds up to w. TrueColor
    // keeps convert from writing the two colours as a palette picture.
    EXPECT_TRUE(qztest::Convert({"-size", std::to_string(w / 2) + "x" + std::to_string(h), "xc:red", "-size",
                                 std::to_string(w - w / 2) + "x" + std::to_string(h), "xc:blue", "+append",
                                 "-type", "TrueColor", Host(name)}));
    return Path(name);
  }
  // Sets the file's modification time to now plus the given hours, so negative values lie in the
  // past. Writing a file renews its time, so a call must come after the write.
  void Age(const std::string& name, int hours) {
    std::filesystem::last_write_time(Host(name), std::filesystem::file_time_type::clock::now() +
                                                      std::chrono::hours(hours));
  }
};

// An extension of three or more letters loses its second letter and gains a leading underscore:
// bmp becomes _bp, JPEG becomes _JEG. One or two letters are kept whole after the underscore. An
// empty or absent extension gives prv, and a dot in a directory name does not count as one.
TEST(PreviewNames, ExtensionLettersMove) {
  const struct {
    const char* name;
    const char* preview;
  } cases[] = {{"x.bmp", "x._bp"},     {"x.gif", "x._gf"},         {"x.tiff", "x._tff"}, {"x.ab", "x._ab"},
               {"x.a", "x._a"},         {"x.", "x.prv"},            {"x", "x.prv"},       {"c:\\d.x\\pic", "c:\\d.x\\pic.prv"},
               {"c:\\pics\\A.JPEG", "c:\\pics\\A._JEG"}};
  for (auto& c : cases) EXPECT_EQ(MakePreviewName(c.name), c.preview) << c.name;
}

TEST(PreviewNames, DosTimesCompareFieldByField) {
  // Packs a DOS date into the high word and the time into the low word. Years count from 1980 and
  // seconds are stored halved, so odd seconds are lost.
  auto stamp = [](int year, int month, int day, int hour, int minute, int seconds) {
    return static_cast<DWORD>((year - 1980) << 9 | month << 5 | day) << 16 |
           static_cast<DWORD>(hour << 11 | minute << 5 | seconds / 2);
  };
  EXPECT_EQ(CompareFileTimes(stamp(1999, 5, 1, 10, 0, 0), stamp(1999, 5, 1, 10, 0, 0)), 0);
  // The result is the difference of the first field that differs, from the year down. Here it is
  // 2001 - 1999 = 2, although month, day and time are all lower in the first stamp.
  EXPECT_EQ(CompareFileTimes(stamp(2001, 1, 1, 0, 0, 0), stamp(1999, 12, 31, 23, 59, 58)), 2);
  EXPECT_EQ(CompareFileTimes(stamp(1999, 3, 9, 0, 0, 0), stamp(1999, 3, 1, 23, 0, 0)), 8);
  EXPECT_EQ(CompareFileTimes(stamp(1999, 3, 1, 7, 5, 0), stamp(1999, 3, 1, 7, 9, 0)), -4);
  // Seconds differ in stored units of two: 10 / 2 - 4 / 2 = 3, not 6.
  EXPECT_EQ(CompareFileTimes(stamp(1999, 3, 1, 7, 5, 10), stamp(1999, 3, 1, 7, 5, 4)), 3);
}

TEST_F(RasterImportTest, OneReaderStaysResident) {
  EXPECT_EQ(LoadImageReader(kJpegKind), 0);
  EXPECT_EQ(ResidentReaderIndex(), kJpegKind);
  EXPECT_EQ(LoadImageReader(kPcxKind), 0);
  EXPECT_EQ(ResidentReaderIndex(), kPcxKind);
  EXPECT_EQ(ReaderLoadCount(), 2);
  EXPECT_EQ(LoadImageReader(kPcxKind), 0);
  // Asking for the resident reader again is no new load, so the count stays at 2.
  EXPECT_EQ(ReaderLoadCount(), 2);
  // The preview reader is built in and leaves the resident one alone.
  EXPECT_EQ(LoadImageReader(kPreviewKind), 0);
  EXPECT_EQ(ResidentReaderIndex(), kPcxKind);
  // No reader describes the PUT format; kinds past the readers have none.
  EXPECT_EQ(LoadImageReader(kPutKind), 1);
  // The failed request has also dropped the PCX reader: -1 means that none is resident.
  EXPECT_EQ(ResidentReaderIndex(), -1);
  EXPECT_EQ(LoadImageReader(8), 1);
  EXPECT_EQ(LoadImageReader(-2), 1);
  // A reader is found by its module name.
  ResetNativeModules();
  RegisterNativeReaders();
  EXPECT_NE(FindNativeModule(kRasterReaderModuleKind, "c:\\player\\driver\\gemimg.idr"), nullptr);
}

TEST_F(RasterImportTest, NewerPreviewServesNaturalSizeOnly) {
  const std::string picture = Halves("a.bmp", 20, 10);
  ASSERT_TRUE(qztest::WriteHostFile(Host("a._bp"), Preview(20, 10, 0x00FF00)));
  // The preview was written just now, so putting the picture two hours back makes the preview the
  // newer file.
  Age("a.bmp", -2);
  int kind = kBmpKind;
  // The kind is both input and output: it names the picture's format and comes back as the preview
  // kind if the preview was opened instead. A last argument of 0 lets the preview stand in, 1
  // insists on the named file.
  ReaderFILE f = OpenPictureFile(picture.c_str(), &kind, 0);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(kind, kPreviewKind);
  ClosePictureFile(f);
  kind = kBmpKind;
  f = OpenPictureFile(picture.c_str(), &kind, 1);
  EXPECT_EQ(kind, kBmpKind);
  ClosePictureFile(f);

  RECT box{0, 0, 20, 10};
  Surface(20, 10);
  EXPECT_EQ(DrawPictureFitted(device.get(), &box, kBmpKind, picture.c_str()), 0);
  EXPECT_EQ(At(2, 2), kLime);
  EXPECT_EQ(At(17, 7), kLime);
  Surface(20, 10);
  // The box is exactly the picture's 20 x 10, yet DrawPictureFile reads the picture itself; among
  // the two drawing calls it is DrawPictureFitted that takes the preview.
  EXPECT_EQ(DrawPictureFile(device.get(), &box, kBmpKind, picture.c_str()), 0);
  EXPECT_EQ(At(2, 2), kRed);
  EXPECT_EQ(At(17, 7), kBlue);
}

// A picture whose host name the title encoding cannot hold (or a Windows
// name cannot) reaches the code by its alias: its preview is found by the
// preview's own alias, made from the host names.
TEST_F(RasterImportTest, PicturesNamedByAliasFindTheirPreviews) {
  // The names are UTF-8 bytes. The first literal is split because a hex escape swallows following
  // hex digits, and the b of "bung" is one.
  for (const char* name : {"\xc3\x9c" "bung", "a:b", "\xed\x95\x9c\xea\xb5\xad"}) {
    SCOPED_TRACE(name);
    Halves(std::string(name) + ".bmp", 20, 10);
    ASSERT_TRUE(qztest::WriteHostFile(Host(std::string(name) + "._bp"), Preview(20, 10, 0x00FF00)));
    Age(std::string(name) + ".bmp", -2);
    const std::string picture = qz::PathMapToWindows(Host(std::string(name) + ".bmp"));
    // The expected name is the alias of the preview's host name, which need not equal the
    // picture's alias with its extension letters moved.
    EXPECT_EQ(MakePreviewName(picture.c_str()), qz::PathMapToWindows(Host(std::string(name) + "._bp")));
    int kind = kBmpKind;
    ReaderFILE f = OpenPictureFile(picture.c_str(), &kind, 0);
    ASSERT_NE(f, kNoFile);
    EXPECT_EQ(kind, kPreviewKind);
    ClosePictureFile(f);
  }
}

TEST_F(RasterImportTest, OldOrOutlinedPreviewsAreNotUsed) {
  const std::string picture = Halves("b.bmp", 20, 10);
  const struct {
    // Hours relative to the picture, which is set to one hour ago: -3 makes the preview four hours
    // old, 0 gives both files practically the same time.
    int previewAge;
    std::uint32_t signature;
  } cases[] = {{-3, kPreviewSignature}, {0, kOutlinePreviewSignature}, {0, 0x12345678}};
  for (auto& c : cases) {
    // Rewritten on each pass because the signature changes; the ages are set afterwards since the
    // write renews the time.
    ASSERT_TRUE(qztest::WriteHostFile(Host("b._bp"), Preview(20, 10, 0x00FF00, c.signature)));
    Age("b.bmp", -1);
    Age("b._bp", c.previewAge - 1);
    int kind = kBmpKind;
    ReaderFILE f = OpenPictureFile(picture.c_str(), &kind, 0);
    EXPECT_EQ(kind, kBmpKind) << c.signature;
    ClosePictureFile(f);
  }
}

TEST_F(RasterImportTest, PreviewHeadersAreCheckedAgainstTheFile) {
  const struct {
    const char* what;
    // Index of the 32-bit header word to overwrite; the other words stay valid, so each case
    // breaks one rule. A height of 11 needs 660 bytes of rows where 600 follow, and 59 is one byte
    // less than 20 pixels of three bytes.
    int word;
    int value;
  } cases[] = {{"height past the file", 3, 11},  {"no width", 2, 0},          {"pixel type 1", 4, 1},
               {"rows too short", 5, 59},        {"data offset past the file", 1, 1 << 20},
               {"outline count huge", 13, 5000}, {"palette of 2000 bytes", 6, 2000}};
  for (auto& c : cases) {
    // The outline count in word 13 is tested under the outline signature, the other words under
    // the plain one.
    Bytes file = Preview(20, 10, 0xFF0000, c.word == 13 ? kOutlinePreviewSignature : kPreviewSignature);
    qztest::PutDword(file, 4 * static_cast<std::size_t>(c.word), static_cast<DWORD>(c.value));
    ASSERT_TRUE(qztest::WriteHostFile(Host("p.prv"), file));
    ReaderFILE f = OpenPictureFile(Path("p.prv").c_str(), nullptr, 1);
    ASSERT_NE(f, kNoFile);
    // Opening the file succeeds even with a bad header; the refusal comes from the reader, as -2.
    EXPECT_EQ(OpenImageReader(kPreviewKind, f, 0), -2) << c.what;
    ClosePictureFile(f);
  }
  // The intact preview opens, and its rows draw.
  ASSERT_TRUE(qztest::WriteHostFile(Host("p.prv"), Preview(20, 10, 0x0000FF)));
  ReaderFILE f = OpenPictureFile(Path("p.prv").c_str(), nullptr, 1);
  ASSERT_EQ(OpenImageReader(kPreviewKind, f, 0), 0);
  Surface(30, 30);
  // Drawing works on the reader just opened on the same file, so the file is closed afterwards.
  // From (5, 6) the 20 x 10 pixels reach x 24 and y 15, and the neighbours beyond must stay white.
  EXPECT_EQ(DrawRasterAt(device.get(), f, 5, 6), 0);
  ClosePictureFile(f);
  EXPECT_EQ(At(5, 6), kBlue);
  EXPECT_EQ(At(24, 15), kBlue);
  EXPECT_EQ(At(25, 15), kWhite);
  EXPECT_EQ(At(24, 16), kWhite);
}

TEST_F(RasterImportTest, FittedPicturesCentreOrShrinkKeepingProportions) {
  const std::string small = Halves("small.bmp", 40, 20);
  const std::string wide = Halves("wide.bmp", 200, 100);
  const std::string tall = Halves("tall.bmp", 20, 100);
  Surface(120, 120);
  // 101 x 101 pixels (inclusive corners): the odd pixel goes right and down.
  RECT r{0, 0, 100, 100};
  // A picture that fits is not enlarged: (101 - 40) / 2 = 30 columns stay free on the left and 31
  // on the right, so it covers x 30 to 69. Its rows run from (101 - 20) / 2 = 40 to 59.
  ASSERT_EQ(DrawPictureFitted(device.get(), &r, kBmpKind, small.c_str()), 0);
  EXPECT_EQ(At(29, 40), kWhite);
  EXPECT_EQ(At(30, 40), kRed);
  EXPECT_EQ(At(69, 59), kBlue);
  EXPECT_EQ(At(70, 59), kWhite);
  EXPECT_EQ(At(50, 39), kWhite);
  EXPECT_EQ(At(50, 60), kWhite);
  // 200 x 100 into 50 x 50 from (10, 20): fitted to the width, 25 high.
  Surface(120, 120);
  r = RECT{10, 20, 59, 69};
  // (50 - 25) / 2 = 12 rows stay free above, so the picture covers y 32 to 56.
  ASSERT_EQ(DrawPictureFitted(device.get(), &r, kBmpKind, wide.c_str()), 0);
  EXPECT_EQ(At(30, 31), kWhite);
  EXPECT_EQ(At(30, 32), kRed);
  EXPECT_EQ(At(40, 56), kBlue);
  EXPECT_EQ(At(40, 57), kWhite);
  EXPECT_EQ(At(10, 40), kRed);
  EXPECT_EQ(At(59, 40), kBlue);
  EXPECT_EQ(At(60, 40), kWhite);
  // 20 x 100 into 50 x 50: fitted to the height, 10 wide, centred.
  Surface(120, 120);
  // The same rectangle leaves (50 - 10) / 2 = 20 columns on the left: red covers x 30 to 34, blue
  // 35 to 39, over the full height from 20 to 69.
  ASSERT_EQ(DrawPictureFitted(device.get(), &r, kBmpKind, tall.c_str()), 0);
  EXPECT_EQ(At(29, 40), kWhite);
  EXPECT_EQ(At(30, 40), kRed);
  EXPECT_EQ(At(39, 40), kBlue);
  EXPECT_EQ(At(40, 40), kWhite);
  EXPECT_EQ(At(35, 20), kBlue);
  EXPECT_EQ(At(35, 69), kBlue);
}

TEST_F(RasterImportTest, StretchedAndTurnedPictures) {
  const std::string picture = Halves("s.bmp", 4, 2);
  Surface(100, 100);
  // DrawPictureFile leaves out the right and bottom edges, unlike DrawPictureFitted. The 4 x 2
  // picture is stretched twentyfold to 80 x 40, so red ends at x 49 and blue at 89.
  RECT r{10, 10, 90, 50};
  ASSERT_EQ(DrawPictureFile(device.get(), &r, kBmpKind, picture.c_str()), 0);
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(49, 49), kRed);
  EXPECT_EQ(At(50, 10), kBlue);
  EXPECT_EQ(At(89, 49), kBlue);
  EXPECT_EQ(At(90, 30), kWhite);
  EXPECT_EQ(At(50, 50), kWhite);
  // A quarter turn counter-clockwise about the rectangle's origin: the red
  // half goes below, the blue half above the origin's row.
  Surface(100, 100);
  FixedXFORM turn;
  // Source and target point are equal, which makes (10, 50) the point that stays in place under
  // the turn.
  turn.srcX = 10;
  turn.srcY = 50;
  turn.dstX = 10;
  turn.dstY = 50;
  turn.m[0] = 0;
  // 0x1000000 is 1.0 in this matrix, so the turn keeps the size.
  turn.m[1] = 0x1000000;
  turn.m[2] = -0x1000000;
  turn.m[3] = 0;
  r = RECT{10, 50, 50, 70};
  ASSERT_EQ(DrawPictureFile(device.get(), &r, kBmpKind, picture.c_str(), &turn), 0);
  int red = 0, blue = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      red += At(x, y) == kRed;
      blue += At(x, y) == kBlue;
    }
  // The rectangle has 40 x 20 = 800 pixels, half of them in each colour. Pixels are counted
  // wherever they lie, with a tenth allowed for the turned edges.
  EXPECT_NEAR(red, 400, 40);
  EXPECT_NEAR(blue, 400, 40);
}

TEST_F(RasterImportTest, PictureFillsTile) {
  const std::string picture = Halves("t.bmp", 4, 4);
  Surface(40, 40);
  // The corners are inclusive: 24 x 16 pixels, or six by four tiles of 4 x 4. Column 24 and row 16
  // stay white.
  RECT box{0, 0, 23, 15};
  ASSERT_EQ(DrawPictureFill(device.get(), &box, 0, 0, 4, 4, 0, 0, kBmpKind, picture.c_str()), 0);
  for (int x = 0; x < 24; ++x) EXPECT_EQ(At(x, 5), x % 4 < 2 ? kRed : kBlue) << x;
  EXPECT_EQ(At(24, 5), kWhite);
  EXPECT_EQ(At(5, 16), kWhite);
  // Each further row of tiles shifted by half a tile.
  Surface(40, 40);
  ASSERT_EQ(DrawPictureFill(device.get(), &box, 0, 0, 4, 4, 8192, 0, kBmpKind, picture.c_str()), 0);
  EXPECT_EQ(At(4, 1), kRed);
  // 8192 stands for half a tile, here two pixels. In the second row of tiles x 4 falls on tile
  // column 2, which is blue; in the first row it was column 0, red.
  EXPECT_EQ(At(4, 5), kBlue);
  EXPECT_EQ(DrawPictureFill(device.get(), &box, 0, 0, 4, 4, 0, 0, kBmpKind, Path("none.bmp").c_str()), -1);
}

TEST_F(RasterImportTest, FileInformation) {
  // BMP headers hold the resolution per metre, so the 150 expected below is a value converted back
  // to inches.
  ASSERT_TRUE(qztest::Convert({"-size", "30x20", "xc:red", "-units", "PixelsPerInch", "-density", "150",
                               "BMP3:" + Host("d.bmp")}));
  PictureINFO info;
  ASSERT_EQ(GetPictureFileInfo(&info, Path("d.bmp").c_str(), kBmpKind, nullptr), 0);
  EXPECT_EQ(info.type, kPixelBgr);
  EXPECT_EQ(info.width, 30);
  EXPECT_EQ(info.height, 20);
  EXPECT_EQ(info.x, 150);
  EXPECT_EQ(info.y, 150);
  EXPECT_EQ(info.length, std::filesystem::file_size(Host("d.bmp")));
  EXPECT_NE(info.time, 0u);
  // A kind whose size is not read: length and time only.
  ASSERT_TRUE(qztest::WriteHostFile(Host("notes.txt"), Bytes(17, 'x')));
  PictureINFO text;
  ASSERT_EQ(GetPictureFileInfo(&text, Path("notes.txt").c_str(), 101, nullptr), 0);
  EXPECT_EQ(text.type, -1);
  EXPECT_EQ(text.width, 0);
  EXPECT_EQ(text.length, 17u);
  EXPECT_EQ(text.time >> 16, info.time >> 16);  // written the same day
  EXPECT_EQ(GetPictureFileInfo(&text, Path("missing.bmp").c_str(), kBmpKind, nullptr), -1);
  // A file that exists but lacks the format's signature gives a code of its own, apart from the -1
  // of a missing file.
  EXPECT_EQ(GetPictureFileInfo(&text, Path("notes.txt").c_str(), kBmpKind, nullptr), kReadNotFormat);
  // Vector kinds are described by their filter: a bitmap is no EPS file, and
  // the plotter format has no filter.
  EXPECT_EQ(GetPictureFileInfo(&text, Path("d.bmp").c_str(), kFirstFilterKind, nullptr), kReadNotFormat);
  EXPECT_EQ(GetPictureFileInfo(&text, Path("d.bmp").c_str(), kFirstFilterKind + 3, nullptr), 1);
  // The search directory is the second place to look.
  EXPECT_EQ(GetPictureFileInfo(&text, "x:\\elsewhere\\d.bmp", kBmpKind, Path("any.bmp").c_str()), 0);
  EXPECT_EQ(text.width, 30);
  EXPECT_EQ(std::string(GetImportSearchDir()), Path(""));
}

TEST_F(RasterImportTest, DamagedPicturesDrawNothing) {
  const std::string picture = Halves("c.bmp", 20, 10);
  Bytes file = qztest::ReadHostFile(Host("c.bmp"));
  // Half the file still holds the header but not the ten rows of 60 bytes it promises. The missing
  // data is noticed before anything is drawn, and even a request for the file information reports
  // it.
  file.resize(file.size() / 2);
  ASSERT_TRUE(qztest::WriteHostFile(Host("c.bmp"), file));
  Surface(30, 30);
  RECT r{0, 0, 20, 10};
  EXPECT_EQ(DrawPictureFile(device.get(), &r, kBmpKind, picture.c_str()), kReadDamaged);
  EXPECT_EQ(DrawPictureFitted(device.get(), &r, kBmpKind, picture.c_str()), kReadDamaged);
  EXPECT_EQ(At(5, 5), kWhite);
  PictureINFO info;
  EXPECT_EQ(GetPictureFileInfo(&info, picture.c_str(), kBmpKind, nullptr), kReadDamaged);
}

TEST_F(RasterImportTest, PalettesAndPlatesDecideWhatTheDeviceGets) {
  const struct {
    // The first four columns are the input: the options and the picture's type. The last two are
    // the expected device type and output kind. With plate 0, four-channel pictures go out as
    // colour if mode1 is set, unchanged if mode2 is set too, and as 256 levels if neither is.
    int plate, mode1, mode2, pixelType;
    int deviceType, outputKind;
  } cases[] = {
      {0, 1, 0, kPixelMono, kPixelMono, 0},  {0, 1, 0, kPixel16, kPixel256, 0}, {0, 1, 0, kPixel256, kPixel256, 0},
      {0, 1, 0, kPixelBgr, kPixelBgr, 0},    {0, 1, 0, kPixelCmyk, kPixelBgr, 2}, {0, 1, 1, kPixelCmyk, kPixelCmyk, 0},
      {0, 0, 0, kPixelCmyk, kPixel256, 3},   {0, 0, 0, kPixelBgr, kPixel256, 0},  {2, 1, 0, kPixelCmyk, kPixel256, 5},
      {1, 1, 0, kPixelMono, -1, 0},          {4, 1, 0, kPixelMono, kPixelMono, 0}, {3, 1, 0, kPixelBgr, kPixel256, 0},
  };
  for (auto& c : cases) {
    SetImportOptions(c.plate, 254000, nullptr, c.mode1, c.mode2);
    std::uint8_t palette[1024] = {};
    // No case expects -9, so an output kind left unset shows up as a mismatch.
    int out = -9;
    EXPECT_EQ(PrepareRasterPalette(c.pixelType, &out, palette), c.deviceType)
        << c.plate << c.mode1 << c.mode2 << c.pixelType;
    // With a device type of -1 the output kind is not checked.
    if (c.deviceType >= 0) {
      EXPECT_EQ(out, c.outputKind) << c.plate << c.mode1 << c.mode2 << c.pixelType;
    }
    // Colour reduced to one byte per pixel needs a palette where entry i is grey level i. Pictures
    // of 256 colours bring their own palette and are left out here.
    if (c.deviceType == kPixel256 && (c.pixelType == kPixelBgr || c.pixelType == kPixelCmyk)) {
      EXPECT_EQ(palette[4 * 77], 77);  // identity grey
      EXPECT_EQ(palette[4 * 77 + 2], 77);
    }
  }
  // Sixteen-colour pictures: the entries above 15 become white.
  ResetImportOptions();
  std::uint8_t palette[1024] = {};
  PrepareRasterPalette(kPixel16, nullptr, palette);
  EXPECT_EQ(palette[4 * 15], 0);
  EXPECT_EQ(palette[4 * 16], 255);
  // Grey palettes print on the black plate only.
  SetImportOptions(2, 254000, nullptr, 1, 0);
  std::uint8_t grey[1024];
  for (int i = 0; i < 256; ++i) grey[4 * i] = grey[4 * i + 1] = grey[4 * i + 2] = static_cast<std::uint8_t>(i);
  PrepareRasterPalette(kPixel256, nullptr, grey);
  // Entry 10 was nearly black; on plate 2 it turns white, so the picture leaves no mark there.
  EXPECT_EQ(grey[4 * 10], 255);
  EXPECT_EQ(GetImportPlate(), 2);
  ResetImportOptions();
  EXPECT_EQ(GetImportPlate(), 0);
}

}  // namespace
