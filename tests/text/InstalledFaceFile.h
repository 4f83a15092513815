// The font file fontconfig lists for a family, for tests that compare our
// font calls with FreeType reading the same file.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

struct FaceFILE {
  std::string path;
  int index = 0;
};

inline FaceFILE FileOfFamily(const std::string& family) {
  // The upright regular style of the family, listed without substitution.
  FaceFILE out;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcFontSet* set = FcFontList(config, pat, os);
  for (int i = 0; set && i < set->nfont; ++i) {
    int weight = 0, slant = 0;
    FcChar8* file = nullptr;
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    if (out.path.empty() || (weight == FC_WEIGHT_REGULAR && slant == FC_SLANT_ROMAN)) {
      out.path = reinterpret_cast<const char*>(file);
      out.index = 0;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &out.index);
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return out;
}
