// Animations on a page as a user meets them: titles written by the test
// writer with FLC, FLI and GIF animations drawn into the page, played by the
// program headless with a frame every few milliseconds. Each animation's box
// must show one of its own frames (the GIF's as giflib composes them, the
// FLIC's as the test wrote them), never another's; frames keep their delays.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PlayRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/AnimWriters.h"
#include "tests/support/AviWriter.h"
#include "tests/support/FrameFiles.h"
#include "tests/support/MpegStreamEdits.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace animplay {

using qztest::Bytes;
using PICTURE = std::vector<std::uint32_t>;  // 0xRRGGBB, rows top-down

struct ANIMATION {
  std::string file;
  RECT box;
  std::vector<PICTURE> frames;  // every picture the box may show
  int width = 0, height = 0;
  Bytes bytes;  // the file
};

class AnimationPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    // A parameterised test's name holds a slash: the folder stays one.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    folder = fs::temp_directory_path() / ("qz-anims-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder / "anim");
    qztest::SetPlainWindow(doc, 240, 200, 0xFFFFFF);
    doc.m_pTitleScript->AnimDir = "anim";
    page = qztest::AddTopPage(doc, "Animations");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // A timed response of the page: its program runs once, tenths of a
  // second after the page was entered.
  void AtTime(int tenths, const std::string& program) { qztest::AddTimedProgram(page, tenths, program.c_str()); }

  // An animation (or a video) drawn into the page in its box, looping.
  ObjectANIMATE* Add(const ANIMATION& a, const char* name = "anim", int classCode = CLS_OBJECTANIMATE) {
    auto* anim = new ObjectANIMATE(a.file.c_str());
    anim->_Left = 8 * a.box.left;
    anim->_Top = 8 * a.box.top;
    anim->_Right = 8 * a.box.right;
    anim->_Bottom = 8 * a.box.bottom;
    anim->CanOverlay = 1;
    ObjectNODE* node = qztest::AddObject(page, name, classCode, anim);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return anim;
  }

  // Writes the title, plays it headless for untilMs with the input events
  // given and keeps a frame every everyMs.
  void Play(int untilMs, int everyMs, const std::string& events = "") {
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    std::vector<std::string> args = {player.string(), "--headless", "--until", std::to_string(untilMs), "--every",
                                     std::to_string(everyMs), "--out", (folder / "frames").string()};
    if (!events.empty()) {
      std::ofstream(folder / "events.txt") << events;
      args.insert(args.end(), {"--events", (folder / "events.txt").string()});
    }
    args.push_back((folder / "t.qzr").string());
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player failed";
    peakKb = usage.ru_maxrss;
    ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
    ASSERT_FALSE(frames.empty());
  }

  // The pixels of box in frame k.
  PICTURE BoxOf(std::size_t k, const RECT& box) const {
    PICTURE out;
    const GdiSurface& f = frames[k];
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) out.push_back(f.pixels[static_cast<std::size_t>(y) * f.width + x] & 0xFFFFFF);
    return out;
  }
  // Runs of one picture from frame `from` on: (picture, frames); a frame
  // that shows none of the pictures ends them with a run of -1.
  std::vector<std::pair<int, int>> Runs(const ANIMATION& a, std::size_t from) const {
    std::vector<std::pair<int, int>> runs;
    for (std::size_t k = from; k < frames.size(); ++k) {
      const int shown = Shown(k, a);
      if (shown < 0) {
        runs.emplace_back(-1, static_cast<int>(k));
        break;
      }
      if (runs.empty() || runs.back().first != shown)
        runs.emplace_back(shown, 1);
      else
        ++runs.back().second;
    }
    return runs;
  }
  // Which of the animation's frames its box shows in each frame, and the same
  // as a text for a trace.
  std::vector<int> ShownEach(const ANIMATION& a, std::string& listed) const {
    std::vector<int> shown;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      shown.push_back(Shown(k, a));
      listed += " " + std::to_string(shown.back());
    }
    return shown;
  }
  // Which of the animation's frames the box shows in frame k; -1 for none.
  int Shown(std::size_t k, const ANIMATION& a) const {
    const PICTURE seen = BoxOf(k, a.box);
    for (std::size_t i = 0; i < a.frames.size(); ++i)
      if (a.frames[i] == seen) return static_cast<int>(i);
    return -1;
  }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
  std::vector<GdiSurface> frames;
  long peakKb = 0;  // the player's peak resident memory
};

PICTURE Filled(int w, int h, std::uint32_t c) { return PICTURE(static_cast<std::size_t>(w) * h, c); }

std::uint32_t Colour(qztest::RGB c) { return static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b; }

// A FLIC of w x h: a background colour, then a square of side `side` that
// moves along the diagonal one step a frame, written as byte deltas (each
// frame changes a small area only). Its pictures, in the order they play.
ANIMATION Flic(const std::string& name, std::uint16_t type, int w, int h, qztest::RGB back, qztest::RGB square,
               int side, int steps, int speed) {
  // An FLI keeps colours of 64 levels, read as four times their value.
  const bool fli = type == 0xAF11;
  auto level = [fli](qztest::RGB c) {
    return fli ? qztest::RGB{static_cast<std::uint8_t>(c.r / 4), static_cast<std::uint8_t>(c.g / 4),
                             static_cast<std::uint8_t>(c.b / 4)}
               : c;
  };
  std::vector<qztest::RGB> colours(256, qztest::RGB{0, 0, 0});
  colours[1] = level(back);
  colours[2] = level(square);
  if (fli) {
    back = {static_cast<std::uint8_t>(colours[1].r * 4), static_cast<std::uint8_t>(colours[1].g * 4),
            static_cast<std::uint8_t>(colours[1].b * 4)};
    square = {static_cast<std::uint8_t>(colours[2].r * 4), static_cast<std::uint8_t>(colours[2].g * 4),
              static_cast<std::uint8_t>(colours[2].b * 4)};
  }
  std::vector<qztest::FlicFRAME> chunks;
  ANIMATION a;
  a.file = name;
  a.width = w;
  a.height = h;
  Bytes before(static_cast<std::size_t>(w) * h, 1);
  chunks.push_back({{qztest::ColourChunk(0, colours, fli), qztest::CopyChunk(before)}});
  a.frames.push_back(Filled(w, h, Colour(back)));
  for (int s = 0; s < steps; ++s) {
    Bytes after(static_cast<std::size_t>(w) * h, 1);
    PICTURE picture = Filled(w, h, Colour(back));
    const int x0 = s * (w - side) / std::max(1, steps - 1), y0 = s * (h - side) / std::max(1, steps - 1);
    for (int y = y0; y < y0 + side; ++y)
      for (int x = x0; x < x0 + side; ++x) {
        after[static_cast<std::size_t>(y) * w + x] = 2;
        picture[static_cast<std::size_t>(y) * w + x] = Colour(square);
      }
    chunks.push_back({{qztest::ByteDeltaChunk(before, after, w, h)}});
    a.frames.push_back(picture);
    before = after;
  }
  // The ring frame brings back the first picture.
  chunks.push_back({{qztest::CopyChunk(Bytes(static_cast<std::size_t>(w) * h, 1))}});
  a.bytes = qztest::FlicFile(type, w, h, static_cast<std::uint32_t>(speed), chunks, static_cast<int>(chunks.size()) - 1);
  return a;
}

}  // namespace animplay

