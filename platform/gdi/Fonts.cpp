#include "platform/gdi/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "platform/afx/CodePage.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/Transforms.h"

namespace {

// Load flags are fixed so that output never depends on the host's hinting
// settings: unhinted outlines, no embedded bitmaps.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Windows face names (title encoding bytes) and the installed family each is
// drawn with. The CJK faces appear under their Latin and GBK names.
struct FaceAlias {
  const char* name;
  const char* family;
  bool enumerated;  // also listed by the enumeration under this name
};
constexpr FaceAlias kAliases[] = {
    {"Times New Roman", "Liberation Serif", true},
    {"Times", "Liberation Serif", false},
    {"Arial", "Liberation Sans", true},
    {"Helvetica", "Liberation Sans", false},
    {"Courier New", "Liberation Mono", true},
    {"Courier", "Liberation Mono", false},
    {"Fixedsys", "DejaVu Sans Mono", false},
    {"Terminal", "DejaVu Sans Mono", false},
    {"System", "DejaVu Sans", false},
    {"MS Sans Serif", "DejaVu Sans", false},
    {"MS Shell Dlg", "DejaVu Sans", false},
    {"MS Shell Dlg 2", "DejaVu Sans", false},
    {"Small Fonts", "DejaVu Sans", false},
    {"Tahoma", "DejaVu Sans", false},
    {"Verdana", "DejaVu Sans", false},
    {"MS Serif", "DejaVu Serif", false},
    {"SimSun", "WenQuanYi Zen Hei", false},
    {"NSimSun", "WenQuanYi Zen Hei", false},
    {"SimHei", "WenQuanYi Zen Hei", false},
    {"KaiTi", "WenQuanYi Zen Hei", false},
    {"KaiTi_GB2312", "WenQuanYi Zen Hei", false},
    {"FangSong", "WenQuanYi Zen Hei", false},
    {"FangSong_GB2312", "WenQuanYi Zen Hei", false},
    {"MingLiU", "WenQuanYi Zen Hei", false},
    {"PMingLiU", "WenQuanYi Zen Hei", false},
    {"MS Mincho", "WenQuanYi Zen Hei", false},
    {"MS Gothic", "WenQuanYi Zen Hei", false},
    {"MS PMincho", "WenQuanYi Zen Hei", false},
    {"MS PGothic", "WenQuanYi Zen Hei", false},
    {"Microsoft YaHei", "WenQuanYi Zen Hei", false},
    {"\xCB\xCE\xCC\xE5", "WenQuanYi Zen Hei", true},                  // SimSun
    {"\xD0\xC2\xCB\xCE\xCC\xE5", "WenQuanYi Zen Hei", false},          // NSimSun
    {"\xBA\xDA\xCC\xE5", "WenQuanYi Zen Hei", true},                  // SimHei
    {"\xBF\xAC\xCC\xE5", "WenQuanYi Zen Hei", false},                  // KaiTi
    {"\xBF\xAC\xCC\xE5_GB2312", "WenQuanYi Zen Hei", false},
    {"\xB7\xC2\xCB\xCE", "WenQuanYi Zen Hei", false},                  // FangSong
    {"\xB7\xC2\xCB\xCE_GB2312", "WenQuanYi Zen Hei", false},
    {"\xCF\xB8\xC3\xF7\xCC\xE5", "WenQuanYi Zen Hei", false},          // MingLiU
    {"\xD0\xC2\xCF\xB8\xC3\xF7\xCC\xE5", "WenQuanYi Zen Hei", false},  // PMingLiU
    {"\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA", "WenQuanYi Zen Hei", false},  // Microsoft YaHei
    {"\xC1\xA5\xCA\xE9", "WenQuanYi Zen Hei", false},                  // LiSu
    {"\xD3\xD7\xD4\xB2", "WenQuanYi Zen Hei", false},                  // YouYuan
    {"\xA3\xCD\xA3\xD3 \xC3\xF7\xB3\xAF", "WenQuanYi Zen Hei", false},  // MS Mincho
    {"\xA3\xCD\xA3\xD3 \xA5\xB4\xA5\xB7\xA5\xC3\xA5\xAF", "WenQuanYi Zen Hei", false},
};

// Rendered glyphs a realised font keeps before its cache is emptied.
constexpr std::size_t kGlyphCacheBytes = 32u << 20;
// Faces are loaded at most this many pixels to the em (FreeType keeps sizes
// in 16 bits); a larger font takes their outlines scaled up.
constexpr long kMostLoadedEm = 4096;
// Fonts are realised up to this many pixels high, as large as a coordinate
// of the device reaches.
constexpr long kMostCell = 1L << 20;
// Glyphs whose bitmap would cover more pixels than this are not kept as
// bitmaps: text output renders them from their outlines over the part of
// the device it draws on.
constexpr long long kMostKeptGlyph = 1LL << 20;

constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";
constexpr const char* kSansFamily = "DejaVu Sans";

struct FontState {
  // Two-byte and high one-byte codes already decoded: key code page << 16 | code.
  std::unordered_map<std::uint32_t, char32_t> decoded;
  FT_Library lib = nullptr;
  // The font configuration the faces were listed from, kept for the
  // look-alikes it names.
  FcConfig* config = nullptr;
  bool scanned = false;
  int opened = 0;  // faces opened through FreeType
  std::vector<std::unique_ptr<GdiFontFace>> faces;
  // The characters each face has, as the font configuration lists them.
  std::unordered_map<const GdiFontFace*, FcCharSet*> coverage;
  std::map<std::string, std::unique_ptr<GdiRealFont>> realised;

  ~FontState() { Clear(); }
  void Clear() {
    decoded.clear();
    realised.clear();
    for (auto& [face, chars] : coverage) FcCharSetDestroy(chars);
    coverage.clear();
    for (auto& f : faces)
      if (f->ft) FT_Done_Face(f->ft);
    faces.clear();
    if (lib) FT_Done_FreeType(lib);
    lib = nullptr;
    if (config) FcConfigDestroy(config);
    config = nullptr;
    scanned = false;
    opened = 0;
  }
};

FontState& State() {
  static FontState state;
  return state;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

// The families the configuration names for a generic family ("serif",
// "sans-serif"): those its substitution puts in place of the generic name.
std::vector<std::string> GenericMembers(FcConfig* config, const char* generic) {
  std::vector<std::string> out;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  if (FcConfigSubstitute(config, p, FcMatchPattern)) {
    FcChar8* s = nullptr;
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
      out.emplace_back(reinterpret_cast<const char*>(s));
  }
  FcPatternDestroy(p);
  return out;
}

FT_Face Open(GdiFontFace* face) {
  if (!face) return nullptr;
  if (!face->ft && State().lib) {
    ++State().opened;
    if (FT_New_Face(State().lib, face->file.c_str(), face->index, &face->ft) != 0) {
      face->ft = nullptr;
    } else {
      FT_Select_Charmap(face->ft, FT_ENCODING_UNICODE);
    }
  }
  return face->ft;
}

// The average width of a face's text: the weighted mean advance of the
// lowercase letters and the space, which the OS/2 table holds up to its
// version 2. From version 3 the table holds the mean of every glyph, far
// wider in a face of many (a third more in a metric twin of a classic face),
// so it is taken from the glyphs themselves then: a font asked for at an
// average width gets the letters of the face it stands in for. 0 when a
// letter is missing.
long LowercaseAverageWidth(FT_Face ft) {
  // Weights per thousand of a, b, ..., z and the space.
  static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                       56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2, 166};
  long sum = 0;
  for (int i = 0; i < 27; ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(ft, i < 26 ? static_cast<FT_ULong>('a' + i) : ' ');
    FT_Fixed advance = 0;
    if (glyph == 0 || FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    sum += static_cast<long>(advance) * kWeights[i];
  }
  return sum / 1000;
}

// True when a face's byte codes are the Symbol encoding's: the glyph its
// byte 0x61 names, through any of its character maps that take bytes (the
// symbol map at 0xF061 or 0x61, its own encoding, or a Unicode map that
// holds the bytes as they are), is the face's alpha.
bool SymbolEncodedOpenFace(FT_Face ft) {
  if (!FT_HAS_GLYPH_NAMES(ft)) return false;
  const FT_CharMap was = ft->charmap;
  bool alpha = false;
  for (int i = 0; i < ft->num_charmaps && !alpha; ++i) {
    const FT_CharMap map = ft->charmaps[i];
    if (map->encoding != FT_ENCODING_MS_SYMBOL && map->encoding != FT_ENCODING_ADOBE_CUSTOM &&
        map->encoding != FT_ENCODING_UNICODE)
      continue;
    if (FT_Set_Charmap(ft, map) != 0) continue;
    for (const FT_ULong code : {FT_ULong{0x61}, FT_ULong{0xF061}}) {
      if (code > 0xFF && map->encoding != FT_ENCODING_MS_SYMBOL) continue;
      char name[16] = {};
      const FT_UInt glyph = FT_Get_Char_Index(ft, code);
      if (glyph != 0 && FT_Get_Glyph_Name(ft, glyph, name, sizeof name) == 0 && std::strcmp(name, "alpha") == 0)
        alpha = true;
    }
  }
  if (was) FT_Set_Charmap(ft, was);
  return alpha;
}

GdiFaceFacts FactsOfOpenFace(FT_Face ft) {
  GdiFaceFacts fx;
  if (!ft) return fx;
  fx.opens = true;
  fx.unitsPerEm = ft->units_per_EM;
  fx.ascender = ft->ascender;
  fx.descender = ft->descender;
  fx.bboxXMin = static_cast<std::int32_t>(ft->bbox.xMin);
  fx.bboxYMin = static_cast<std::int32_t>(ft->bbox.yMin);
  fx.bboxXMax = static_cast<std::int32_t>(ft->bbox.xMax);
  fx.bboxYMax = static_cast<std::int32_t>(ft->bbox.yMax);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    fx.hasOs2 = true;
    fx.winAscent = os2->usWinAscent;
    fx.winDescent = os2->usWinDescent;
    fx.avgCharWidth = os2->xAvgCharWidth;
    if (os2->version >= 3 && !FT_IS_FIXED_WIDTH(ft))
      if (const long lowercase = LowercaseAverageWidth(ft); lowercase > 0)
        fx.avgCharWidth = static_cast<std::int32_t>(lowercase);
    fx.familyClass = os2->sFamilyClass;
    fx.strikeoutSize = os2->yStrikeoutSize;
    fx.strikeoutPosition = os2->yStrikeoutPosition;
    fx.typoAscender = os2->sTypoAscender;
    fx.typoDescender = os2->sTypoDescender;
    fx.typoLineGap = os2->sTypoLineGap;
    fx.xHeight = os2->sxHeight;
    fx.capHeight = os2->sCapHeight;
    fx.fsSelection = os2->fsSelection;
    fx.fsType = os2->fsType;
    std::memcpy(fx.panose, os2->panose, sizeof fx.panose);
  }
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
    fx.hasHhea = true;
    fx.hheaAscender = hhea->Ascender;
    fx.hheaDescender = hhea->Descender;
    fx.hheaLineGap = hhea->Line_Gap;
  }
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST))) {
    fx.hasPost = true;
    fx.underlinePosition = post->underlinePosition;
    fx.underlineThickness = post->underlineThickness;
  }
  fx.symbolEncoded = SymbolEncodedOpenFace(ft);
  return fx;
}

