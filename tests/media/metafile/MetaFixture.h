// A test fixture for the metafile players: pictures saved in a scratch
// folder and played into a white bitmap that is read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/TitleWriter.h"

namespace qztest {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

class MetafileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(std::make_unique<HeadlessBackend>());
    GdiResetForTests();
    folder = qztest::MakeTempFolder("metafile");
  }
  void TearDown() override {
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
    std::filesystem::remove_all(folder);
    GdiResetForTests();
    ResetBackend();
  }
  std::string Save(const std::string& name, const MetaBytes& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A white w x h bitmap in a memory DC.
  HDC Canvas(int w, int h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return dc;
  }
  template <typename Player>
  bool PlayFile(const MetaBytes& bytes, RECT target, BOOL black = FALSE) {
    Player player;
    if (!player.Load(Save("picture", bytes).c_str())) return false;
    player.Play(dc, &target, black);
    return true;
  }
  // Loads every prefix of the bytes and plays those that load, in colour and in black.
  template <typename Player>
  void PlayEveryPrefix(const MetaBytes& full) {
    for (std::size_t n = 0; n <= full.size(); ++n) {
      Canvas(50, 50);
      Player player;
      const MetaBytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      if (player.Load(Save("cut", cut).c_str())) {
        const RECT target{0, 0, 50, 50};
        player.Play(dc, &target, FALSE);
        player.Play(dc, &target, TRUE);
      }
      DeleteDC(dc);
      DeleteObject(bitmap);
      dc = nullptr;
      bitmap = nullptr;
    }
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }

  std::string folder;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
};

}  // namespace qztest