namespace animplay {

// giflib's reading of a GIF, composed image by image (the test files keep
// each image: disposal 1).
std::vector<PICTURE> GiflibPictures(const std::string& path) {
  std::vector<PICTURE> out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr);
  if (!gif) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  const int w = gif->SWidth;
  PICTURE canvas = Filled(w, gif->SHeight, 0xFFFFFF);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    for (int y = 0; y < im.ImageDesc.Height; ++y)
      for (int x = 0; x < im.ImageDesc.Width; ++x) {
        const int index = im.RasterBits[y * im.ImageDesc.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        canvas[static_cast<std::size_t>(im.ImageDesc.Top + y) * w + im.ImageDesc.Left + x] =
            static_cast<std::uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
      }
    out.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return out;
}

// A GIF of a w x h green first image of delay 0, then 10 x 10 squares of
// the colours given with their own colour tables at places along the
// diagonal (at most six). Its
// pictures are composed from the file by giflib.
ANIMATION Gif(const std::string& name, const std::string& folder, int w, int h, int delay,
              const std::vector<qztest::RGB>& squares) {
  qztest::GifSPEC spec;
  spec.width = w;
  spec.height = h;
  // Each image's table repeats the colours of those before it and adds its
  // own.
  spec.globalColours.assign(8, qztest::RGB{0, 0, 0});
  spec.globalColours[0] = {255, 255, 255};
  spec.globalColours[1] = {0, 160, 0};
  spec.application = true;
  qztest::GifIMAGE first;
  first.width = w;
  first.height = h;
  first.pixels = Bytes(static_cast<std::size_t>(w) * h, 1);
  first.hasControl = true;
  first.disposal = 1;
  first.delay = 0;
  spec.images.push_back(first);
  for (std::size_t i = 0; i < squares.size(); ++i) {
    qztest::GifIMAGE im;
    im.left = static_cast<int>(i) * (w - 10) / std::max<int>(1, static_cast<int>(squares.size()) - 1);
    im.top = static_cast<int>(i) * (h - 10) / std::max<int>(1, static_cast<int>(squares.size()) - 1);
    im.width = im.height = 10;
    im.pixels = Bytes(100, static_cast<std::uint8_t>(2 + i));
    im.localColours = spec.globalColours;
    for (std::size_t j = 0; j <= i; ++j) im.localColours[2 + j] = squares[j];
    im.hasControl = true;
    im.disposal = 1;
    im.delay = delay;
    spec.images.push_back(im);
  }
  ANIMATION a;
  a.file = name;
  a.width = w;
  a.height = h;
  a.bytes = qztest::GifFile(spec);
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(qztest::WriteFileBytes(path, a.bytes));
  a.frames = GiflibPictures(path);
  return a;
}

// A looping GIF of full-screen images of one colour each, with the delays
// given (1/100 s).
ANIMATION ColoursGif(const std::string& name, const std::string& folder, int side, const std::vector<int>& delays) {
  static const qztest::RGB kColours[] = {{220, 40, 40}, {40, 180, 60}, {40, 80, 220}, {230, 200, 40}, {150, 40, 160}};
  qztest::GifSPEC spec;
  spec.width = spec.height = side;
  // A table of 8 colours, or of the next power of two that gives each image
  // an entry of its own.
  std::size_t entries = 8;
  while (entries < delays.size() + 1) entries *= 2;
  spec.globalColours.assign(entries, qztest::RGB{255, 255, 255});
  spec.application = true;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    spec.globalColours[i + 1] = kColours[i % 5];
    qztest::GifIMAGE im;
    im.width = im.height = side;
    im.pixels = Bytes(static_cast<std::size_t>(side) * side, static_cast<std::uint8_t>(i + 1));
    im.hasControl = true;
    im.disposal = 1;
    im.delay = delays[i];
    spec.images.push_back(im);
  }
  ANIMATION a;
  a.file = name;
  a.width = a.height = side;
  a.bytes = qztest::GifFile(spec);
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(qztest::WriteFileBytes(path, a.bytes));
  a.frames = GiflibPictures(path);
  return a;
}

// A GIF whose later images bring a local colour table that gives the
// colour of the first image's pixels to a 10 x 10 square of the same index:
// green with purple squares, as giflib composes it.
ANIMATION RecolouredGif(const std::string& name, const std::string& folder, int w, int h) {
  qztest::GifSPEC spec;
  spec.width = w;
  spec.height = h;
  spec.globalColours = {{255, 255, 255}, {0, 160, 0}};
  spec.application = true;
  qztest::GifIMAGE first;
  first.width = w;
  first.height = h;
  first.pixels = Bytes(static_cast<std::size_t>(w) * h, 1);
  first.hasControl = true;
  first.disposal = 1;
  spec.images.push_back(first);
  for (int i = 0; i < 3; ++i) {
    qztest::GifIMAGE im;
    im.left = i * (w - 10) / 2;
    im.top = i * (h - 10) / 2;
    im.width = im.height = 10;
    im.pixels = Bytes(100, 1);
    im.localColours = {{255, 255, 255}, {128, 0, 128}};
    im.hasControl = true;
    im.disposal = 1;
    im.delay = 20;
    spec.images.push_back(im);
  }
  ANIMATION a;
  a.file = name;
  a.width = w;
  a.height = h;
  a.bytes = qztest::GifFile(spec);
  EXPECT_TRUE(qztest::WriteFileBytes(folder + "/" + name, a.bytes));
  a.frames = GiflibPictures(folder + "/" + name);
  return a;
}

// An FLC whose frames change colours only: entry 1, which every pixel
// holds, turns from red to blue and back.
ANIMATION RecolouredFlc(const std::string& name, int w, int h) {
  std::vector<qztest::RGB> red(2, qztest::RGB{0, 0, 0}), blue(2, qztest::RGB{0, 0, 0});
  red[1] = {200, 30, 30};
  blue[1] = {30, 30, 200};
  const Bytes pixels(static_cast<std::size_t>(w) * h, 1);
  std::vector<qztest::FlicFRAME> chunks = {{{qztest::ColourChunk(0, red), qztest::CopyChunk(pixels)}},
                                           {{qztest::ColourChunk(0, blue)}},
                                           {{qztest::ColourChunk(0, red)}},
                                           {{qztest::ColourChunk(0, blue)}}};
  ANIMATION a;
  a.file = name;
  a.width = w;
  a.height = h;
  a.bytes = qztest::FlicFile(0xAF12, w, h, 90, chunks, 3);
  a.frames = {Filled(w, h, 0xC81E1E), Filled(w, h, 0x1E1EC8)};
  return a;
}

ANIMATION Write(ANIMATION a, const std::string& folder) {
  EXPECT_TRUE(qztest::WriteFileBytes(folder + "/" + a.file, a.bytes));
  return a;
}