// A face's facts, read through FreeType when no cache gave them.
const GdiFaceFacts& FactsOf(GdiFontFace* face) {
  if (!face->hasFacts) {
    face->facts = FactsOfOpenFace(Open(face));
    face->hasFacts = true;
  }
  return face->facts;
}

std::string EngineVersion(FT_Library lib) {
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(lib, &major, &minor, &patch);
  return "FreeType " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Gives the faces their facts from the per-user cache; faces it lacks, or
// whose file changed, are read through FreeType now and the cache is written
// again. Without a folder for the cache, faces are read as they are used.
void LoadFaceFacts(FontState& st) {
  const std::string path = GdiFaceCachePath();
  if (path.empty() || !st.lib) return;
  const std::string engine = EngineVersion(st.lib);
  std::vector<GdiFaceCacheENTRY> cached;
  GdiReadFaceCache(path, engine, cached);
  std::map<std::pair<std::string, int>, const GdiFaceCacheENTRY*> byFile;
  for (const GdiFaceCacheENTRY& e : cached) byFile[{e.key.file, e.key.index}] = &e;
  std::vector<GdiFaceCacheENTRY> now;
  bool changed = false;
  for (auto& f : st.faces) {
    GdiFaceFileKEY key;
    if (!GdiFaceFileKey(f->file, f->index, key)) continue;
    const auto it = byFile.find({f->file, f->index});
    if (it != byFile.end() && it->second->key == key) {
      f->facts = it->second->facts;
      f->hasFacts = true;
    } else {
      FactsOf(f.get());
      changed = true;
    }
    now.push_back({key, f->facts});
  }
  if (changed || now.size() != cached.size()) GdiWriteFaceCache(path, engine, now);
}

void Scan() {
  FontState& st = State();
  if (st.scanned) return;
  st.scanned = true;
  if (FT_Init_FreeType(&st.lib) != 0) {
    st.lib = nullptr;
    return;
  }
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                     FC_SPACING, FC_WIDTH, FC_LANG, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(config, pattern, os);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      int width = FC_WIDTH_NORMAL;
      FcPatternGetInteger(p, FC_WIDTH, 0, &width);
      if (width != FC_WIDTH_NORMAL) continue;  // condensed and expanded variants
      auto face = std::make_unique<GdiFontFace>();
      face->file = reinterpret_cast<const char*>(file);
      FcChar8* s = nullptr;
      for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
        face->families.emplace_back(reinterpret_cast<const char*>(s));
      if (face->families.empty()) continue;
      if (FcPatternGetString(p, FC_STYLE, 0, &s) == FcResultMatch)
        face->style = reinterpret_cast<const char*>(s);
      FcPatternGetInteger(p, FC_INDEX, 0, &face->index);
      int w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &w);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
      face->weight = FcWeightToOpenType(w);
      face->italic = slant != FC_SLANT_ROMAN;
      face->fixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
      FcLangSet* langs = nullptr;
      if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs) {
        face->cjk = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) ==
                    FcLangEqual;
      }
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch && chars)
        st.coverage.emplace(face.get(), FcCharSetCopy(chars));
      st.faces.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  const std::vector<std::string> serif = GenericMembers(config, "serif");
  const std::vector<std::string> sans = GenericMembers(config, "sans-serif");
  auto among = [](const std::vector<std::string>& names, const GdiFontFace& f) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, f.families[0]); });
  };
  for (auto& f : st.faces) {
    const bool isSerif = among(serif, *f), isSans = among(sans, *f);
    if (isSerif != isSans) f->configuredFamily = isSerif ? FF_ROMAN : FF_SWISS;
  }
  st.config = config;
  // A stable order whatever order the configuration lists the files in.
  std::sort(st.faces.begin(), st.faces.end(), [](const auto& a, const auto& b) {
    if (a->families[0] != b->families[0]) return a->families[0] < b->families[0];
    if (a->weight != b->weight) return a->weight < b->weight;
    if (a->italic != b->italic) return !a->italic;
    if (a->file != b->file) return a->file < b->file;
    return a->index < b->index;
  });
  LoadFaceFacts(st);
}

// The main name of the installed family that carries this name, or "".
std::string FindFamily(const std::string& name) {
  for (const auto& f : State().faces)
    for (const auto& n : f->families)
      if (EqualNoCase(n, name)) return f->families[0];
  return {};
}

// The installed family a whole face name stands for: through the alias
// table, else by its own name; "" when neither knows it.
std::string ResolveWholeName(const std::string& name) {
  for (const FaceAlias& a : kAliases) {
    if (EqualNoCase(name, a.name)) {
      std::string fam = FindFamily(a.family);
      if (!fam.empty()) return fam;
    }
  }
  std::string fam = FindFamily(name);
  if (fam.empty()) fam = FindFamily(qz::AnsiToUtf8(name));
  return fam;
}

// The installed family the font configuration gives as a look-alike of a
// family it knows by name ("Palatino", "Bookman"): the first installed of
// the families its substitution adds for that name and not for a name it
// does not know, so that its defaults for any name never count; "" when
// it names none.
std::string ConfiguredLookAlike(const std::string& name) {
  FcConfig* config = State().config;
  if (!config) return {};
  const std::vector<std::string> named = GenericMembers(config, qz::AnsiToUtf8(name).c_str());
  const std::vector<std::string> unknown = GenericMembers(config, "qz no face of this name");
  for (const std::string& n : named) {
    if (EqualNoCase(n, name) ||
        std::any_of(unknown.begin(), unknown.end(), [&](const std::string& u) { return EqualNoCase(u, n); }))
      continue;
    if (std::string fam = FindFamily(n); !fam.empty()) return fam;
  }
  return {};
}

// A PostScript font name ("Times-Roman", "Helvetica-BoldOblique") that is
// no installed face's: its family part before the first '-', and the rest.
bool SplitPostScriptName(const std::string& name, std::string& family, std::string& style) {
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 >= name.size()) return false;
  if (!ResolveWholeName(name).empty()) return false;
  family = name.substr(0, dash);
  style = name.substr(dash + 1);
  return true;
}

std::string ResolveFaceName(const char* faceName) {
  Scan();
  std::string name(faceName ? faceName : "");
  if (!name.empty() && name[0] == '@') name.erase(0, 1);  // vertical variant: same face
  if (name.empty()) return {};
  std::string fam = ResolveWholeName(name);
  std::string family, style;
  if (fam.empty() && SplitPostScriptName(name, family, style)) {
    // The family as a name of its own, else the configuration's look-alike
    // of it: a serif, sans-serif or fixed-pitch face for one.
    fam = ResolveWholeName(family);
    if (fam.empty()) fam = ConfiguredLookAlike(family);
  }
  return fam;
}

