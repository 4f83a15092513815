// Calls that make objects or need working memory, with memory running out
// at each of their allocations in turn: each answers its failure value or
// succeeds, never throws, and leaves no object or DC behind; the objects
// it was given are left as they were and go on working.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "platform/gdi/Gdi.h"

namespace {

// Allocations this program may still make before memory runs out; below 0
// there is no limit. Counted only while a test sets it.
long gAllocationsLeft = -1;

void* Take(std::size_t size, std::size_t align) {
  if (gAllocationsLeft == 0) throw std::bad_alloc();
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                              : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Take(size, 0); }
void* operator new[](std::size_t size) { return Take(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) { return Take(size, static_cast<std::size_t>(align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return Take(size, static_cast<std::size_t>(align)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Runs `call` with memory running out after 0, 1, 2, ... allocations until
// it succeeds: every failure is `failed`, nothing is left behind by it, and
// the call then succeeds with memory to spare. `call` answers whether it
// failed; `undo` frees what a successful call made; `checkFailure` looks at
// what a failed call left, with memory again.
void ExpectEveryShortageFails(const char* name, const std::function<bool()>& call, const std::function<void()>& undo,
                              const std::function<void()>& checkFailure = [] {}) {
  const std::size_t objects = GdiLiveObjectCount();
  bool succeeded = false;
  int shortages = 0;
  for (long allowed = 0; allowed < 10000 && !succeeded; ++allowed) {
    gAllocationsLeft = allowed;
    bool failed = true;
    bool threw = false;
    try {
      failed = call();
    } catch (...) {
      threw = true;
    }
    const bool ranOut = gAllocationsLeft == 0;
    gAllocationsLeft = -1;
    EXPECT_FALSE(threw) << name << " threw with " << allowed << " allocations";
    if (!failed) {
      succeeded = true;
      undo();
    } else {
      EXPECT_TRUE(ranOut) << name << " failed with memory to spare after " << allowed << " allocations";
      checkFailure();
      ++shortages;
    }
    EXPECT_EQ(GdiLiveObjectCount(), objects) << name << " with " << allowed << " allocations";
  }
  EXPECT_TRUE(succeeded) << name;
  EXPECT_GT(shortages, 0) << name << " made no allocation that could fail";
}

TEST(GdiOutOfMemory, CallsThatMakeObjectsAnswerTheirFailureValue) {
  // Stock objects and the first DC's tables are made before memory is cut.
  HDC warm = CreateCompatibleDC(nullptr);
  ASSERT_NE(warm, nullptr);
  DeleteDC(warm);
  auto object = [](const char* name, std::function<HGDIOBJ()> make) {
    HGDIOBJ made = nullptr;
    ExpectEveryShortageFails(
        name, [&] { return (made = make()) == nullptr; }, [&] { EXPECT_TRUE(DeleteObject(made)) << name; });
  };
  object("CreateSolidBrush", [] { return CreateSolidBrush(RGB(200, 10, 10)); });
  object("CreateHatchBrush", [] { return CreateHatchBrush(HS_CROSS, RGB(0, 90, 0)); });
  object("CreatePen", [] { return CreatePen(PS_DASH, 3, RGB(1, 2, 3)); });
  object("ExtCreatePen", [] {
    LOGBRUSH lb{BS_SOLID, RGB(5, 6, 7), 0};
    const DWORD dashes[] = {4, 2, 1};
    return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 5, &lb, 3, dashes);
  });
  object("CreateFontA", [] { return CreateFontA(-20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Serif"); });
  object("CreateBitmap", [] { return CreateBitmap(37, 11, 1, 1, nullptr); });
  object("CreateDIBSection", [] {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 19, -7, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  });
  object("CreateRectRgn", [] { return CreateRectRgn(3, 4, 50, 60); });
  object("CreateEllipticRgn", [] { return CreateEllipticRgn(-10, 5, 40, 33); });
  object("CreatePolygonRgn", [] {
    const POINT star[] = {{0, 10}, {30, 10}, {5, 30}, {15, 0}, {25, 30}};
    return CreatePolygonRgn(star, 5, WINDING);
  });
  object("CreatePalette", [] {
    struct {
      WORD version = 0x300, count = 3;
      PALETTEENTRY entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    } pal;
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
  });
  HDC screen = CreateCompatibleDC(nullptr);
  object("CreateCompatibleBitmap", [&] { return CreateCompatibleBitmap(screen, 23, 9); });
  DeleteDC(screen);
  // DCs are not objects: none is left when the call fails.
  HDC dc = nullptr;
  ExpectEveryShortageFails(
      "CreateCompatibleDC",
      [&] {
        dc = CreateCompatibleDC(nullptr);
        return dc == nullptr;
      },
      [&] { EXPECT_TRUE(DeleteDC(dc)); });
  EXPECT_EQ(GetObjectType(nullptr), 0u);
}

// Calls that change a region or a DC's clip fail with ERROR and leave it as
// it was; drawing through the DC afterwards is clipped as before.
TEST(GdiOutOfMemory, RegionAndClipChangesFailWithErrorAndLeaveTheirTarget) {
  GdiSurface surface;
  surface.Resize(60, 40);
  HDC dc = GdiCreateSurfaceDC(&surface);
  HRGN ring = CreateEllipticRgn(0, 0, 40, 40);
  HRGN hole = CreateRectRgn(15, 15, 25, 25);
  HRGN target = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(dc && ring && hole && target);
  const struct {
    const char* name;
    std::function<int()> call;
  } kCases[] = {
      {"CombineRgn", [&] { return CombineRgn(target, ring, hole, RGN_DIFF); }},
      {"CombineRgn copy", [&] { return CombineRgn(target, ring, nullptr, RGN_COPY); }},
      {"ExtSelectClipRgn", [&] { return ExtSelectClipRgn(dc, ring, RGN_XOR); }},
      {"IntersectClipRect", [&] { return IntersectClipRect(dc, 5, 5, 55, 35); }},
      {"ExcludeClipRect", [&] { return ExcludeClipRect(dc, 10, 10, 20, 20); }},
  };
  for (const auto& c : kCases) {
    SelectClipRgn(dc, hole);
    SetRectRgn(target, 1, 2, 3, 4);
    int answer = ERROR;
    ExpectEveryShortageFails(
        c.name,
        [&] {
          answer = c.call();
          return answer == ERROR;
        },
        [&] { EXPECT_NE(answer, ERROR); },
        [&] {
          // The target region and the clip are as they were.
          RECT box{};
          EXPECT_EQ(GetRgnBox(target, &box), SIMPLEREGION) << c.name;
          EXPECT_EQ(box.left * 1000 + box.top * 100 + box.right * 10 + box.bottom, 1234) << c.name;
          EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION) << c.name;
          EXPECT_EQ(box.left * 1000000 + box.top * 10000 + box.right * 100 + box.bottom, 15152525) << c.name;
        });
  }
  DeleteObject(ring);
  DeleteObject(hole);
  DeleteObject(target);
  GdiDeleteSurfaceDC(dc);
}

// A fill whose clip could not be made for lack of memory leaves the DC
// whole: with memory back, the next fill through the same DC paints its
// rectangle inside the clip (before, the DC kept a clip it never had, and the
// next fill read through a null pointer), for memory running out at each of
// the fill's allocations in turn, and for a DC with and without a clip.
TEST(GdiOutOfMemory, AFillThatRanOutLeavesTheDcDrawing) {
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HRGN clip = CreateRectRgn(10, 5, 80, 30);
  ASSERT_TRUE(green && clip);
  for (const bool clipped : {false, true}) {
    int shortages = 0;
    bool filled = false;
    for (long allowed = 0; allowed < 10000 && !filled; ++allowed) {
      GdiSurface surface;
      surface.Resize(60, 40);
      HDC dc = GdiCreateSurfaceDC(&surface);
      ASSERT_TRUE(dc);
      if (clipped) {
        // A meta region and a clip: the fill's clip is made by cutting one
        // with the other, for the surface's new size.
        SelectClipRgn(dc, clip);
        SetMetaRgn(dc);
        IntersectClipRect(dc, 0, 0, 50, 40);
      }
      surface.Resize(56, 40);
      const RECT all{2, 3, 58, 37};
      gAllocationsLeft = allowed;
      try {
        filled = FillRect(dc, &all, green) != 0;
      } catch (const std::bad_alloc&) {
        ++shortages;
      }
      gAllocationsLeft = -1;
      EXPECT_NE(FillRect(dc, &all, green), 0) << clipped << " after " << allowed;
      const RECT want = clipped ? RECT{10, 5, 50, 30} : RECT{2, 3, 56, 37};
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 56; ++x) {
          const bool in = x >= want.left && x < want.right && y >= want.top && y < want.bottom;
          ASSERT_EQ((surface.Row(y)[x] & 0xFFFFFF) == 0x00FF00, in)
              << clipped << " after " << allowed << " at " << x << "," << y;
        }
      GdiDeleteSurfaceDC(dc);
    }
    EXPECT_TRUE(filled) << clipped;
    EXPECT_GT(shortages, 0) << clipped;
  }
  DeleteObject(green);
  DeleteObject(clip);
}

}  // namespace