// Two and three animations of each kind on one page, near each other and
// far apart: every box shows one of its own animation's pictures in every
// frame, and each animation moves through its pictures.
TEST_F(AnimationPlay, AnimationsOnOnePageShowOnlyTheirOwnPictures) {
  const std::string anim = (folder / "anim").string();
  const qztest::RGB purple{128, 0, 128}, orange{240, 140, 20}, blue{20, 60, 220};
  auto flc = [&](const char* name, int w, int h, qztest::RGB square, int speed) {
    return Write(Flic(name, 0xAF12, w, h, {200, 30, 30}, square, 7, 4, speed), anim);
  };
  struct CASE {
    const char* what;
    std::vector<ANIMATION> anims;
    std::vector<POINT> at;
  };
  std::vector<CASE> cases;
  cases.push_back({"FLC above a GIF", {flc("a.flc", 37, 23, blue, 70), Gif("g.gif", anim, 50, 40, 20, {purple, orange, purple})},
                   {{10, 10}, {10, 70}}});
  cases.push_back({"GIF, FLC far right, GIF", {Gif("g.gif", anim, 50, 40, 20, {purple, orange, purple}),
                                               flc("a.flc", 37, 23, blue, 70),
                                               Gif("h.gif", anim, 40, 30, 15, {orange, blue})},
                   {{10, 10}, {170, 120}, {100, 40}}});
  cases.push_back({"two FLCs and a GIF", {flc("a.flc", 37, 23, blue, 70), flc("b.flc", 30, 30, purple, 110),
                                          Gif("g.gif", anim, 50, 40, 20, {purple, orange, purple})},
                   {{10, 10}, {60, 10}, {10, 70}}});
  cases.push_back({"a GIF recoloured by its images beside an FLC",
                   {flc("a.flc", 37, 23, blue, 70), RecolouredGif("r.gif", anim, 50, 40)},
                   {{10, 10}, {10, 70}}});
  cases.push_back({"an FLC recoloured by its frames between GIFs",
                   {Gif("g.gif", anim, 50, 40, 20, {purple, orange, purple}), Write(RecolouredFlc("c.flc", 40, 30), anim),
                    RecolouredGif("r.gif", anim, 50, 40)},
                   {{10, 10}, {30, 60}, {100, 20}}});
  cases.push_back({"an FLI, an FLC and a GIF",
                   {Write(Flic("c.fli", 0xAF11, 33, 27, {40, 200, 40}, {200, 200, 40}, 9, 5, 4), anim),
                    flc("a.flc", 37, 23, blue, 70), Gif("g.gif", anim, 50, 40, 20, {purple, orange, purple})},
                   {{10, 10}, {60, 20}, {30, 50}}});
  cases.push_back({"three GIFs", {Gif("g.gif", anim, 50, 40, 20, {purple, orange, purple}),
                                  Gif("h.gif", anim, 40, 30, 15, {orange, blue}),
                                  Gif("i.gif", anim, 30, 30, 25, {blue, purple, orange})},
                   {{10, 10}, {70, 10}, {10, 70}}});
  for (CASE& c : cases) {
    SCOPED_TRACE(c.what);
    page->DeleteChildren();
    for (std::size_t i = 0; i < c.anims.size(); ++i) {
      ANIMATION& a = c.anims[i];
      a.box = RECT{c.at[i].x, c.at[i].y, c.at[i].x + a.width, c.at[i].y + a.height};
      Add(a);
    }
    Play(1500, 40);
    for (std::size_t i = 0; i < c.anims.size(); ++i) {
      SCOPED_TRACE(c.anims[i].file);
      std::map<int, int> seen;
      for (std::size_t k = 2; k < frames.size(); ++k) {
        const int shown = Shown(k, c.anims[i]);
        EXPECT_GE(shown, 0) << "frame " << k << " shows a picture that is not the animation's";
        ++seen[shown];
      }
      EXPECT_GE(seen.size(), std::max<std::size_t>(2, c.anims[i].frames.size() - 1)) << "the animation plays";
    }
  }
}

// GIFs whose images bring their own colour tables, as optimisers write them.
// The frame keeps one table of 256 colours for all its pixels: each box must
// show giflib's composition of the file exactly while the colours on screen
// fit in 256, and each pixel the nearest colour the frame holds beyond that.
qztest::RGB Rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

ANIMATION LocalTablesGif(const std::string& name, const std::string& folder, const qztest::GifSPEC& spec) {
  ANIMATION a;
  a.file = name;
  a.width = spec.width;
  a.height = spec.height;
  a.bytes = qztest::GifFile(spec);
  EXPECT_TRUE(qztest::WriteFileBytes(folder + "/" + name, a.bytes));
  a.frames = GiflibPictures(folder + "/" + name);
  return a;
}

qztest::GifIMAGE Image(int left, int top, int w, int h, Bytes pixels, std::vector<qztest::RGB> colours, int delay,
                       int transparent = -1) {
  qztest::GifIMAGE im;
  im.left = left;
  im.top = top;
  im.width = w;
  im.height = h;
  im.pixels = std::move(pixels);
  im.localColours = std::move(colours);
  im.hasControl = true;
  im.disposal = 1;
  im.delay = delay;
  im.transparentIndex = transparent;
  return im;
}