// The weight and slant a font is drawn with: its own, made bolder and
// slanted by the style part of a PostScript face name ("Times-BoldItalic").
void StyleOfFont(const LOGFONTA& lf, int& weight, bool& italic) {
  weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  italic = lf.lfItalic != 0;
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  std::string name(face), family, style;
  if (!name.empty() && name[0] == '@') name.erase(0, 1);
  if (!SplitPostScriptName(name, family, style)) return;
  for (char& c : style) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto has = [&](const char* word) { return style.find(word) != std::string::npos; };
  if (has("italic") || has("oblique")) italic = true;
  // The heaviest weight the style names, strongest words first.
  static constexpr std::pair<const char*, int> kWeights[] = {
      {"black", 900}, {"heavy", 900}, {"extrabold", 800}, {"ultrabold", 800}, {"semibold", 600},
      {"demi", 600},  {"bold", 700},  {"medium", 500}};
  for (const auto& [word, w] : kWeights) {
    if (has(word)) {
      weight = std::max(weight, w);
      break;
    }
  }
}

bool IsCjkCharset(int cs) {
  return cs == SHIFTJIS_CHARSET || cs == HANGEUL_CHARSET || cs == GB2312_CHARSET ||
         cs == CHINESEBIG5_CHARSET;
}

std::string FamilyForFont(const LOGFONTA& lf) {
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  std::string fam = ResolveFaceName(face);
  if (!fam.empty()) return fam;
  const char* wanted = kSansFamily;
  if (IsCjkCharset(lf.lfCharSet)) wanted = kCjkFamily;
  else if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
    wanted = "Liberation Mono";
  else if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) wanted = "Liberation Serif";
  fam = FindFamily(wanted);
  if (fam.empty()) fam = FindFamily(kSansFamily);
  if (fam.empty() && !State().faces.empty()) fam = State().faces[0]->families[0];
  return fam;
}

std::vector<GdiFontFace*> FacesOf(const std::string& family) {
  std::vector<GdiFontFace*> out;
  for (const auto& f : State().faces)
    if (f->families[0] == family) out.push_back(f.get());
  return out;
}

GdiFontFace* PickStyle(const std::string& family, int weight, bool italic) {
  GdiFontFace* best = nullptr;
  long bestScore = 0;
  weight = weight == 0 ? FW_NORMAL : std::clamp(weight, 1, 1000);
  for (GdiFontFace* f : FacesOf(family)) {
    long score = std::labs(f->weight - weight) + (f->italic != italic ? 10000 : 0);
    if (!best || score < bestScore) {
      best = f;
      bestScore = score;
    }
  }
  return best;
}


struct VMetrics {
  long ascent, descent, lineGap, avgWidth;
};

VMetrics FaceMetrics(const GdiFaceFacts& fx) {
  VMetrics m{fx.ascender, -fx.descender, 0, 0};
  if (fx.hasOs2 && fx.winAscent + fx.winDescent > 0) {
    m.ascent = fx.winAscent;
    m.descent = fx.winDescent;
    m.avgWidth = fx.avgCharWidth;
    if (fx.hasHhea) {
      long hheaHeight = fx.hheaAscender - fx.hheaDescender + fx.hheaLineGap;
      m.lineGap = std::max(0L, hheaHeight - (m.ascent + m.descent));
    }
  }
  if (m.ascent + m.descent <= 0) {
    m.ascent = fx.unitsPerEm * 4 / 5;
    m.descent = fx.unitsPerEm - m.ascent;
  }
  if (m.avgWidth <= 0) m.avgWidth = fx.unitsPerEm / 2;
  return m;
}

void SetSize(GdiRealFont& f, FT_Face ft) {
  const auto loaded = [&](FT_F26Dot6 size) {
    return std::max<FT_F26Dot6>(1, std::lround(static_cast<double>(size) / f.outlineScale));
  };
  FT_Set_Char_Size(ft, loaded(f.sizeX), loaded(f.sizeY), 72, 72);
}

long Scale(long units, FT_F26Dot6 size26, long upem) {
  // Font units to whole pixels, rounded.
  double px = static_cast<double>(units) * static_cast<double>(size26) / 64.0 / upem;
  return std::lround(px);
}

std::unique_ptr<GdiRealFont> Build(const LOGFONTA& lf) {
  std::string family = FamilyForFont(lf);
  if (family.empty()) return nullptr;
  auto f = std::make_unique<GdiRealFont>();
  f->desc = lf;
  int weight = FW_NORMAL;
  bool italic = false;
  StyleOfFont(lf, weight, italic);
  f->desc.lfWeight = weight;
  f->desc.lfItalic = italic ? 1 : 0;
  f->face = PickStyle(family, weight, italic);
  if (!f->face) return nullptr;
  const GdiFaceFacts& fx = FactsOf(f->face);
  if (!fx.opens) return nullptr;
  if (!f->face->cjk) {
    std::string cjk = FindFamily(kCjkFamily);
    if (!cjk.empty()) f->fallback = PickStyle(cjk, weight, italic);
  } else {
    std::string sans = FindFamily(kSansFamily);
    if (!sans.empty()) f->fallback = PickStyle(sans, weight, italic);
  }
  f->vertical = lf.lfFaceName[0] == '@';
  f->synthItalic = italic && !f->face->italic;
  f->synthBold = weight >= FW_SEMIBOLD && f->face->weight < FW_SEMIBOLD;
  f->grey = lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY;
  int esc = lf.lfEscapement % 3600;
  if (esc < 0) esc += 3600;
  f->escapement = esc;
  switch (esc) {
    case 0: f->cosA = 1; f->sinA = 0; break;
    case 900: f->cosA = 0; f->sinA = 1; break;
    case 1800: f->cosA = -1; f->sinA = 0; break;
    case 2700: f->cosA = 0; f->sinA = -1; break;
    default:
      f->cosA = std::cos(esc * M_PI / 1800.0);
      f->sinA = std::sin(esc * M_PI / 1800.0);
  }

  VMetrics vm = FaceMetrics(fx);
  long upem = fx.unitsPerEm > 0 ? fx.unitsPerEm : 2048;
  long cell = lf.lfHeight == 0 ? 16 : std::labs(static_cast<long>(lf.lfHeight));
  cell = std::min(cell, kMostCell);
  if (lf.lfHeight < 0) {
    f->sizeY = cell * 64;
  } else {
    f->sizeY = std::max<FT_F26Dot6>(1, std::lround(cell * 64.0 * upem / (vm.ascent + vm.descent)));
  }
  f->ascent = static_cast<int>(Scale(vm.ascent, f->sizeY, upem));
  if (lf.lfHeight > 0) {
    f->descent = static_cast<int>(cell) - f->ascent;
  } else {
    f->descent = static_cast<int>(Scale(vm.descent, f->sizeY, upem));
  }
  int em = static_cast<int>((f->sizeY + 32) >> 6);
  f->internalLeading = std::max(0, f->ascent + f->descent - em);
  f->externalLeading = static_cast<int>(Scale(vm.lineGap, f->sizeY, upem));
  long avgAtY = std::max(1L, Scale(vm.avgWidth, f->sizeY, upem));
  long width = std::min(std::labs(static_cast<long>(lf.lfWidth)), kMostCell);
  f->sizeX = width > 0 ? std::clamp<FT_F26Dot6>(f->sizeY * width / avgAtY, 1, kMostCell * 64) : f->sizeY;
  f->outlineScale = std::max(1.0, static_cast<double>(std::max(f->sizeX, f->sizeY)) / (kMostLoadedEm * 64));
  f->aveWidth = static_cast<int>(Scale(vm.avgWidth, f->sizeX, upem));
  f->maxWidth = static_cast<int>(Scale(static_cast<long>(fx.bboxXMax) - fx.bboxXMin, f->sizeX, upem));
  long ulPos = fx.hasPost ? fx.underlinePosition : -upem / 10;
  long ulSize = fx.hasPost && fx.underlineThickness > 0 ? fx.underlineThickness : upem / 20;
  f->underlinePos = static_cast<int>(Scale(ulPos, f->sizeY, upem));
  f->underlineSize = std::max(1, static_cast<int>(Scale(ulSize, f->sizeY, upem)));
  long stPos = fx.hasOs2 ? fx.strikeoutPosition : upem / 4;
  long stSize = fx.hasOs2 && fx.strikeoutSize > 0 ? fx.strikeoutSize : ulSize;
  f->strikePos = static_cast<int>(Scale(stPos, f->sizeY, upem));
  f->strikeSize = std::max(1, static_cast<int>(Scale(stSize, f->sizeY, upem)));
  if (f->face->cjk) {
    f->charSet = lf.lfCharSet == ANSI_CHARSET ? ANSI_CHARSET : GB2312_CHARSET;
  } else if (fx.symbolEncoded) {
    // A face of the Symbol encoding is drawn in it whatever charset was
    // asked for (the default charset takes the face's own).
    f->charSet = SYMBOL_CHARSET;
  } else {
    f->charSet = lf.lfCharSet == SYMBOL_CHARSET ? SYMBOL_CHARSET : ANSI_CHARSET;
  }
  return f;
}

bool IsFullWidth(char32_t ch) {
  return (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) ||
         (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60) ||
         (ch >= 0xFFE0 && ch <= 0xFFE6) || (ch >= 0x20000 && ch <= 0x3FFFD);
}

// Serif, sans-serif and fixed-pitch faces are each a kind of their own.
int KindOf(const GdiFontFace& face) { return face.fixedPitch ? -1 : face.configuredFamily; }

