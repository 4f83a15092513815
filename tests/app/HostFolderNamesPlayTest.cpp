// Titles in folders whose names the title encoding cannot hold (or a Windows
// name cannot: a backslash, a colon, wildcards), as a user
// meets them: a title written by the test writer into such a folder, with a
// picture whose own name is a title name ("淺.bmp", whose second byte in the
// title encoding is a backslash), played by the program by a relative path
// from its folder and by an absolute path from elsewhere. The picture must
// show, not the placeholder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace hostfolders {

// Colours with equal red and blue read the same whatever the channel order.
constexpr std::uint32_t kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// The picture's name in the title encoding and on the disk.
constexpr char kPictureTitleName[] = "\x9C\x5C.bmp";
constexpr char kPictureHostName[] = "淺.bmp";

// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
std::vector<BYTE> SolidBmp(int width, int height, std::uint32_t colour) {
  const int row = (width * 3 + 3) & ~3;
  const std::uint32_t pixels = static_cast<std::uint32_t>(row * height);
  std::vector<BYTE> b;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  b.push_back('B');
  b.push_back('M');
  put(54 + pixels, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      b.push_back(static_cast<BYTE>(colour));
      b.push_back(static_cast<BYTE>(colour >> 8));
      b.push_back(static_cast<BYTE>(colour >> 16));
    }
    for (int pad = width * 3; pad < row; ++pad) b.push_back(0);
  }
  return b;
}

// A title of one page that shows the picture at (50, 40)-(90, 70); the
// picture itself is written into folder's "image" folder.
void MakePictureTitle(VelmoraDoc& doc, const fs::path& folder) {
  fs::create_directories(folder / "image");
  ASSERT_TRUE(qztest::WriteHostFile((folder / "image" / fs::u8path(kPictureHostName)).string(),
                                    SolidBmp(40, 30, kGreen)));
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  doc.m_pTitleScript->ImageDir = "image";
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  auto* picture = new ShapeIMAGE(50, 40, 90, 70);
  picture->FileName = kPictureTitleName;
  qztest::AddObject(page, "picture", CLS_SHAPEIMAGE, picture);
}

// Plays the title from the folder for a second; the last frame written.
void PlayLastFrame(const fs::path& from, const std::string& title, const fs::path& frames, GdiSurface& frame,
                   std::string& err) {
  const std::string player = (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string();
  std::string out;
  ASSERT_EQ(qztest::RunProgramCapture(from, {player, "--headless", "--until", "1000", "--out", frames.string(), title},
                                      out, err),
            0)
      << err;
  fs::path last;
  for (const auto& e : fs::directory_iterator(frames))
    if (last.empty() || e.path().filename() > last.filename()) last = e.path();
  ASSERT_FALSE(last.empty()) << "no frame written; " << err;
  ASSERT_TRUE(ReadPngFile(last.string(), frame));
}

class HostFolderNamesPLAY : public ::testing::TestWithParam<const char*> {};

TEST_P(HostFolderNamesPLAY, TheTitleOpensAndFindsItsPicture) {
  RegisterShapeClasses();
  const fs::path root = qztest::MakeTempFolder("hostnames");
  ASSERT_FALSE(root.empty());
  const fs::path folder = root / fs::u8path(GetParam());
  VelmoraDoc doc;
  MakePictureTitle(doc, folder);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "pic.qzr").string()));

  struct RUN {
    const char* how;
    fs::path from;
    std::string title;
  };
  const RUN runs[] = {{"relative", folder, "pic.qzr"}, {"absolute", root, (folder / "pic.qzr").string()}};
  for (const RUN& run : runs) {
    SCOPED_TRACE(run.how);
    GdiSurface frame;
    std::string err;
    PlayLastFrame(run.from, run.title, root / (std::string("frames-") + run.how), frame, err);
    if (HasFatalFailure()) return;
    auto probe = [&](int x, int y) { return frame.Row(y)[x] & 0xFFFFFF; };
    EXPECT_EQ(probe(70, 55), kGreen) << "the picture's middle; " << err;
    EXPECT_EQ(probe(51, 41), kGreen) << "the picture's top left";
    EXPECT_EQ(probe(89, 69), kGreen) << "the picture's bottom right";
    EXPECT_EQ(probe(120, 100), kWhite);
  }
  if (!HasFailure()) fs::remove_all(root);
}

// A content title (".qzl" and its ".idx") whose own name the title encoding
// cannot hold, or a Windows name cannot: the pair opens by either file, in a
// folder whose name needs an alias too, and the picture shows.
TEST(HostTitleNamesPLAY, APairOfAnyNameOpensByEitherFile) {
  RegisterShapeClasses();
  const fs::path root = qztest::MakeTempFolder("hostpairs");
  ASSERT_FALSE(root.empty());
  const fs::path folder = root / fs::u8path("niño");
  VelmoraDoc doc;
  MakePictureTitle(doc, folder);
  for (const char* name : {"Übung", "a:b", "한국", "what?*x", "plain"}) {
    ASSERT_TRUE(qztest::TitleWRITER().SaveContentTitle(doc, (folder / fs::u8path(std::string(name) + ".qzl")).string()));
    for (const char* ext : {".qzl", ".idx"}) {
      const std::string title = std::string(name) + ext;
      SCOPED_TRACE(title);
      fs::remove_all(root / "frames");
      GdiSurface frame;
      std::string err;
      PlayLastFrame(folder, (folder / fs::u8path(title)).string(), root / "frames", frame, err);
      if (HasFatalFailure()) return;
      EXPECT_EQ(frame.Row(55)[70] & 0xFFFFFF, kGreen) << "the picture's middle; " << err;
    }
  }
  if (!HasFailure()) fs::remove_all(root);
}

// Folder names the title encoding cannot hold, one of them inside another,
// and one it can hold; names with characters no Windows name holds (a
// backslash, which would split the name, at its start, middle and end; a
// colon, which would name a drive; wildcards), alone and with the others.
INSTANTIATE_TEST_SUITE_P(Folders, HostFolderNamesPLAY,
                         ::testing::Values("Übungen", "niño", "Ölfeld", "ÅÆØ", "日本語ﾃｽﾄ", "ÅÆØ/niño x", "café",
                                           "a\\b", "\\lead", "trail\\", "x\\y/z\\w", "niño\\ÅÆ", "C:", "d:x",
                                           "what?*", "<a|b>\""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return "Folder" + std::to_string(info.index);
                         });

}  // namespace hostfolders