// Squares in quadrants of four new colours each, spread over a green
// picture; every other one leaves its last colour transparent.
ANIMATION QuadrantsGif(const std::string& name, const std::string& folder) {
  qztest::GifSPEC spec;
  spec.width = 48;
  spec.height = 32;
  spec.globalColours = {Rgb(255, 255, 255), Rgb(0, 160, 0), Rgb(0, 0, 0), Rgb(90, 90, 90)};
  spec.application = true;
  spec.images.push_back(Image(0, 0, 48, 32, Bytes(48 * 32, 1), {}, 0));
  for (int i = 0; i < 6; ++i) {
    Bytes pixels(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[static_cast<std::size_t>(y) * 8 + x] = static_cast<std::uint8_t>((y / 4) * 2 + x / 4);
    std::vector<qztest::RGB> colours;
    for (int c = 0; c < 4; ++c) colours.push_back(Rgb(40 * i + 10 * c, 250 - 30 * i, 60 + 40 * c));
    spec.images.push_back(Image(4 + 7 * i, 2 + 4 * i, 8, 8, pixels, colours, 12, i % 2 ? 3 : -1));
  }
  return LocalTablesGif(name, folder, spec);
}

// Twelve images over one place, each with 32 colours no image before it had:
// 384 colours over the loop, 33 at a time, so entries must be used again.
ANIMATION ManyTablesGif(const std::string& name, const std::string& folder) {
  qztest::GifSPEC spec;
  spec.width = spec.height = 24;
  spec.globalColours = {Rgb(255, 255, 255), Rgb(0, 160, 0)};
  spec.application = true;
  spec.images.push_back(Image(0, 0, 24, 24, Bytes(24 * 24, 1), {}, 0));
  for (int i = 0; i < 12; ++i) {
    Bytes pixels(256);
    for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>((p / 8 + i) % 32);
    std::vector<qztest::RGB> colours;
    for (int c = 0; c < 32; ++c) colours.push_back(Rgb(8 * c, 20 * i, 250 - 7 * c));
    spec.images.push_back(Image(4, 4, 16, 16, pixels, colours, 10));
  }
  return LocalTablesGif(name, folder, spec);
}

// 256 colours on the left, then 256 others on the right: the right half can
// show only the nearest of the left's colours.
ANIMATION CrowdedGif(const std::string& name, const std::string& folder, std::vector<qztest::RGB>& global) {
  qztest::GifSPEC spec;
  spec.width = 32;
  spec.height = 16;
  spec.application = true;
  global.clear();
  std::vector<qztest::RGB> local;
  for (int i = 0; i < 256; ++i) {
    global.push_back(Rgb(17 * (i % 16), 17 * (i / 16), 100));
    local.push_back(Rgb(17 * (i % 16) + 5, 17 * (i / 16) + 3, 120));
  }
  spec.globalColours = global;
  Bytes pixels(256), first(32 * 16, 0);
  for (std::size_t p = 0; p < pixels.size(); ++p) {
    pixels[p] = static_cast<std::uint8_t>(p);
    first[p / 16 * 32 + p % 16] = static_cast<std::uint8_t>(p);
  }
  spec.images.push_back(Image(0, 0, 32, 16, first, {}, 30));
  spec.images.push_back(Image(16, 0, 16, 16, pixels, local, 30));
  return LocalTablesGif(name, folder, spec);
}

// A picture's colours each turned into the nearest of the colours given.
PICTURE Nearest(PICTURE picture, const std::vector<qztest::RGB>& palette) {
  for (std::uint32_t& p : picture) {
    long best = -1;
    std::uint32_t chosen = p;
    for (const qztest::RGB& c : palette) {
      const long dr = c.r - static_cast<long>(p >> 16 & 0xFF), dg = c.g - static_cast<long>(p >> 8 & 0xFF),
                 db = c.b - static_cast<long>(p & 0xFF);
      const long d = dr * dr + dg * dg + db * db;
      if (best < 0 || d < best) {
        best = d;
        chosen = Colour(c);
      }
    }
    p = chosen;
  }
  return picture;
}

TEST_F(AnimationPlay, GifsWithTheirOwnColourTablesShowTheirPictures) {
  const std::string anim = (folder / "anim").string();
  std::vector<qztest::RGB> crowdedColours;
  ANIMATION crowded = CrowdedGif("crowded.gif", anim, crowdedColours);
  // Where the colours do not fit, the right half shows the nearest of the
  // left's colours.
  ASSERT_EQ(crowded.frames.size(), 2u);
  crowded.frames[1] = Nearest(crowded.frames[1], crowdedColours);
  std::vector<ANIMATION> gifs = {RecolouredGif("r.gif", anim, 50, 40), QuadrantsGif("q.gif", anim),
                                 ManyTablesGif("m.gif", anim), crowded};
  const std::vector<POINT> at = {{10, 70}, {70, 70}, {130, 70}, {170, 10}};
  const ANIMATION flc = Write(Flic("a.flc", 0xAF12, 37, 23, {200, 30, 30}, {20, 60, 220}, 7, 4, 70), anim);
  for (const bool besideFlc : {false, true}) {
    SCOPED_TRACE(besideFlc ? "beside an FLC" : "alone");
    page->DeleteChildren();
    for (std::size_t i = 0; i < gifs.size(); ++i) {
      gifs[i].box = RECT{at[i].x, at[i].y, at[i].x + gifs[i].width, at[i].y + gifs[i].height};
      Add(gifs[i], ("gif" + std::to_string(i)).c_str());
    }
    if (besideFlc) {
      ANIMATION f = flc;
      f.box = RECT{10, 10, 47, 33};
      Add(f, "flc");
    }
    Play(1500, 40);
    for (const ANIMATION& a : gifs) {
      SCOPED_TRACE(a.file);
      std::map<int, int> seen;
      for (std::size_t k = 2; k < frames.size(); ++k) {
        const int shown = Shown(k, a);
        EXPECT_GE(shown, 0) << "frame " << k << " shows a picture that is not the GIF's";
        ++seen[shown];
      }
      EXPECT_GE(seen.size(), std::min<std::size_t>(a.frames.size(), 5)) << "the GIF plays";
    }
  }
}

// Looping animations keep every picture's delay, the last one's too, over
// several loops: GIFs of equal and of unequal delays and an FLC. Frames come
// every 20 ms; the timers step every 60 ms at most, so a picture's time is
// its delay within 80 ms.
TEST_F(AnimationPlay, LoopingAnimationsKeepEveryPicturesDelay) {
  const std::string anim = (folder / "anim").string();
  struct CASE {
    ANIMATION a;
    std::vector<int> ms;  // the time of each picture
  };
  std::vector<CASE> cases;
  cases.push_back({ColoursGif("even.gif", anim, 20, {30, 30, 30, 30}), {300, 300, 300, 300}});
  cases.push_back({ColoursGif("uneven.gif", anim, 20, {10, 25, 40}), {100, 250, 400}});
  ANIMATION flc = Write(Flic("loop.flc", 0xAF12, 20, 20, {200, 30, 30}, {30, 30, 200}, 6, 3, 200), anim);
  cases.push_back({flc, std::vector<int>(flc.frames.size(), 200)});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].a.box = RECT{10 + 40 * static_cast<int>(i), 10, 10 + 40 * static_cast<int>(i) + cases[i].a.width,
                          10 + cases[i].a.height};
    Add(cases[i].a);
  }
  Play(4200, 20);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.a.file);
    const std::vector<std::pair<int, int>> runs = Runs(c.a, 0);
    ASSERT_FALSE(runs.empty());
    ASSERT_GE(runs.back().first, 0) << "frame " << runs.back().second << " shows none of the pictures";
    const std::size_t pictures = c.ms.size();
    ASSERT_GE(runs.size(), 2 * pictures + 2) << "two loops at least";
    // The first and the last run are cut by the start and the end of the run.
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
      EXPECT_EQ(runs[r].first, static_cast<int>((runs[r - 1].first + 1) % pictures)) << "run " << r;
      EXPECT_NEAR(runs[r].second * 20, c.ms[static_cast<std::size_t>(runs[r].first)], 80)
          << "run " << r << " of picture " << runs[r].first;
    }
  }
}

// A loop lasts the sum of its pictures' delays, however late the timers
// found its end: the tenth loop of a looping GIF and FLC starts nine sums
// after the first, for an animation alone on its page and for several
// together (whose steps take turns). Frames come every 20 ms; a loop found
// one tick late each time would start the tenth 180 ms late.
class LoopTiming : public AnimationPlay, public ::testing::WithParamInterface<int> {};

TEST_P(LoopTiming, TheTenthLoopStartsNineSumsOfDelaysAfterTheFirst) {
  const std::string anim = (folder / "anim").string();
  struct CASE {
    ANIMATION a;
    int sumMs;
  };
  std::vector<CASE> cases;
  const int which = GetParam();  // 0 a GIF alone, 1 an FLC alone, 2 both and another GIF
  if (which != 1) cases.push_back({ColoursGif("four.gif", anim, 20, {30, 30, 30, 30}), 1200});
  if (which != 0) {
    ANIMATION flc = Write(Flic("loop.flc", 0xAF12, 20, 20, {200, 30, 30}, {30, 30, 200}, 6, 3, 130), anim);
    const int sum = 130 * static_cast<int>(flc.frames.size());
    cases.push_back({flc, sum});
  }
  if (which == 2) cases.push_back({ColoursGif("uneven.gif", anim, 20, {7, 25, 11}), 430});
  int longest = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].a.box = RECT{10 + 40 * static_cast<int>(i), 10, 10 + 40 * static_cast<int>(i) + cases[i].a.width,
                          10 + cases[i].a.height};
    Add(cases[i].a, ("anim" + std::to_string(i)).c_str());
    longest = std::max(longest, cases[i].sumMs);
  }
  Play(1000 + 10 * longest + 300, 20);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.a.file);
    // The frames where the first picture comes again after another one, or
    // shows for the first time.
    std::vector<int> starts;
    int before = -1;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const int shown = Shown(k, c.a);
      if (shown == 0 && before != 0) starts.push_back(20 * static_cast<int>(k));
      if (shown >= 0) before = shown;
    }
    ASSERT_GE(starts.size(), 10u);
    EXPECT_NEAR(starts[9] - starts[0], 9 * c.sumMs, 60) << "loops of " << c.sumMs << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Animations, LoopTiming, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "GifAlone" : info.param == 1 ? "FlcAlone" : "Several");
                         });