// An installed face that has a character the realised font's face and its
// fallback lack, or null when none has it: of the faces that cover it, one
// of the face's own kind first, then the nearest in weight and slant to the
// font, then the first in the installed order. A private-use character means
// something else in every face and is never taken from another.
GdiFontFace* CoveringFace(GdiRealFont& f, char32_t ch) {
  if ((ch >= 0xE000 && ch <= 0xF8FF) || ch >= 0xF0000) return nullptr;
  const auto known = f.borrowed.find(ch);
  if (known != f.borrowed.end()) return known->second;
  const int kind = KindOf(*f.face);
  const long weight = f.desc.lfWeight == 0 ? FW_NORMAL : std::clamp<long>(f.desc.lfWeight, 1, 1000);
  const bool italic = f.desc.lfItalic != 0;
  std::vector<std::pair<long, GdiFontFace*>> ranked;
  for (const auto& face : State().faces) {
    const auto chars = State().coverage.find(face.get());
    if (chars == State().coverage.end() || !FcCharSetHasChar(chars->second, ch)) continue;
    const long score = (KindOf(*face) != kind ? 100000 : 0) + std::labs(face->weight - weight) +
                       (face->italic != italic ? 10000 : 0);
    ranked.emplace_back(score, face.get());
  }
  // The installed order breaks ties.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  GdiFontFace* found = nullptr;
  for (const auto& [score, face] : ranked) {
    FT_Face ft = Open(face);
    if (ft && FT_Get_Char_Index(ft, ch) != 0) {
      found = face;
      break;
    }
  }
  f.borrowed.emplace(ch, found);
  return found;
}

// The face of a realised font that holds a character, with its glyph index.
FT_Face FaceFor(GdiRealFont& f, char32_t ch, bool glyphIndex, FT_UInt& index) {
  FT_Face ft = Open(f.face);
  if (!ft) return nullptr;
  if (glyphIndex) {
    index = static_cast<FT_UInt>(ch);
    return index < static_cast<FT_UInt>(ft->num_glyphs) ? ft : nullptr;
  }
  index = FT_Get_Char_Index(ft, ch);
  if (index == 0 && f.fallback) {
    FT_Face fb = Open(f.fallback);
    FT_UInt i = fb ? FT_Get_Char_Index(fb, ch) : 0;
    if (i != 0) {
      index = i;
      return fb;
    }
  }
  if (index == 0) {
    if (GdiFontFace* other = CoveringFace(f, ch)) {
      index = FT_Get_Char_Index(other->ft, ch);
      return other->ft;
    }
  }
  return ft;  // index 0: the face's missing-character box
}

}  // namespace

FT_Face GdiLoadOutline(GdiRealFont& f, char32_t ch, bool glyphIndex) {
  FT_UInt index = 0;
  FT_Face ft = FaceFor(f, ch, glyphIndex, index);
  if (!ft) return nullptr;
  SetSize(f, ft);
  FT_Set_Transform(ft, nullptr, nullptr);
  if (FT_Load_Glyph(ft, index, kLoadFlags) != 0) return nullptr;
  if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  if (f.outlineScale > 1) {
    const auto k = static_cast<FT_Fixed>(std::lround(f.outlineScale * 65536));
    FT_Matrix up{k, 0, 0, k};
    FT_Outline_Transform(&ft->glyph->outline, &up);
    ft->glyph->advance.x = std::lround(static_cast<double>(ft->glyph->advance.x) * f.outlineScale);
    ft->glyph->advance.y = std::lround(static_cast<double>(ft->glyph->advance.y) * f.outlineScale);
  }
  if (f.synthBold) FT_Outline_Embolden(&ft->glyph->outline, std::max<FT_Pos>(f.sizeY / 24, 32));
  if (f.synthItalic) {
    FT_Matrix shear{0x10000, 0x366A, 0, 0x10000};  // about 12 degrees
    FT_Outline_Transform(&ft->glyph->outline, &shear);
  }
  if (f.vertical && !glyphIndex && IsFullWidth(ch)) {
    // Vertical faces ("@" names) lay full-width characters on their side, a
    // quarter turn anticlockwise, centred in the cell, so that text drawn
    // downwards (escapement 2700) shows them upright.
    FT_Matrix quarter{0, -0x10000, 0x10000, 0};
    FT_Outline_Transform(&ft->glyph->outline, &quarter);
    FT_Pos adv = ft->glyph->advance.x;
    FT_Pos asc = static_cast<FT_Pos>(f.ascent) * 64, desc = static_cast<FT_Pos>(f.descent) * 64;
    FT_Outline_Translate(&ft->glyph->outline, (adv + asc - desc) / 2, (asc - desc - adv) / 2);
  }
  return ft;
}

namespace {

// Turns a loaded outline by the font's escapement.
void Turn(const GdiRealFont& f, FT_Face ft) {
  FT_Matrix rot{static_cast<FT_Fixed>(std::lround(f.cosA * 65536)),
                static_cast<FT_Fixed>(std::lround(-f.sinA * 65536)),
                static_cast<FT_Fixed>(std::lround(f.sinA * 65536)),
                static_cast<FT_Fixed>(std::lround(f.cosA * 65536))};
  FT_Outline_Transform(&ft->glyph->outline, &rot);
}

// The outline of a glyph as straight-edged figures clipped to a rectangle
// (pixels, y up): inside the rectangle it covers what the outline covers,
// and its points stay near it, however far the outline reaches (FreeType
// renders no outline reaching beyond about 260,000 pixels).
class ClippedOUTLINE {
 public:
  ClippedOUTLINE(double left, double bottom, double right, double top)
      : m_left(left), m_bottom(bottom), m_right(right), m_top(top) {}

  void Add(const FT_Outline& outline) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      auto* c = static_cast<ClippedOUTLINE*>(user);
      c->Close();
      c->Put(to->x / 64.0, to->y / 64.0);
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      static_cast<ClippedOUTLINE*>(user)->Put(to->x / 64.0, to->y / 64.0);
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* ctl, const FT_Vector* to, void* user) {
      auto* c = static_cast<ClippedOUTLINE*>(user);
      const double x0 = c->m_x, y0 = c->m_y, x1 = ctl->x / 64.0, y1 = ctl->y / 64.0, x2 = to->x / 64.0,
                   y2 = to->y / 64.0;
      const int n = Steps(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2) / 4);
      for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        c->Put(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
      }
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      auto* c = static_cast<ClippedOUTLINE*>(user);
      const double x0 = c->m_x, y0 = c->m_y, x1 = c1->x / 64.0, y1 = c1->y / 64.0, x2 = c2->x / 64.0,
                   y2 = c2->y / 64.0, x3 = to->x / 64.0, y3 = to->y / 64.0;
      const double bend = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                                   std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
      const int n = Steps(bend * 3 / 4);
      for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
        c->Put(a * x0 + b * x1 + d * x2 + e * x3, a * y0 + b * y1 + d * y2 + e * y3);
      }
      return 0;
    };
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, this);
    Close();
  }

  // The figures as an outline of FreeType's (valid while this lives);
  // false when there is nothing to render or too much for one outline.
  bool Outline(FT_Outline* out) {
    if (m_points.empty() || m_points.size() > 32767 || m_ends.size() > 32767) return false;
    *out = FT_Outline{};
    out->n_contours = static_cast<short>(m_ends.size());
    out->n_points = static_cast<short>(m_points.size());
    out->points = m_points.data();
    out->tags = m_tags.data();
    out->contours = m_ends.data();
    out->flags = FT_OUTLINE_NONE;
    return true;
  }

 private:
  // Straight steps along a curve that bends by `bend` pixels, so that no
  // chord lies more than a twentieth of a pixel from it.
  static int Steps(double bend) {
    return static_cast<int>(std::clamp(std::ceil(std::sqrt(bend / 0.05)), 1.0, 65536.0));
  }
  void Put(double x, double y) {
    m_figure.emplace_back(x, y);
    m_x = x;
    m_y = y;
  }
  // Clips the figure to each side in turn and keeps what is left.
  void Close() {
    using Pt = std::pair<double, double>;
    std::vector<Pt> in = std::move(m_figure), out;
    m_figure.clear();
    const auto clip = [&](auto inside, auto cross) {
      out.clear();
      for (std::size_t i = 0; i < in.size(); ++i) {
        const Pt& a = in[(i + in.size() - 1) % in.size()];
        const Pt& b = in[i];
        if (inside(b)) {
          if (!inside(a)) out.push_back(cross(a, b));
          out.push_back(b);
        } else if (inside(a)) {
          out.push_back(cross(a, b));
        }
      }
      std::swap(in, out);
    };
    const auto atX = [](double x) {
      return [x](const Pt& a, const Pt& b) { return Pt{x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)}; };
    };
    const auto atY = [](double y) {
      return [y](const Pt& a, const Pt& b) { return Pt{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y}; };
    };
    clip([&](const Pt& p) { return p.first >= m_left; }, atX(m_left));
    clip([&](const Pt& p) { return p.first <= m_right; }, atX(m_right));
    clip([&](const Pt& p) { return p.second >= m_bottom; }, atY(m_bottom));
    clip([&](const Pt& p) { return p.second <= m_top; }, atY(m_top));
    // Points along one side between two others on it add nothing.
    const auto side = [&](const Pt& p) {
      return (p.first == m_left ? 1 : 0) | (p.first == m_right ? 2 : 0) | (p.second == m_bottom ? 4 : 0) |
             (p.second == m_top ? 8 : 0);
    };
    std::vector<FT_Vector> kept;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Pt& a = in[(i + in.size() - 1) % in.size()];
      const Pt& b = in[i];
      const Pt& c = in[(i + 1) % in.size()];
      if ((side(a) & side(b) & side(c)) != 0) continue;
      const FT_Vector v{std::lround(b.first * 64), std::lround(b.second * 64)};
      if (!kept.empty() && kept.back().x == v.x && kept.back().y == v.y) continue;
      kept.push_back(v);
    }
    if (kept.size() < 3) return;
    m_points.insert(m_points.end(), kept.begin(), kept.end());
    m_tags.resize(m_points.size(), FT_CURVE_TAG_ON);
    m_ends.push_back(static_cast<short>(std::min<std::size_t>(m_points.size() - 1, 32767)));
  }

  double m_left, m_bottom, m_right, m_top;
  double m_x = 0, m_y = 0;
  std::vector<std::pair<double, double>> m_figure;
  std::vector<FT_Vector> m_points;
  std::vector<char> m_tags;
  std::vector<short> m_ends;
};

}  // namespace

