// The start-up picture window shows its picture, decoded through the
// picture cache, at the picture's own size; input that comes while it shows
// is for the title's window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/LogoWND.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "platform/backend/PngFile.h"
#include "platform/user/User.h"
#include "shapes/ShapeClasses.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"

namespace {

TEST(StartupPictureTEST, ThePictureFillsTheWindow) {
  SetBackend(std::make_unique<HeadlessBackend>());
  const std::string folder = qztest::MakeTempFolder("logo");
  ASSERT_TRUE(qztest::Convert({"-size", "30x20", "xc:red", "-size", "30x20", "xc:blue", "+append", "-type",
                               "TrueColor", folder + "/logo.bmp"}));
  {
    LogoWND logo;
    ASSERT_EQ(logo.Create((folder + "\\logo.bmp").c_str(), ""), 1);
    ASSERT_NE(logo.m_pPicture, nullptr);
    EXPECT_EQ(logo.m_pPicture->m_nKind, kBmpKind);
    EXPECT_EQ(logo.m_pPicture->m_nWidth, 60);
    EXPECT_EQ(logo.m_pPicture->m_nHeight, 20);
    ::UpdateWindow(logo.m_hWnd);
    const GdiSurface* s = UserWindowSurface(logo.m_hWnd);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Row(10)[10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(s->Row(10)[50] & 0xFFFFFF, 0x0000FFu);
    logo.DestroyWindow();
  }
  UserResetState();
  std::filesystem::remove_all(folder);
  ResetBackend();
}

// A title named by the start-up table beside the program, with a start-up
// picture shown for two seconds: a click given while the picture shows
// reaches the title once its window shows (the click's program moves
// "Flag"), whether it came before the picture showed or while it did.
TEST(StartupPictureTEST, InputWhileThePictureShowsReachesTheTitle) {
  RegisterShapeClasses();
  const std::filesystem::path folder = qztest::MakeTempFolder("logoinput");
  ASSERT_FALSE(folder.empty());
  // A program folder of its own: the program itself (linked, so that it
  // finds its folder there) and links to what the build puts beside it.
  const std::filesystem::path bin = std::filesystem::path(QZ_BINARY_DIR) / "bin";
  for (const auto& entry : std::filesystem::directory_iterator(bin)) {
    const std::string name = entry.path().filename().string();
    if (name == "qzinit.tbl") continue;
    if (name == "qzplayer")
      std::filesystem::create_hard_link(entry.path(), folder / name);
    else
      std::filesystem::create_symlink(entry.path(), folder / name);
  }
  ASSERT_TRUE(qztest::Convert({"-size", "60x40", "xc:blue", "-type", "TrueColor", (folder / "logo.bmp").string()}));
  std::ofstream(folder / "qzinit.tbl") << "[COMMON]\nSetupTitleFile=demo\nNeedSetupImage=TRUE\nSetupImageFile=logo.bmp\n"
                                          "SetupSoundFile=none.wav\nSetupPauseTime=20\n";
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 400, 300, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "A");
  qztest::AddFilledBox(page, "Flag", RECT{20, 200, 60, 240}, 0x00FF00);
  ObjectNODE* button = qztest::AddFilledBox(page, "Btn", RECT{20, 20, 60, 60}, 0xFF00FF);
  button->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  button->GetObjectScript()->LBDown->ProgramText = "r = OffsetObject(0, \"Flag\", 100, 0)\n";
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "demo.qzr").string()));
  for (const char* input : {"t=0 click 40 40\n", "t=900 click 40 40\n"}) {
    SCOPED_TRACE(input);
    std::ofstream(folder / "input.txt") << input;
    const std::filesystem::path frames = folder / "frames";
    std::filesystem::remove_all(frames);
    std::string out, err;
    ASSERT_EQ(qztest::RunProgramCapture(folder, {(folder / "qzplayer").string(), "--headless", "--events",
                                                 (folder / "input.txt").string(), "--until", "4000", "--out",
                                                 frames.string()},
                                        out, err),
              0)
        << err;
    std::filesystem::path last;
    for (const auto& e : std::filesystem::directory_iterator(frames))
      if (last.empty() || e.path().filename() > last.filename()) last = e.path();
    ASSERT_FALSE(last.empty()) << err;
    GdiSurface frame;
    ASSERT_TRUE(ReadPngFile(last.string(), frame));
    EXPECT_EQ(frame.Row(220)[140] & 0xFFFFFF, 0x00FF00u) << "the click reached the title; " << err;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