// Looping animations that a program paused, so that nothing on the page
// plays any more, play on when a key continues them long after: each
// picture that follows holds for its delay again (the pause is not taken
// for lateness to catch up with), in the order of the loop.
TEST_F(AnimationPlay, AnimationsPausedUntilThePageRestedPlayOnWhenContinued) {
  const std::string anim = (folder / "anim").string();
  struct CASE {
    ANIMATION a;
    const char* name;
    int ms;  // the time of each picture
  };
  std::vector<CASE> cases;
  cases.push_back({ColoursGif("even.gif", anim, 20, {30, 30, 30}), "gif", 300});
  ANIMATION flc = Write(Flic("loop.flc", 0xAF12, 20, 20, {200, 30, 30}, {30, 30, 200}, 6, 3, 200), anim);
  cases.push_back({flc, "flc", 200});
  std::string pause, resume;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].a.box = RECT{10 + 40 * static_cast<int>(i), 10, 10 + 40 * static_cast<int>(i) + cases[i].a.width,
                          10 + cases[i].a.height};
    Add(cases[i].a, cases[i].name);
    pause += "r = PauseMedia(\"" + std::string(cases[i].name) + "\")\n";
    resume += "r = ContinueMedia(\"" + std::string(cases[i].name) + "\")\n";
  }
  AtTime(10, pause);
  // The key also moves a mark away: the first frame without it is the key's.
  qztest::AddFilledBox(page, "mark", RECT{10, 100, 30, 120}, 0xFF00FF);
  resume += "r = OffsetObject(1, \"mark\", 100, 0)\n";
  PageSCRIPT* settings = page->GetPageScript();
  if (!settings->KeyActions) settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  auto* key = new KeyboardSCRIPT;
  key->Key = 'C';
  key->UseKeyDown = 1;
  key->ProgramText = resume.c_str();
  settings->KeyActions->Add(key);
  Play(5000, 20, "t=3500 key C\n");
  std::size_t keyFrame = 0;
  while (keyFrame < frames.size() && BoxOf(keyFrame, RECT{20, 110, 21, 111})[0] != 0xFFFFFFu) ++keyFrame;
  ASSERT_LT(keyFrame, frames.size()) << "the key's program ran";
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::pair<int, int>> runs = Runs(c.a, 0);
    ASSERT_FALSE(runs.empty());
    ASSERT_GE(runs.back().first, 0) << "frame " << runs.back().second << " shows none of the pictures";
    // The paused picture holds some two seconds; three pictures at least
    // follow it, the last cut by the end of the run.
    std::size_t held = 0;
    while (held < runs.size() && runs[held].second * 20 < 1500) ++held;
    ASSERT_LT(held + 3, runs.size()) << "the animation plays on after the pause";
    // The paused picture gives way a picture's time after the key, not at
    // once.
    int changed = 0;
    for (std::size_t r = 0; r <= held; ++r) changed += runs[r].second;
    EXPECT_GE(20 * (changed - static_cast<int>(keyFrame)), c.ms - 80) << "the next picture came too soon after the key";
    const std::size_t pictures = c.a.frames.size();
    for (std::size_t r = held + 1; r + 1 < runs.size(); ++r) {
      EXPECT_EQ(runs[r].first, static_cast<int>((runs[r - 1].first + 1) % pictures)) << "run " << r;
      EXPECT_NEAR(runs[r].second * 20, c.ms, 80) << "run " << r << " of picture " << runs[r].first;
    }
  }
}

// Animations played to their end, once or twice, answer the end once: their
// end response (a program moving a mark of their own one step) runs a single
// time, and each holds its picture from then on.
TEST_F(AnimationPlay, AnAnimationPlayedToItsEndAnswersItsEndOnce) {
  const std::string anim = (folder / "anim").string();
  struct CASE {
    ANIMATION a;
    const char* name;
    int times;
  };
  std::vector<CASE> cases = {
      {Write(Flic("once.flc", 0xAF12, 20, 20, {200, 30, 30}, {30, 30, 200}, 6, 3, 100), anim), "flc1", 1},
      {Write(Flic("twice.fli", 0xAF11, 20, 20, {40, 200, 40}, {200, 200, 40}, 6, 3, 2), anim), "fli2", 2},
      {ColoursGif("once.gif", anim, 20, {10, 10, 10}), "gif1", 1},
      {ColoursGif("twice.gif", anim, 20, {10, 10}), "gif2", 2}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CASE& c = cases[i];
    const int x = 10 + 50 * static_cast<int>(i);
    c.a.box = RECT{x, 10, x + c.a.width, 10 + c.a.height};
    Add(c.a, c.name)->Times = c.times;
    const std::string mark = std::string("mark") + c.name;
    qztest::AddFilledBox(page, mark.c_str(), RECT{x, 100, x + 10, 110}, 0xFF00FF);
    auto* node = static_cast<ObjectNODE*>(page->FindChildByName(c.name));
    ASSERT_NE(node, nullptr);
    ObjectSCRIPT* settings = node->GetObjectScript();
    settings->RBUp.reset(new FeedbackSCRIPT);
    settings->RBUp->ProgramText = ("r = OffsetObject(1, \"" + mark + "\", 10, 0)\n").c_str();
  }
  ASSERT_NO_FATAL_FAILURE(Play(3000, 100));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CASE& c = cases[i];
    SCOPED_TRACE(c.name);
    const int x = 10 + 50 * static_cast<int>(i);
    const GdiSurface& last = frames.back();
    EXPECT_EQ(last.Row(105)[x + 15] & 0xFFFFFF, 0xFF00FFu) << "the end response moved the mark";
    EXPECT_EQ(last.Row(105)[x + 25] & 0xFFFFFF, 0xFFFFFFu) << "the end response ran more than once";
    ASSERT_GT(frames.size(), 10u);
    EXPECT_GE(Shown(frames.size() - 1, c.a), 0);
    EXPECT_TRUE(BoxOf(frames.size() - 1, c.a.box) == BoxOf(frames.size() - 10, c.a.box)) << "the picture holds";
  }
}