void GdiGlyphCoverage(GdiRealFont& f, char32_t ch, bool rotated, const GdiGlyph& g, int x, int y, const RECT& area,
                      std::uint8_t* coverage) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return;
  FT_Face ft = GdiLoadOutline(f, ch, false);
  if (!ft) return;
  if (rotated && f.escapement != 0) Turn(f, ft);
  // The area's bottom left corner becomes FreeType's origin (y up): the
  // glyph's pixel column c of row r lands on the device at (x + c, y + r).
  FT_Outline_Translate(&ft->glyph->outline, static_cast<FT_Pos>(x - g.left - area.left) * 64,
                       static_cast<FT_Pos>(area.bottom - y - g.top) * 64);
  ClippedOUTLINE clipped(-2, -2, w + 2, h + 2);
  clipped.Add(ft->glyph->outline);
  FT_Outline outline;
  if (!clipped.Outline(&outline)) return;
  outline.flags = ft->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL;
  struct Target {
    std::uint8_t* coverage;
    int w, h;
  } target{coverage, w, h};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.clip_box = FT_BBox{0, 0, w, h};
  params.user = &target;
  params.gray_spans = [](int sy, int count, const FT_Span* spans, void* user) {
    const auto* t = static_cast<const Target*>(user);
    const int row = t->h - 1 - sy;
    if (row < 0 || row >= t->h) return;
    for (int i = 0; i < count; ++i) {
      const int from = std::max(0, static_cast<int>(spans[i].x));
      const int to = std::min(t->w, static_cast<int>(spans[i].x) + spans[i].len);
      for (int px = from; px < to; ++px) {
        std::uint8_t& d = t->coverage[static_cast<std::size_t>(row) * t->w + px];
        d = std::max(d, static_cast<std::uint8_t>(spans[i].coverage));
      }
    }
  };
  FT_Outline_Render(State().lib, &outline, &params);
}

const GdiGlyph& GdiGetGlyph(GdiRealFont& f, char32_t ch, bool rotated) {
  bool rotate = rotated && f.escapement != 0;
  auto& cache = rotate ? f.glyphs : f.upright;
  auto it = cache.find(ch);
  if (it != cache.end()) return it->second;
  GdiGlyph g;
  FT_UInt index = 0;
  FT_Face owner = FaceFor(f, ch, false, index);
  g.present = owner && index != 0;
  FT_Face ft = GdiLoadOutline(f, ch, false);
  if (ft) {
    g.advance = static_cast<int>((ft->glyph->advance.x + 32) >> 6);
    if (f.synthBold) g.advance += 1;
    FT_BBox box;
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    g.boxLeft = static_cast<int>(box.xMin >> 6);
    g.boxWidth = static_cast<int>(((box.xMax + 63) >> 6) - (box.xMin >> 6));
    if (rotate) Turn(f, ft);
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    const long long width = ((box.xMax + 63) >> 6) - (box.xMin >> 6);
    const long long height = ((box.yMax + 63) >> 6) - (box.yMin >> 6);
    if (width * height > kMostKeptGlyph) {
      // Placed as FreeType places the bitmap it would render.
      g.fromOutline = true;
      g.left = static_cast<int>(box.xMin >> 6);
      g.top = static_cast<int>((box.yMax + 63) >> 6);
      g.width = static_cast<int>(width);
      g.height = static_cast<int>(height);
    } else if (FT_Render_Glyph(ft->glyph, f.grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = ft->glyph->bitmap;
      g.left = ft->glyph->bitmap_left;
      g.top = ft->glyph->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.height = static_cast<int>(bm.rows);
      g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
      for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
          std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                               ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                               : row[x];
          g.coverage[static_cast<std::size_t>(y) * g.width + x] = v;
        }
      }
    }
  }
  f.glyphBytes += g.coverage.size() + sizeof(GdiGlyph);
  return cache.emplace(ch, std::move(g)).first->second;
}

GdiRealFont* GdiRealize(const LOGFONTA& desc) {
  Scan();
  FontState& st = State();
  // Bytes after the face name's terminator are not part of the description.
  LOGFONTA norm = desc;
  std::size_t nameLength = strnlen(norm.lfFaceName, LF_FACESIZE);
  std::memset(norm.lfFaceName + nameLength, 0, LF_FACESIZE - nameLength);
  std::string key(reinterpret_cast<const char*>(&norm), sizeof(norm));
  auto it = st.realised.find(key);
  if (it != st.realised.end()) {
    GdiRealFont* f = it->second.get();
    if (f->glyphBytes > kGlyphCacheBytes) {
      f->glyphs.clear();
      f->upright.clear();
      f->glyphBytes = 0;
    }
    return f;
  }
  if (st.realised.size() >= 64) st.realised.clear();
  std::unique_ptr<GdiRealFont> f = Build(norm);
  if (!f) return nullptr;
  return st.realised.emplace(key, std::move(f)).first->second.get();
}

GdiRealFont* GdiDcFont(HDC__* dc) {
  if (!dc) return nullptr;
  const GdiFont* font = dc->state.font ? dc->state.font : GdiAsFont(GetStockObject(SYSTEM_FONT));
  return font ? GdiRealize(font->desc) : nullptr;
}

GdiRealFont* GdiDcDeviceFont(HDC__* dc) {
  if (!dc || !GdiDcMaps(dc)) return GdiDcFont(dc);
  const GdiFont* font = dc->state.font ? dc->state.font : GdiAsFont(GetStockObject(SYSTEM_FONT));
  if (!font) return nullptr;
  LOGFONTA lf = font->desc;
  const GdiLinear linear = GdiDcLinear(dc);
  const double across = linear.Length(1, 0), up = linear.Length(0, 1);
  auto scaled = [](LONG v, double by) {
    const long r = std::lround(std::clamp(v * by, -1e6, 1e6));
    return static_cast<LONG>(r == 0 && v != 0 ? (v < 0 ? -1 : 1) : r);
  };
  if (lf.lfWidth != 0) {
    lf.lfWidth = scaled(lf.lfWidth, across);
  } else if (std::fabs(across - up) > 1e-3 * up) {
    // Stretched one way more than the other: the face's own average width,
    // at the new height, in the ratio of the two scales.
    LOGFONTA upright = lf;
    upright.lfHeight = scaled(lf.lfHeight, up);
    if (const GdiRealFont* f = GdiRealize(upright); f && up > 0)
      lf.lfWidth = scaled(f->aveWidth, across / up);
  }
  lf.lfHeight = scaled(lf.lfHeight, up);
  const long turn = std::lround(GdiDcTurn(dc) * 1800.0 / M_PI);
  lf.lfEscapement = static_cast<LONG>((lf.lfEscapement % 3600 + turn) % 3600);
  lf.lfOrientation = static_cast<LONG>((lf.lfOrientation % 3600 + turn) % 3600);
  return GdiRealize(lf);
}

std::vector<GdiTextChar> GdiDecodeText(const char* text, int length) {
  std::vector<GdiTextChar> out;
  if (!text || length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length));
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    GdiTextChar c;
    c.start = i;
    if (b[i] < 0x80) {
      c.ch = b[i];
    } else {
      c.length = IsDBCSLeadByte(b[i]) && i + 1 < length ? 2 : 1;
      std::uint32_t code = c.length == 2 ? (b[i] << 8) | b[i + 1] : b[i];
      std::uint32_t key = (GetACP() << 16) | code;
      auto& decoded = State().decoded;
      auto hit = decoded.find(key);
      if (hit != decoded.end()) {
        c.ch = hit->second;
        i += c.length;
        out.push_back(c);
        continue;
      }
      std::string utf8 = qz::AnsiToUtf8(std::string_view(text + i, c.length));
      c.ch = 0xFFFD;
      const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
      std::size_t n = utf8.size();
      if (n >= 2 && (u[0] & 0xE0) == 0xC0) c.ch = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
      else if (n >= 3 && (u[0] & 0xF0) == 0xE0)
        c.ch = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
      else if (n >= 4 && (u[0] & 0xF8) == 0xF0)
        c.ch = ((u[0] & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6) | (u[3] & 0x3F);
      else if (n >= 1 && u[0] < 0x80) c.ch = u[0];
      decoded.emplace(key, c.ch);
    }
    i += c.length;
    out.push_back(c);
  }
  return out;
}

