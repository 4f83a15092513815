// Pieces the gallery's titles share: pages that the Right key turns, text
// frames of rich text, and objects that answer a click with a program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shapes/DrawOBJ.h"
#include "title/PageTree.h"
#include "title/VelmoraDoc.h"

class ShapeTxtFRAME;

namespace gallery {

// Writes the runtime title to the path; answers it, or empty on failure.
std::filesystem::path SaveTitle(VelmoraDoc& doc, const std::filesystem::path& path);

// A top page of that colour; with next, the Right key goes on to the page
// so named.
PageNODE* AddPage(VelmoraDoc& doc, const char* name, int backRgb, const char* next);

// A paragraph of a text frame: its prefix codes and its text (format codes
// inline).
struct PARA {
  std::u16string prefix;
  std::u16string text;
};
// Prefix codes: base size, alignment (0 centred, 1 right, 2 justified, 15
// flush left), hyphenation language, one left tab stop (pixels).
std::u16string Size(int size);
std::u16string Align(int align);
std::u16string Language(int language);
std::u16string LeftTab(int position);
// An inline format code of the kind with its value.
std::u16string Code(int kind, int value, long long extra = 0);

ShapeTxtFRAME* AddTextFrame(PageNODE* page, const char* name, RECT box, const std::vector<PARA>& paragraphs,
                            int fillRgb = 0xFFFFFF, bool vertical = false);

// A rectangle of that colour with a thin outline.
ObjectNODE* AddBox(PageNODE* page, const char* name, RECT box, int rgb);

// The program runs when the object is clicked (left button released).
void OnClick(ObjectNODE* node, const char* program);

// The object comes onto its page at start (tenths of a second) through the
// transition of that mode taking during tenths.
void EnterWith(ObjectNODE* node, int start, int mode, int during);

// A push button whose click runs the program.
ObjectNODE* AddButton(PageNODE* page, const char* name, RECT box, const char* caption, const char* program);

// A tone that dies away, 22050 Hz mono 16-bit PCM, as a wave file's bytes.
std::vector<unsigned char> ToneWave(double hertz, double seconds);

}  // namespace gallery