// The shortest loops: GIFs and FLCs of one and of two pictures keep
// showing their pictures, each for its delay, and a one-picture loop holds
// its picture.
TEST_F(AnimationPlay, LoopsOfOneAndTwoPicturesKeepTheirDelays) {
  const std::string anim = (folder / "anim").string();
  struct CASE {
    ANIMATION a;
    std::vector<int> ms;
  };
  std::vector<CASE> cases;
  cases.push_back({ColoursGif("one.gif", anim, 20, {30}), {300}});
  cases.push_back({ColoursGif("two.gif", anim, 20, {20, 40}), {200, 400}});
  cases.push_back({ColoursGif("fast.gif", anim, 20, {1, 1}), {20, 20}});
  ANIMATION two = Write(Flic("two.flc", 0xAF12, 20, 20, {200, 30, 30}, {30, 30, 200}, 6, 1, 250), anim);
  cases.push_back({two, {250, 250}});
  ANIMATION one = Write(Flic("one.flc", 0xAF12, 20, 20, {40, 200, 40}, {30, 30, 200}, 6, 0, 250), anim);
  cases.push_back({one, {250}});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].a.box = RECT{10 + 30 * static_cast<int>(i), 10, 10 + 30 * static_cast<int>(i) + cases[i].a.width,
                          10 + cases[i].a.height};
    Add(cases[i].a);
  }
  Play(3000, 20);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.a.file);
    ASSERT_EQ(c.a.frames.size(), c.ms.size());
    const std::vector<std::pair<int, int>> runs = Runs(c.a, 5);
    ASSERT_FALSE(runs.empty());
    ASSERT_GE(runs.back().first, 0) << "frame " << runs.back().second << " shows none of the pictures";
    if (c.ms.size() == 1) {
      EXPECT_EQ(runs.size(), 1u);
      continue;
    }
    if (c.ms[0] < 60) {
      // Faster than the timers step: it moves between its pictures.
      EXPECT_GE(runs.size(), 4u);
      continue;
    }
    ASSERT_GE(runs.size(), 6u) << "three loops at least";
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
      EXPECT_EQ(runs[r].first, (runs[r - 1].first + 1) % 2) << "run " << r;
      EXPECT_NEAR(runs[r].second * 20, c.ms[static_cast<std::size_t>(runs[r].first)], 80)
          << "run " << r << " of picture " << runs[r].first;
    }
  }
}

// A script seeks playing animations and pauses them: from then on each box
// shows the picture sought (a GIF's seek goes back to its first picture),
// whether the animation was before or past it.
TEST_F(AnimationPlay, APausedAnimationShowsThePictureItWasSoughtTo) {
  const std::string anim = (folder / "anim").string();
  const ANIMATION flc = Write(Flic("seek.flc", 0xAF12, 30, 30, {200, 30, 30}, {30, 30, 200}, 8, 4, 200), anim);
  ANIMATION gif = Gif("seek.gif", anim, 40, 30, 30, {{128, 0, 128}, {240, 140, 20}, {20, 60, 220}});
  struct CASE {
    ANIMATION a;
    const char* name;
    int seekTo;  // the picture shown after the seek
  };
  std::vector<CASE> cases = {{flc, "back", 1}, {flc, "same", 3}, {flc, "ahead", 4}, {flc, "first", 0}, {gif, "gif", 0}};
  std::string program;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CASE& c = cases[i];
    c.a.box = RECT{10 + 45 * static_cast<int>(i), 10, 10 + 45 * static_cast<int>(i) + c.a.width, 10 + c.a.height};
    Add(c.a, c.name);
    program += "r = SeekMedia(\"" + std::string(c.name) + "\", " + std::to_string(c.seekTo) + ")\n";
    program += "r = PauseMedia(\"" + std::string(c.name) + "\")\n";
  }
  AtTime(7, program);
  Play(2500, 50);
  // The last 12 frames come well after the seek (the page starts within the
  // first half second).
  ASSERT_GT(frames.size(), 36u);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t k = frames.size() - 12; k < frames.size(); ++k) EXPECT_EQ(Shown(k, c.a), c.seekTo) << "frame " << k;
  }
}

// The other order: a script pauses playing animations, then seeks them
// (once, or twice with the last seek winning): each box shows the picture
// sought from then on.
TEST_F(AnimationPlay, AnAnimationPausedThenSoughtShowsThePictureSought) {
  const std::string anim = (folder / "anim").string();
  const ANIMATION flc = Write(Flic("seek.flc", 0xAF12, 30, 30, {200, 30, 30}, {30, 30, 200}, 8, 4, 200), anim);
  const ANIMATION fli = Write(Flic("seek.fli", 0xAF11, 30, 30, {40, 200, 40}, {200, 200, 40}, 8, 4, 4), anim);
  ANIMATION gif = Gif("seek.gif", anim, 40, 30, 30, {{128, 0, 128}, {240, 140, 20}, {20, 60, 220}});
  struct CASE {
    ANIMATION a;
    const char* name;
    std::vector<int> seeks;  // the last one is the picture shown
  };
  std::vector<CASE> cases = {{flc, "back", {1}},     {flc, "ahead", {4}},  {flc, "twice", {4, 2}},
                             {fli, "fli", {3}},      {gif, "gif", {0}},    {flc, "first", {0}}};
  std::string program;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CASE& c = cases[i];
    c.a.box = RECT{5 + 42 * static_cast<int>(i % 5), 10 + 50 * static_cast<int>(i / 5),
                   5 + 42 * static_cast<int>(i % 5) + c.a.width, 10 + 50 * static_cast<int>(i / 5) + c.a.height};
    Add(c.a, c.name);
    program += "r = PauseMedia(\"" + std::string(c.name) + "\")\n";
    for (int k : c.seeks) program += "r = SeekMedia(\"" + std::string(c.name) + "\", " + std::to_string(k) + ")\n";
  }
  AtTime(7, program);
  Play(2500, 50);
  ASSERT_GT(frames.size(), 36u);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t k = frames.size() - 12; k < frames.size(); ++k)
      EXPECT_EQ(Shown(k, c.a), c.seeks.back()) << "frame " << k;
  }
}

// A script seeks animations while they play, back and ahead: each shows the
// picture sought and plays on from there (a GIF from its first picture). A
// paused one sought plays on from the picture sought once continued.
TEST_F(AnimationPlay, AnAnimationSoughtWhilePlayingPlaysOnFromThePictureSought) {
  const std::string anim = (folder / "anim").string();
  const ANIMATION flc = Write(Flic("seek.flc", 0xAF12, 30, 30, {200, 30, 30}, {30, 30, 200}, 4, 12, 200), anim);
  const ANIMATION fli = Write(Flic("seek.fli", 0xAF11, 30, 30, {40, 200, 40}, {200, 200, 40}, 4, 12, 14), anim);
  const ANIMATION gif = ColoursGif("seek.gif", anim, 20, {40, 40, 40, 40, 40});
  struct CASE {
    ANIMATION a;
    const char* name;
    int seekTo;
    bool paused;  // paused before the seek, continued 0.4 s later
  };
  std::vector<CASE> cases = {{flc, "back", 1, false},  {flc, "ahead", 10, false}, {fli, "fli", 9, false},
                             {gif, "gif", 0, false},   {flc, "pback", 1, true},   {flc, "pahead", 10, true},
                             {gif, "pgif", 0, true}};
  std::string program, resume;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CASE& c = cases[i];
    c.a.box = RECT{5 + 42 * static_cast<int>(i % 5), 10 + 50 * static_cast<int>(i / 5),
                   5 + 42 * static_cast<int>(i % 5) + c.a.width, 10 + 50 * static_cast<int>(i / 5) + c.a.height};
    Add(c.a, c.name);
    const std::string name = "\"" + std::string(c.name) + "\"";
    if (c.paused) program += "r = PauseMedia(" + name + ")\n";
    program += "r = SeekMedia(" + name + ", " + std::to_string(c.seekTo) + ")\n";
    if (c.paused) resume += "r = ContinueMedia(" + name + ")\n";
  }
  AtTime(12, program);
  AtTime(16, resume);
  Play(4000, 50);
  // The seek comes 1.2 s after the page was entered, before any of the
  // animations has gone round once.
  ASSERT_GT(frames.size(), 60u);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t first = 0;
    while (first < frames.size() && Shown(first, c.a) < 0) ++first;
    const std::vector<std::pair<int, int>> runs = Runs(c.a, first);
    std::string shown;
    for (const auto& r : runs) shown += " " + std::to_string(r.first) + "x" + std::to_string(r.second);
    SCOPED_TRACE("pictures shown:" + shown);
    std::size_t jump = 1;
    while (jump < runs.size() && !(runs[jump].first == c.seekTo && runs[jump - 1].first != c.seekTo - 1)) ++jump;
    ASSERT_LT(jump + 2, runs.size()) << "the picture sought shows, and two after it";
    EXPECT_EQ(runs[jump + 1].first, c.seekTo + 1);
    EXPECT_EQ(runs[jump + 2].first, c.seekTo + 2);
    if (c.paused) {
      EXPECT_GE(runs[jump].second, 8) << "held while paused";
    }
  }
}