char32_t GdiDecodeCharCode(UINT code) {
  char bytes[2];
  int n = 0;
  if (code > 0xFF) bytes[n++] = static_cast<char>((code >> 8) & 0xFF);
  bytes[n++] = static_cast<char>(code & 0xFF);
  std::vector<GdiTextChar> chars = GdiDecodeText(bytes, n);
  return chars.empty() ? 0 : chars[0].ch;
}

std::string GdiInstalledFamilyFor(const char* faceName) { return ResolveFaceName(faceName); }

bool GdiSymbolEncodedFamily(const char* faceName) {
  const std::string family = ResolveFaceName(faceName);
  GdiFontFace* face = family.empty() ? nullptr : PickStyle(family, FW_NORMAL, false);
  return face && FactsOf(face).symbolEncoded;
}

std::string GdiRealizedFamily(const LOGFONTA& font) {
  GdiRealFont* f = GdiRealize(font);
  return f ? f->face->families[0] : std::string();
}

std::string GdiRealizedFile(const LOGFONTA& font, int* index) {
  GdiRealFont* f = GdiRealize(font);
  if (index) *index = f ? f->face->index : 0;
  return f ? f->face->file : std::string();
}

void GdiResetFontsForTests() { State().Clear(); }

int GdiOpenedFacesForTests() { return State().opened; }

// ---- Metrics.

namespace {

BYTE PitchAndFamilyOf(const GdiFontFace& face) {
  BYTE family = FF_SWISS;
  const GdiFaceFacts& fx = face.facts;
  if (face.fixedPitch) {
    family = FF_MODERN;
  } else if (fx.hasOs2 && fx.panose[0] == 2) {
    family = fx.panose[1] >= 11 && fx.panose[1] <= 13 ? FF_SWISS : FF_ROMAN;
  } else if (const int cls = fx.hasOs2 ? fx.familyClass >> 8 : 0;
             (cls >= 1 && cls <= 5) || cls == 7 || cls == 8) {
    // The face's own class: the serif classes, or 8, sans serif.
    family = cls == 8 ? FF_SWISS : FF_ROMAN;
  } else if (face.configuredFamily != 0) {
    // No classification in the face (PANOSE and class empty, as in many
    // Type 1 and converted faces): the style the system files it under.
    family = face.configuredFamily;
  } else if (face.families[0].find("Serif") != std::string::npos) {
    family = FF_ROMAN;
  }
  return family;
}

void FillMetrics(const GdiRealFont& f, TEXTMETRICA& tm) {
  tm = TEXTMETRICA{};
  tm.tmAscent = f.ascent;
  tm.tmDescent = f.descent;
  tm.tmHeight = f.ascent + f.descent;
  tm.tmInternalLeading = f.internalLeading;
  tm.tmExternalLeading = f.externalLeading;
  tm.tmAveCharWidth = f.aveWidth;
  tm.tmMaxCharWidth = f.maxWidth;
  tm.tmWeight = f.synthBold ? FW_BOLD : f.face->weight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x1E;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = f.desc.lfItalic ? 1 : 0;
  tm.tmUnderlined = f.desc.lfUnderline ? 1 : 0;
  tm.tmStruckOut = f.desc.lfStrikeOut ? 1 : 0;
  tm.tmPitchAndFamily = static_cast<BYTE>(PitchAndFamilyOf(*f.face) | TMPF_VECTOR |
                                          TMPF_TRUETYPE |
                                          (f.face->fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = f.charSet;
}

GdiRealFont* FontOf(HDC hdc) { return GdiDcFont(GdiAsDC(hdc)); }

}  // namespace

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  GdiRealFont* f = FontOf(hdc);
  if (!f || !tm) return FALSE;
  FillMetrics(*f, *tm);
  return TRUE;
}

int GetTextFaceA(HDC hdc, int count, LPSTR out) {
  HDC__* dc = GdiAsDC(hdc);
  GdiRealFont* f = GdiDcFont(dc);
  if (!f) return 0;
  // A face name that resolves is answered as asked (the title's own name);
  // otherwise the name of the face that stands in, in the title encoding.
  char asked[LF_FACESIZE + 1] = {};
  std::memcpy(asked, f->desc.lfFaceName, LF_FACESIZE);
  std::string name = asked;
  if (name.empty() || ResolveFaceName(asked).empty()) name = qz::Utf8ToAnsi(f->face->families[0]);
  if (name.size() > LF_FACESIZE - 1) name.resize(LF_FACESIZE - 1);
  if (!out) return static_cast<int>(name.size()) + 1;
  if (count <= 0) return 0;
  std::size_t n = std::min(name.size(), static_cast<std::size_t>(count - 1));
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, INT* widths) {
  GdiRealFont* f = FontOf(hdc);
  if (!f || !widths || last < first || last - first > 0xFFFF) return FALSE;
  for (UINT c = first; c <= last; ++c)
    widths[c - first] = GdiGetGlyph(*f, GdiDecodeCharCode(c), false).advance;
  return TRUE;
}

BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths) {
  return GetCharWidthA(dc, first, last, widths);
}

BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC abc) {
  GdiRealFont* f = FontOf(hdc);
  if (!f || !abc || last < first || last - first > 0xFFFF) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    const GdiGlyph& g = GdiGetGlyph(*f, GdiDecodeCharCode(c), false);
    ABC& out = abc[c - first];
    out.abcA = g.boxLeft;
    out.abcB = static_cast<UINT>(std::max(0, g.boxWidth));
    out.abcC = g.advance - g.boxLeft - g.boxWidth;
  }
  return TRUE;
}

UINT GetOutlineTextMetricsA(HDC hdc, UINT size, OUTLINETEXTMETRICA* otm) {
  GdiRealFont* f = FontOf(hdc);
  if (!f) return 0;
  const GdiFaceFacts& fx = FactsOf(f->face);
  if (!fx.opens) return 0;
  std::string family = qz::Utf8ToAnsi(f->face->families[0]);
  std::string style = f->face->style;
  std::string full = family + (style.empty() || style == "Regular" || style == "Book" ? ""
                                                                                    : " " + style);
  UINT need = static_cast<UINT>(sizeof(OUTLINETEXTMETRICA) + family.size() + 1 +
                                family.size() + 1 + style.size() + 1 + full.size() + 1);
  if (!otm) return need;
  if (size < need) return 0;
  std::memset(otm, 0, need);
  otm->otmSize = need;
  FillMetrics(*f, otm->otmTextMetrics);
  long upem = fx.unitsPerEm > 0 ? fx.unitsPerEm : 2048;
  auto px = [&](long units) { return static_cast<int>(Scale(units, f->sizeY, upem)); };
  if (fx.hasOs2) {
    static_assert(sizeof(PANOSE) == sizeof fx.panose);
    std::memcpy(&otm->otmPanoseNumber, fx.panose, sizeof(PANOSE));
    otm->otmfsSelection = static_cast<UINT>(fx.fsSelection);
    otm->otmfsType = static_cast<UINT>(fx.fsType);
    otm->otmAscent = px(fx.typoAscender);
    otm->otmDescent = px(fx.typoDescender);
    otm->otmLineGap = static_cast<UINT>(std::max(0, px(fx.typoLineGap)));
    otm->otmsXHeight = static_cast<UINT>(std::max(0, px(fx.xHeight)));
    otm->otmsCapEmHeight = static_cast<UINT>(std::max(0, px(fx.capHeight)));
    otm->otmsStrikeoutSize = static_cast<UINT>(f->strikeSize);
    otm->otmsStrikeoutPosition = f->strikePos;
  }
  otm->otmsCharSlopeRise = 1;
  otm->otmEMSquare = static_cast<UINT>(upem);
  otm->otmrcFontBox = RECT{px(fx.bboxXMin), px(fx.bboxYMax), px(fx.bboxXMax), px(fx.bboxYMin)};
  if (fx.hasHhea) {
    otm->otmMacAscent = px(fx.hheaAscender);
    otm->otmMacDescent = px(fx.hheaDescender);
    otm->otmMacLineGap = static_cast<UINT>(std::max(0, px(fx.hheaLineGap)));
  }
  otm->otmsUnderscoreSize = f->underlineSize;
  otm->otmsUnderscorePosition = f->underlinePos;
  char* base = reinterpret_cast<char*>(otm);
  std::size_t at = sizeof(OUTLINETEXTMETRICA);
  auto put = [&](const std::string& s) {
    std::memcpy(base + at, s.c_str(), s.size() + 1);
    char* offset = reinterpret_cast<char*>(at);
    at += s.size() + 1;
    return offset;
  };
  otm->otmpFamilyName = put(family);
  otm->otmpFaceName = put(family);
  otm->otmpStyleName = put(style);
  otm->otmpFullName = put(full);
  return need;
}

