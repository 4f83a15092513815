// Feeds arbitrary bytes to the font file readers: the first byte picks the
// file (westfont.vct, a "VCT3" file, westfont.dot, unifont.16 or a variant
// table), the rest is its content.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "render/BitmapFont.h"
#include "render/FontFiles.h"
#include "render/GlyphRecordCodec.h"
#include "render/ScratchArena.h"
#include "tests/support/fonts/FontFixtures.h"

namespace {

// The font files are written and opened by bare names, so the working folder must be the scratch
// folder first. The change is made once per process; if it fails the run aborts, since later
// writes would land in whatever folder it started in.
void EnterFolder() {
  static bool done = false;
  if (done) return;
  if (::chdir(qzfuzz::ScratchFolder().c_str()) != 0) std::abort();
  done = true;
}

void Write(const char* name, const std::uint8_t* data, std::size_t size) {
  fontfix::WriteFile(name, fontfix::Bytes(data, data + size));
}

// Runs one label through sixteen selector values. Measuring gets no length, while drawing gets the
// size without the closing zero and a selector whose bit 0 is repeated in bit 20, so 5 becomes
// 0x100005.
void ExerciseLabels() {
  static const BYTE kText[] = "A&B\tC&&\x01\x80\x02\x80\xB0\xA1\x21\xA0\x90\x88\x91\xFF\x21\x21\nxy";
  int tabs[] = {40, 0};
  for (DWORD sel = 0; sel < 16; ++sel) {
    MeasureBitmapText(kText, sel, tabs);
    MonoBITMAP img;
    RenderBitmapText(kText, sizeof kText - 1, sel | (sel & 1) << 20, tabs, &img);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterFolder();
  if (size < 1) return 0;
  int which = data[0] % 5;
  ++data;
  --size;
  ResetBitmapFonts();
  ResetFontFiles();
  ClearLoaderError();
  switch (which) {
    case 0: {
      Write("westfont.vct", data, size);
      if (LoadWestFontVct()) {
        BYTE buf[kGlyphRecordSize];
        for (int f = 0; f < WestFontCount(); ++f) {
          for (int i = 0; i < 64; ++i) {
            DWORD e = WestIndexEntry(f, i);
            WestAdvance(f, i);
            WestKerning(f, 0x20 + static_cast<DWORD>(i), 'A');
            // A zero index entry is skipped, and the buffer is unscrambled only after a read that
            // returned a positive count, as it is otherwise uninitialised. The index entry is
            // passed to the unscrambling too.
            if (e != 0 && ReadWestGlyphRecord(f, e, buf) > 0) UnscrambleGlyphRecord(buf, sizeof buf, e);
          }
        }
      }
      break;
    }
    case 1: {
      Write("f.vct", data, size);
      VctFILE f;
      if (OpenVctFile("f.vct", &f) >= 0) {
        for (int slot = 0; slot < 7; ++slot) {
          for (DWORD k = 0; k < 32; ++k) {
            LoadVctGlyph(&f, (f.firstCode & 0xFFFF) + k, slot);
            // The codes are spread from 0x4E00 to 0xC44F (31 steps of 977), beside the 32
            // consecutive ones that start at the file's own first code.
            LoadVctGlyph(&f, 0x4E00 + k * 977, slot);
          }
        }
        VctComponentTable(nullptr, nullptr);
        CloseVctFile(&f);
      }
      break;
    }
    case 2:
      Write("westfont.dot", data, size);
      // Files stay in the folder between inputs, so the fixture replaces any westfont.vct that
      // case 0 left there with fuzzed content.
      fontfix::WriteFile("westfont.vct", fontfix::WestFontVct());
      LoadSystemFonts();
      ExerciseLabels();
      break;
    case 3:
      Write("unifont.16", data, size);
      fontfix::WriteFile("westfont.dot", fontfix::WestFontDot());
      fontfix::WriteFile("westfont.vct", fontfix::WestFontVct());
      LoadSystemFonts();
      for (int i = 0; i < 8; ++i) GetUnifontGlyph(i * 3001, 8 + i * 2);
      ExerciseLabels();
      break;
    default: {
      Write("simchi.trs", data, size);
      DWORD list[8];
      // Steps of 97 make 216 lookups over the range, each with room for 8 results.
      for (DWORD c = 0x4E00; c < 0x9FA6; c += 97) MapCJKVariant(c, 0x10, list, 8);
      break;
    }
  }
  // Nothing stays open between inputs.
  ResetBitmapFonts();
  ResetFontFiles();
  return 0;
}