// Plays the title headless for untilMs with a frame every 100 ms, watched:
// a run that stops the clock ends by the harness's timeout, not the test's.
void PlayWatched(AnimationPlay& t, const fs::path& folder, VelmoraDoc& doc, int untilMs,
                 std::vector<GdiSurface>& frames) {
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  fs::remove_all(folder / "frames");
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const qztest::ProgramRUN run = qztest::RunProgramWatched(
      folder,
      {player.string(), "--headless", "--until", std::to_string(untilMs), "--every", "100", "--out",
       (folder / "frames").string(), (folder / "t.qzr").string()},
      90);
  ASSERT_EQ(run.exit, 0) << "the run did not end: " << run.err;
  frames.clear();
  ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
  ASSERT_GE(frames.size(), static_cast<std::size_t>(untilMs / 100 - 8)) << "frames up to the end of the run";
  (void)t;
}

// An FLC and a GIF side by side at the top of the page.
std::pair<ANIMATION, ANIMATION> SideBySide(ANIMATION flc, ANIMATION gif) {
  flc.box = RECT{10, 10, 10 + flc.width, 10 + flc.height};
  gif.box = RECT{100, 10, 100 + gif.width, 10 + gif.height};
  return {flc, gif};
}

// Loops of 3 s (an FLC of 29 pictures and its ring picture, a GIF of 30
// images, 100 ms each) given an order by a program at 3.0 s, the moment a
// pass ends and before its end is answered: the order wins. Sought to
// picture 10 the FLC plays on from it (not from its first picture); paused,
// either holds its picture to the end of the run.
TEST_F(AnimationPlay, AnOrderGivenAsALoopsPassEndsWins) {
  const std::string anim = (folder / "anim").string();
  const ANIMATION flc = Write(Flic("loop.flc", 0xAF12, 58, 58, {200, 30, 30}, {30, 30, 200}, 2, 29, 100), anim);
  ASSERT_EQ(flc.frames.size(), 30u);
  ANIMATION gif = ColoursGif("loop.gif", anim, 20, std::vector<int>(30, 10));
  struct CASE {
    const char* name;
    const char* order;   // the FLC's and the GIF's
    int after;           // the FLC's next picture after the pass (-1: it holds)
  };
  const CASE cases[] = {{"sought", "r = SeekMedia(\"flc\", 10)\nr = PauseMedia(\"gif\")\n", 10},
                        {"paused", "r = PauseMedia(\"flc\")\n", -1}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    page->DeleteChildren();
    page->GetPageScript()->TimeActions.reset();
    const auto [f, g] = SideBySide(flc, gif);
    Add(f, "flc")->Times = 0;
    if (c.after >= 0) Add(g, "gif")->Times = 0;
    AtTime(30, c.order);
    ASSERT_NO_FATAL_FAILURE(PlayWatched(*this, folder, doc, 6000, frames));
    std::string seen;
    const std::vector<int> shown = ShownEach(f, seen);
    SCOPED_TRACE("FLC pictures:" + seen);
    std::size_t k = 0;
    while (k < shown.size() && shown[k] != 29) ++k;
    ASSERT_LT(k, shown.size()) << "the first pass ends";
    while (k < shown.size() && (shown[k] == 29 || shown[k] == 0)) ++k;
    if (c.after >= 0) {
      ASSERT_LT(k, shown.size());
      EXPECT_EQ(shown[k], c.after) << "the FLC plays on from the picture sought";
      ASSERT_GE(Shown(frames.size() - 1, g), 0);
      for (std::size_t j = frames.size() - 20; j < frames.size(); ++j)
        EXPECT_EQ(Shown(j, g), Shown(frames.size() - 1, g)) << "the GIF holds, frame " << j;
    } else {
      EXPECT_EQ(k, shown.size()) << "the FLC holds its picture";
    }
  }
}

// Animations that hold their last picture (HoldEndFrame), continued by a
// program after they ended, play to their end once more and hold again: the
// run goes on to its end (an FLC tells its end at every step until it is
// answered). A seek first (FLC to picture 5, a GIF to its first image) plays
// from there.
TEST_F(AnimationPlay, AnAnimationHoldingItsEndPlaysOnWhenContinued) {
  const std::string anim = (folder / "anim").string();
  const ANIMATION flc = Write(Flic("hold.flc", 0xAF12, 58, 58, {200, 30, 30}, {30, 30, 200}, 2, 29, 100), anim);
  ANIMATION gif = ColoursGif("hold.gif", anim, 20, std::vector<int>(30, 10));
  struct CASE {
    const char* name;
    const char* order;
    int from;  // the FLC's picture after the continue
  };
  const CASE cases[] = {{"continued", "", 0}, {"sought, continued", "r = SeekMedia(\"flc\", 5)\nr = SeekMedia(\"gif\", 0)\n", 5}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    page->DeleteChildren();
    page->GetPageScript()->TimeActions.reset();
    const auto [f, g] = SideBySide(flc, gif);
    for (auto [a, name] : {std::pair<const ANIMATION*, const char*>{&f, "flc"}, {&g, "gif"}}) {
      ObjectANIMATE* added = Add(*a, name);
      added->Times = 1;
      added->HoldEndFrame = 1;
    }
    AtTime(40, std::string(c.order) + "r = ContinueMedia(\"flc\")\nr = ContinueMedia(\"gif\")\n");
    ASSERT_NO_FATAL_FAILURE(PlayWatched(*this, folder, doc, 9000, frames));
    std::string seen;
    const std::vector<int> shown = ShownEach(f, seen);
    SCOPED_TRACE("FLC pictures:" + seen);
    // Held from about 3 s (frame 30), continued at 4 s (frame 40): from the
    // picture it holds or the one sought, to its end.
    const std::size_t after = 35;
    ASSERT_GT(shown.size(), after + 30);
    if (c.from) {
      EXPECT_NE(std::find(shown.begin() + after, shown.end(), c.from + 1), shown.end()) << "plays on from " << c.from;
    }
    for (std::size_t k = frames.size() - 10; k < frames.size(); ++k) {
      EXPECT_EQ(shown[k], 0) << "the FLC holds its last picture, frame " << k;
      EXPECT_EQ(Shown(k, g), Shown(frames.size() - 1, g)) << "the GIF holds, frame " << k;
    }
  }
}