DWORD GetKerningPairsA(HDC hdc, DWORD count, LPKERNINGPAIR pairs) {
  GdiRealFont* f = FontOf(hdc);
  if (!f) return 0;
  FT_Face ft = Open(f->face);
  if (!ft || !FT_HAS_KERNING(ft)) return 0;
  SetSize(*f, ft);
  // One-byte codes only: two-byte characters do not kern.
  std::vector<std::pair<UINT, FT_UInt>> chars;
  for (UINT c = 0x20; c <= 0xFF; ++c) {
    if (c >= 0x80 && IsDBCSLeadByte(static_cast<BYTE>(c))) continue;
    if (c == 0x7F) continue;
    FT_UInt gi = FT_Get_Char_Index(ft, GdiDecodeCharCode(c));
    if (gi) chars.emplace_back(c, gi);
  }
  DWORD n = 0;
  for (const auto& [a, ga] : chars) {
    for (const auto& [b, gb] : chars) {
      FT_Vector k{0, 0};
      if (FT_Get_Kerning(ft, ga, gb, FT_KERNING_UNFITTED, &k) != 0) continue;
      int amount = static_cast<int>(std::lround(static_cast<double>(k.x) * f->outlineScale / 64));
      if (amount == 0) continue;
      if (pairs) {
        if (n >= count) return n;
        pairs[n] = KERNINGPAIR{static_cast<WORD>(a), static_cast<WORD>(b), amount};
      }
      ++n;
    }
  }
  return n;
}

DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) {
  GdiRealFont* f = FontOf(hdc);
  if (!f) return GDI_ERROR;
  FT_Face ft = Open(f->face);
  if (!ft) return GDI_ERROR;
  // The tag arrives with its first character in the low byte.
  FT_ULong tag = table == 0 ? 0
                            : FT_MAKE_TAG(table & 0xFF, (table >> 8) & 0xFF, (table >> 16) & 0xFF,
                                          (table >> 24) & 0xFF);
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(ft, tag, 0, nullptr, &length) != 0) return GDI_ERROR;
  if (offset > length) return GDI_ERROR;
  FT_ULong avail = length - offset;
  if (!buffer || size == 0) return static_cast<DWORD>(avail);
  FT_ULong want = std::min<FT_ULong>(avail, size);
  std::vector<FT_Byte> all(length);
  if (FT_Load_Sfnt_Table(ft, tag, 0, all.data(), &length) != 0) return GDI_ERROR;
  std::memcpy(buffer, all.data() + offset, want);
  return static_cast<DWORD>(want);
}

// ---- Glyph outlines.

namespace {

FIXED ToFixed(FT_Pos v26) {
  std::int32_t v = static_cast<std::int32_t>(v26 * 1024);  // 26.6 to 16.16
  FIXED f;
  f.fract = static_cast<WORD>(static_cast<std::uint32_t>(v) & 0xFFFF);
  f.value = static_cast<SHORT>(v >> 16);
  return f;
}

FT_Fixed FromFixed(FIXED f) {
  return static_cast<FT_Fixed>(static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(f.value)) << 16) | f.fract));
}

void PutPoint(std::vector<std::uint8_t>& out, FT_Vector p) {
  POINTFX fx{ToFixed(p.x), ToFixed(p.y)};
  const auto* b = reinterpret_cast<const std::uint8_t*>(&fx);
  out.insert(out.end(), b, b + sizeof(fx));
}

template <typename T>
void PutAt(std::vector<std::uint8_t>& out, std::size_t at, T v) {
  std::memcpy(out.data() + at, &v, sizeof(v));
}

// TrueType contours as polygon records: runs of on-curve points become line
// records, runs of off-curve points with the on-curve point that ends them
// quadratic spline records. Each contour ends back at its start point.
std::vector<std::uint8_t> NativeOutline(const FT_Outline& o) {
  std::vector<std::uint8_t> out;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    int last = o.contours[c];
    int n = last - first + 1;
    if (n < 2 || last >= o.n_points) {
      first = last + 1;
      continue;
    }
    auto pt = [&](int i) { return o.points[first + ((i % n) + n) % n]; };
    auto on = [&](int i) {
      return FT_CURVE_TAG(o.tags[first + ((i % n) + n) % n]) != FT_CURVE_TAG_CONIC;
    };
    // Start at an on-curve point, or, when every point is off the curve, at
    // the midpoint of the last and the first.
    int s = 0;
    while (s < n && !on(s)) ++s;
    std::vector<std::pair<FT_Vector, bool>> rest;
    FT_Vector start;
    if (s < n) {
      start = pt(s);
      for (int i = s + 1; i < s + n; ++i) rest.emplace_back(pt(i), on(i));
    } else {
      start = FT_Vector{(pt(0).x + pt(-1).x) / 2, (pt(0).y + pt(-1).y) / 2};
      for (int i = 0; i < n; ++i) rest.emplace_back(pt(i), false);
    }
    rest.emplace_back(start, true);
    std::size_t header = out.size();
    out.resize(out.size() + sizeof(TTPOLYGONHEADER));
    PutAt<DWORD>(out, header + 4, TT_POLYGON_TYPE);
    POINTFX sfx{ToFixed(start.x), ToFixed(start.y)};
    std::memcpy(out.data() + header + 8, &sfx, sizeof(sfx));
    for (std::size_t i = 0; i < rest.size();) {
      bool lineRun = rest[i].second;
      std::size_t rec = out.size();
      out.resize(out.size() + 4);
      WORD count = 0;
      if (lineRun) {
        for (; i < rest.size() && rest[i].second; ++i, ++count) PutPoint(out, rest[i].first);
      } else {
        for (; !rest[i].second; ++i, ++count) PutPoint(out, rest[i].first);
        PutPoint(out, rest[i].first);  // the on-curve point that ends the spline
        ++count;
        ++i;
      }
      PutAt<WORD>(out, rec, lineRun ? TT_PRIM_LINE : TT_PRIM_QSPLINE);
      PutAt<WORD>(out, rec + 2, count);
    }
    PutAt<DWORD>(out, header, static_cast<DWORD>(out.size() - header));
    first = last + 1;
  }
  return out;
}

DWORD GlyphOutline(HDC hdc, char32_t ch, bool glyphIndex, UINT format, LPGLYPHMETRICS gm,
                   DWORD size, LPVOID buffer, const MAT2* mat) {
  GdiRealFont* f = FontOf(hdc);
  if (!f || !gm || !mat) return GDI_ERROR;
  FT_Face ft = GdiLoadOutline(*f, ch, glyphIndex);
  if (!ft) return GDI_ERROR;
  FT_GlyphSlot slot = ft->glyph;
  FT_Vector adv{slot->advance.x, 0};
  adv.x = ((adv.x + 32) >> 6) << 6;
  if (f->synthBold) adv.x += 64;
  FT_Matrix m{FromFixed(mat->eM11), FromFixed(mat->eM21), FromFixed(mat->eM12),
              FromFixed(mat->eM22)};
  bool identity = m.xx == 0x10000 && m.xy == 0 && m.yx == 0 && m.yy == 0x10000;
  if (!identity) {
    FT_Outline_Transform(&slot->outline, &m);
    FT_Vector_Transform(&adv, &m);
  }
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  long x0 = box.xMin >> 6, y0 = box.yMin >> 6;
  long x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
  bool empty = slot->outline.n_points == 0 || x1 <= x0 || y1 <= y0;
  GLYPHMETRICS out{};
  out.gmBlackBoxX = empty ? 1 : static_cast<UINT>(x1 - x0);
  out.gmBlackBoxY = empty ? 1 : static_cast<UINT>(y1 - y0);
  out.gmptGlyphOrigin = POINT{empty ? 0 : static_cast<LONG>(x0), empty ? 0 : static_cast<LONG>(y1)};
  out.gmCellIncX = static_cast<SHORT>((adv.x + 32) >> 6);
  out.gmCellIncY = static_cast<SHORT>(-((adv.y + 32) >> 6));
  *gm = out;
  UINT kind = format & ~static_cast<UINT>(GGO_GLYPH_INDEX | GGO_UNHINTED);
  if (kind == GGO_METRICS) return 0;
  std::vector<std::uint8_t> data;
  if (kind == GGO_NATIVE) {
    data = NativeOutline(slot->outline);
  } else if (kind == GGO_BITMAP || (kind >= GGO_GRAY2_BITMAP && kind <= GGO_GRAY8_BITMAP)) {
    if (empty) return 0;
    int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    if (static_cast<long long>(w) * h > (1LL << 24)) return GDI_ERROR;
    bool mono = kind == GGO_BITMAP;
    // Render exactly over the black box: shift the outline to its corner.
    FT_Outline_Translate(&slot->outline, -x0 * 64, -y0 * 64);
    std::size_t pitch = mono ? ((static_cast<std::size_t>(w) + 31) / 32) * 4
                             : ((static_cast<std::size_t>(w) + 3) / 4) * 4;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h, 0);
    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    bm.rows = static_cast<unsigned>(h);
    bm.width = static_cast<unsigned>(w);
    bm.pitch = w;
    bm.buffer = grey.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    std::vector<std::uint8_t> bits;
    if (mono) {
      bits.assign(static_cast<std::size_t>((w + 7) / 8) * h, 0);
      bm.pitch = (w + 7) / 8;
      bm.buffer = bits.data();
      bm.num_grays = 2;
      bm.pixel_mode = FT_PIXEL_MODE_MONO;
    }
    if (FT_Outline_Get_Bitmap(State().lib, &slot->outline, &bm) != 0) return GDI_ERROR;
    data.assign(pitch * h, 0);
    int levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (mono) {
          if ((bits[static_cast<std::size_t>(y) * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1)
            data[y * pitch + (x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        } else {
          int v = grey[static_cast<std::size_t>(y) * w + x];
          data[y * pitch + x] = static_cast<std::uint8_t>((v * levels + 127) / 255);
        }
      }
    }
  } else {
    return GDI_ERROR;
  }
  if (!buffer || size == 0) return static_cast<DWORD>(data.size());
  if (size < data.size()) return GDI_ERROR;
  // A glyph without ink (a blank, or one drawn too small to cover a pixel)
  // has no bits to copy.
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return static_cast<DWORD>(data.size());
}

}  // namespace

