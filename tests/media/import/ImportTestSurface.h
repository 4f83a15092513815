// The fixture of the import tests: a headless backend, a fresh GDI and
// import state, a temporary folder, and a white surface with a window
// device over it whose pixels the tests read.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "media/import/RasterImport.h"
#include "media/import/VectorImport.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "render/ImageDraw.h"
#include "render/WinDC.h"
#include "tests/support/TitleWriter.h"

class ImportSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(std::make_unique<HeadlessBackend>());
    GdiResetForTests();
    ResetRasterImport();
    ResetVectorImport();
    folder = qztest::MakeTempFolder("import");
  }
  void TearDown() override {
    ReleaseSurface();
    ResetVectorImport();
    ResetRasterImport();
    ResetImageJob();
    std::filesystem::remove_all(folder);
    GdiResetForTests();
    ResetBackend();
  }
  // A path of the folder, Windows style.
  std::string Path(const std::string& name) const { return folder + "\\" + name; }
  std::string Host(const std::string& name) const { return folder + "/" + name; }
  // A white surface of w x h with a device over it.
  WinDC* Surface(int w, int h) {
    ReleaseSurface();
    bitmap = CreateScreenDIB(nullptr, w, h, nullptr, nullptr);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    device = std::make_unique<WinDC>(dc, 1);
    device->SetClipRect(RECT{0, 0, w, h});
    return device.get();
  }
  void ReleaseSurface() {
    device.reset();
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    dc = nullptr;
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }

  std::string folder;
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  std::unique_ptr<WinDC> device;
};
