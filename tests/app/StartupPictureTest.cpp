// The start-up picture window shows its picture, decoded through the
// picture cache, at the picture's own size.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/LogoWND.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"
#include "tests/media/import/PictureFixtures.h"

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

}  // namespace