DWORD GetGlyphOutlineA(HDC dc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size,
                       LPVOID buffer, const MAT2* mat) {
  bool index = (format & GGO_GLYPH_INDEX) != 0;
  return GlyphOutline(dc, index ? ch : GdiDecodeCharCode(ch), index, format, gm, size, buffer,
                      mat);
}

DWORD GetGlyphOutlineW(HDC dc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size,
                       LPVOID buffer, const MAT2* mat) {
  return GlyphOutline(dc, ch, (format & GGO_GLYPH_INDEX) != 0, format, gm, size, buffer, mat);
}

// ---- Enumeration.

namespace {

struct EnumEntry {
  std::string name;  // title encoding
  std::string family;  // installed family
};

// Installed families and the enumerated alias names whose faces exist.
std::vector<EnumEntry> EnumFamilies() {
  Scan();
  std::vector<EnumEntry> out;
  for (const FaceAlias& a : kAliases) {
    if (!a.enumerated) continue;
    std::string fam = FindFamily(a.family);
    if (!fam.empty()) out.push_back({a.name, fam});
  }
  std::string last;
  for (const auto& f : State().faces) {
    if (f->families[0] == last) continue;
    last = f->families[0];
    bool exact = false;
    std::string name = qz::Utf8ToAnsi(last, &exact);
    if (!exact || name.size() >= LF_FACESIZE) continue;
    out.push_back({name, last});
  }
  // CJK faces also come as vertical faces under the name with an at sign.
  std::size_t count = out.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<GdiFontFace*> faces = FacesOf(out[i].family);
    if (!faces.empty() && faces[0]->cjk && out[i].name.size() + 1 < LF_FACESIZE)
      out.push_back({"@" + out[i].name, out[i].family});
  }
  return out;
}

std::string FileStem(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Two files of one style of a family, such as a design installed both as
// Type 1 and as OpenType: the same slant and the same style name, or nearly
// the same weight from files of one name (the configuration may read the
// weight of each format apart).
bool SameStyle(const GdiFontFace& a, const GdiFontFace& b) {
  if (a.families[0] != b.families[0] || a.italic != b.italic) return false;
  return a.style == b.style || (std::abs(a.weight - b.weight) <= 25 && FileStem(a.file) == FileStem(b.file));
}

// The copy of face's style that the enumeration lists: of the files of the
// style, the one a plain (or bold) request for it draws with, the first of
// those as near.
GdiFontFace* ListedCopyOf(GdiFontFace* face) {
  const int plain = face->weight < 550 ? FW_NORMAL : FW_BOLD;
  GdiFontFace* kept = nullptr;
  for (GdiFontFace* f : FacesOf(face->families[0]))
    if (SameStyle(*f, *face) && (!kept || std::abs(f->weight - plain) < std::abs(kept->weight - plain))) kept = f;
  return kept ? kept : face;
}

std::vector<BYTE> CharsetsOf(const GdiFontFace& f) {
  if (f.cjk) return {GB2312_CHARSET, ANSI_CHARSET};
  return {ANSI_CHARSET};
}

void CopyName(BYTE* dst, std::size_t cap, const std::string& s) {
  std::size_t n = std::min(s.size(), cap - 1);
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

struct EnumRecord {
  ENUMLOGFONTEXA elf{};
  NEWTEXTMETRICEXA ntm{};
};

bool MakeRecord(const EnumEntry& e, GdiFontFace* face, BYTE charset, EnumRecord& r) {
  const GdiFaceFacts& fx = FactsOf(face);
  if (!fx.opens) return false;
  LOGFONTA lf{};
  long upem = fx.unitsPerEm > 0 ? fx.unitsPerEm : 2048;
  lf.lfHeight = -static_cast<LONG>(upem);
  lf.lfWeight = face->weight;
  lf.lfItalic = face->italic ? 1 : 0;
  lf.lfCharSet = charset;
  std::memcpy(lf.lfFaceName, e.name.data(), std::min<std::size_t>(e.name.size(), LF_FACESIZE - 1));
  GdiRealFont* f = GdiRealize(lf);
  if (!f) return false;
  TEXTMETRICA tm;
  FillMetrics(*f, tm);
  tm.tmWeight = face->weight;
  tm.tmItalic = face->italic ? 1 : 0;
  tm.tmCharSet = charset;
  r = EnumRecord{};
  LOGFONTA& out = r.elf.elfLogFont;
  out = lf;
  out.lfHeight = tm.tmHeight;
  out.lfWidth = tm.tmAveCharWidth;
  out.lfOutPrecision = OUT_STROKE_PRECIS;
  out.lfClipPrecision = CLIP_STROKE_PRECIS;
  out.lfQuality = DRAFT_QUALITY;
  out.lfPitchAndFamily = static_cast<BYTE>((tm.tmPitchAndFamily & 0xF0) |
                                           (face->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
  std::string style = face->style.empty() ? "Regular" : face->style;
  bool regular = style == "Regular" || style == "Book";
  CopyName(r.elf.elfFullName, LF_FULLFACESIZE, regular ? e.name : e.name + " " + style);
  CopyName(r.elf.elfStyle, LF_FACESIZE, style);
  CopyName(r.elf.elfScript, LF_FACESIZE, charset == GB2312_CHARSET ? "CHINESE_GB2312" : "Western");
  std::memcpy(&r.ntm.ntmTm, &tm, sizeof(TEXTMETRICA));
  NEWTEXTMETRICA& n = r.ntm.ntmTm;
  n.ntmFlags = (face->italic ? NTM_ITALIC : 0) | (face->weight >= FW_SEMIBOLD ? NTM_BOLD : 0);
  if (!face->italic && face->weight < FW_SEMIBOLD) n.ntmFlags |= NTM_REGULAR;
  n.ntmSizeEM = static_cast<UINT>(upem);
  n.ntmCellHeight = static_cast<UINT>(tm.tmHeight);
  n.ntmAvgWidth = static_cast<UINT>(tm.tmAveCharWidth);
  r.ntm.ntmFontSig.fsCsb[0] = charset == GB2312_CHARSET ? 0x00040001u : 0x00000001u;
  if (face->cjk) r.ntm.ntmFontSig.fsCsb[0] = 0x00040001u;
  return true;
}

// Runs the callback over families (all styles when a face is named).
// A style installed in several files is listed once, in the copy
// ListedCopyOf keeps, unless withCopies asks for every file.
int Enumerate(const char* faceName, int charset, bool allCharsets, FONTENUMPROCA proc,
              LPARAM data, bool withCopies = false) {
  if (!proc) return 0;
  int result = 1;
  std::string wanted = faceName ? faceName : "";
  for (const EnumEntry& e : EnumFamilies()) {
    if (!wanted.empty() && !EqualNoCase(wanted, e.name)) continue;
    std::vector<GdiFontFace*> styles = FacesOf(e.family);
    if (styles.empty()) continue;
    if (wanted.empty()) styles.erase(styles.begin() + 1, styles.end());  // one record a family
    if (!withCopies) {
      std::vector<GdiFontFace*> listed;
      for (GdiFontFace* f : styles)
        if (std::find(listed.begin(), listed.end(), ListedCopyOf(f)) == listed.end()) listed.push_back(ListedCopyOf(f));
      styles = listed;
    }
    std::vector<BYTE> charsets = CharsetsOf(*styles[0]);
    if (!allCharsets) {
      if (charset == DEFAULT_CHARSET) charsets.resize(1);
      else if (std::find(charsets.begin(), charsets.end(), charset) != charsets.end())
        charsets = {static_cast<BYTE>(charset)};
      else continue;
    }
    for (GdiFontFace* face : styles) {
      for (BYTE cs : charsets) {
        EnumRecord r;
        if (!MakeRecord(e, face, cs, r)) continue;
        result = proc(&r.elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&r.ntm),
                      TRUETYPE_FONTTYPE, data);
        if (result == 0) return 0;
      }
    }
  }
  return result;
}

}  // namespace

int EnumFontFamiliesExA(HDC hdc, const LOGFONTA* font, FONTENUMPROCA proc, LPARAM data, DWORD) {
  if (!GdiAsDC(hdc) || !font) return 0;
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, font->lfFaceName, LF_FACESIZE);
  return Enumerate(face, font->lfCharSet, font->lfCharSet == DEFAULT_CHARSET, proc, data);
}

int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
  if (!GdiAsDC(hdc)) return 0;
  return Enumerate(family, DEFAULT_CHARSET, false, proc, data);
}

int GdiEnumStyleCopies(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
  if (!GdiAsDC(hdc)) return 0;
  return Enumerate(family, DEFAULT_CHARSET, false, proc, data, true);
}

bool GdiListedCopyOf(const LOGFONTA& font, LONG* weight) {
  GdiRealFont* f = GdiRealize(font);
  if (!f || !f->face) return false;
  GdiFontFace* kept = ListedCopyOf(f->face);
  if (kept == f->face) return false;
  if (weight) *weight = kept->weight;
  return true;
}