// FLCs of 29 pictures and the ring picture (31 frames counted) sought at
// 0.7 s while they play: to the frame after the last, which the file does
// not hold, the seek answers 0 and changes nothing (the FLC plays on where it
// was, through picture 15 to its end); to picture 25 it answers 1 and plays
// on from there. A mark of each moves 20 pixels right when its seek answers 1.
TEST_F(AnimationPlay, AnFlcSoughtPastItsPicturesPlaysOnWhereItWas) {
  const std::string anim = (folder / "anim").string();
  const ANIMATION flc = Write(Flic("past.flc", 0xAF12, 58, 58, {200, 30, 30}, {30, 30, 200}, 2, 29, 100), anim);
  struct CASE {
    const char* name;
    int to;
    bool answers;
    int next;  // a picture shown after the seek, before the end
  };
  const CASE cases[] = {{"past", 31, false, 15}, {"within", 25, true, 26}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CASE& c = cases[i];
    ANIMATION f = flc;
    const int x = 10 + 80 * static_cast<int>(i);
    f.box = RECT{x, 10, x + 58, 68};
    Add(f, c.name)->Times = 1;
    const std::string mark = std::string("mark") + c.name;
    qztest::AddFilledBox(page, mark.c_str(), RECT{x, 100, x + 10, 110}, 0xFF00FF);
    AtTime(7, "r = SeekMedia(\"" + std::string(c.name) + "\", " + std::to_string(c.to) + ")\nq = OffsetObject(1, \"" +
                  mark + "\", 20 * r, 0)\n");
  }
  ASSERT_NO_FATAL_FAILURE(PlayWatched(*this, folder, doc, 4000, frames));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CASE& c = cases[i];
    SCOPED_TRACE(c.name);
    ANIMATION f = flc;
    const int x = 10 + 80 * static_cast<int>(i);
    f.box = RECT{x, 10, x + 58, 68};
    std::string seen;
    const std::vector<int> shown = ShownEach(f, seen);
    SCOPED_TRACE("pictures:" + seen);
    EXPECT_NE(std::find(shown.begin() + 8, shown.end(), c.next), shown.end());
    EXPECT_EQ(frames.back().Row(105)[x + 5] & 0xFFFFFF, c.answers ? 0xFFFFFFu : 0xFF00FFu) << "the seek's answer";
  }
}

// A video whose sequence headers claim 4095 x 4095 pictures, in a file made
// for 64 x 48 ones, costs the player no more memory than the real clip: it
// is not taken for a video at all. The clip is FFmpeg's MPEG-1 of the test
// videos; the play holds it in the page for 2 s.
TEST_F(AnimationPlay, AVideoClaimingPicturesItCannotHoldCostsNoMemory) {
  fs::create_directories(folder / "video");
  doc.m_pTitleScript->VideoDir = "video";
  const fs::path clip = fs::path(QZ_BINARY_DIR) / "testmedia" / "colours_mpeg1.mpg";
  std::ifstream in(clip, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  std::ofstream(folder / "video" / "real.mpg", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_GT(qztest::ClaimLargestPictures(bytes), 0);
  std::ofstream(folder / "video" / "huge.mpg", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ANIMATION clipBox;
  clipBox.file = "real.mpg";
  clipBox.box = RECT{10, 10, 74, 58};
  ObjectANIMATE* video = Add(clipBox, "video", CLS_OBJECTVIDEO);
  video->Times = 1;
  Play(2000, 100);
  const long realKb = peakKb;
  bool shown = false;
  for (std::size_t k = 0; k < frames.size(); ++k) shown = shown || BoxOf(k, RECT{40, 30, 41, 31})[0] != 0xFFFFFFu;
  EXPECT_TRUE(shown) << "the real clip shows";
  fs::remove_all(folder / "frames");
  video->FileName = "huge.mpg";
  Play(2000, 100);
  EXPECT_LT(peakKb - realKb, 48 * 1024) << "peak " << peakKb << " kB, with the real clip " << realKb << " kB";
}

// Loops whose passes take no time: a video cut short before its first whole
// picture, a GIF and an FLC played 300 and 500 times too fast, an FLC of no
// delay and a sound with no samples, all looping for ever on one page beside
// an ordinary GIF loop. The run still ends on time and writes every frame;
// the fast loops show their pictures and the ordinary one keeps
// its delays.
TEST_F(AnimationPlay, LoopsWhosePassesTakeNoTimeLetTheClockMove) {
  const std::string anim = (folder / "anim").string();
  fs::create_directories(folder / "video");
  fs::create_directories(folder / "sound");
  doc.m_pTitleScript->VideoDir = "video";
  doc.m_pTitleScript->SoundDir = "sound";
  fixture::AviSPEC spec;
  spec.colours = {0xC03020, 0x2040C0, 0x30A040};
  std::vector<std::uint8_t> avi = fixture::MakeAvi(spec);
  // Cut inside the first picture: the file holds none whole.
  const std::string bytes(avi.begin(), avi.end());
  const std::size_t first = bytes.find("00db");
  ASSERT_NE(first, std::string::npos);
  std::ofstream(folder / "video" / "cut.avi", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(first + 100));
  // A WAV file whose data chunk is empty.
  const char wav[] = "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0data\0\0\0\0";
  std::ofstream(folder / "sound" / "empty.wav", std::ios::binary).write(wav, sizeof wav - 1);

  struct CASE {
    ANIMATION a;
    const char* name;
    int rate;
  };
  std::vector<CASE> cases = {
      {ColoursGif("fast.gif", anim, 20, {2, 2}), "gif", 30000},
      {Write(Flic("fast.flc", 0xAF12, 20, 20, {200, 30, 30}, {30, 30, 200}, 6, 3, 20), anim), "flc", 50000},
      {Write(Flic("nodelay.flc", 0xAF12, 20, 20, {40, 200, 40}, {200, 200, 40}, 6, 3, 0), anim), "flc0", 100},
      {ColoursGif("plain.gif", anim, 20, {30, 30}), "plain", 100}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CASE& c = cases[i];
    const int x = 10 + 40 * static_cast<int>(i);
    c.a.box = RECT{x, 10, x + c.a.width, 10 + c.a.height};
    ObjectANIMATE* added = Add(c.a, c.name);
    added->Times = 0;
    added->FrameRate = c.rate;
  }
  ANIMATION cut;
  cut.file = "cut.avi";
  cut.box = RECT{10, 100, 42, 124};
  Add(cut, "video", CLS_OBJECTVIDEO)->Times = 0;
  auto* sound = new ObjectSOUND("empty.wav");
  sound->Times = 0;
  ObjectNODE* soundNode = qztest::AddObject(page, "sound", CLS_SOUND_OBJECT, sound);
  if (!soundNode->GetObjectScript()) soundNode->SetObjectScript(new ObjectSCRIPT);

  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const qztest::ProgramRUN run = qztest::RunProgramWatched(
      folder,
      {player.string(), "--headless", "--until", "3000", "--every", "100", "--out", (folder / "frames").string(),
       "--audio", (folder / "heard.wav").string(), (folder / "t.qzr").string()},
      120);
  ASSERT_EQ(run.exit, 0) << "the run did not end: " << run.err;
  ASSERT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
  // A frame every 100 ms from the title's window showing to the end.
  ASSERT_GE(frames.size(), 20u);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t k = 5; k < frames.size(); ++k) ASSERT_GE(Shown(k, c.a), 0) << "frame " << k;
  }
  // The ordinary loop: each picture holds its 300 ms, three frames.
  const std::vector<std::pair<int, int>> runs = Runs(cases.back().a, 0);
  ASSERT_GT(runs.size(), 5u);
  for (std::size_t r = 1; r + 1 < runs.size(); ++r) EXPECT_EQ(runs[r].second, 3) << "run " << r;
}

}  // namespace animplay
