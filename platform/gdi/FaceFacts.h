// The few numbers of an installed face that font realisation, metrics and
// enumeration read from its file (header, OS/2, hhea and post values as
// FreeType reports them), and the per-user file that keeps them between
// starts, so a start opens through FreeType only the faces it draws with.
//
// The file lives in $XDG_CACHE_HOME/qzplayer (else ~/.cache/qzplayer). Each
// entry is keyed by the font file's path, face index, size and modification
// time; the file as a whole by a format tag and the font engine's version. A
// file that is short, damaged (checksum), of another format or engine is
// ignored whole; an entry whose font file changed is not used. Writers write
// a file of their own and rename it over the old one, so concurrent starts
// only ever read a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GdiFaceFacts {
  bool opens = false;  // the font engine opened the face; nothing below holds otherwise
  std::int32_t unitsPerEm = 0, ascender = 0, descender = 0;
  std::int32_t bboxXMin = 0, bboxYMin = 0, bboxXMax = 0, bboxYMax = 0;
  // OS/2, when the face has one of a known version. avgCharWidth is the mean
  // width of the face's text: the table's, or for a table of version 3 on
  // (whose mean is over every glyph) that of the lowercase letters.
  bool hasOs2 = false;
  std::int32_t winAscent = 0, winDescent = 0, avgCharWidth = 0, familyClass = 0;
  std::int32_t strikeoutSize = 0, strikeoutPosition = 0;
  std::int32_t typoAscender = 0, typoDescender = 0, typoLineGap = 0, xHeight = 0, capHeight = 0;
  std::int32_t fsSelection = 0, fsType = 0;
  std::uint8_t panose[10] = {};
  bool hasHhea = false;
  std::int32_t hheaAscender = 0, hheaDescender = 0, hheaLineGap = 0;
  bool hasPost = false;
  std::int32_t underlinePosition = 0, underlineThickness = 0;
  // The face's byte codes are the Symbol encoding's (its 0x61 is alpha).
  bool symbolEncoded = false;

  bool operator==(const GdiFaceFacts&) const = default;
};

// Which file a face's facts were read from, as it was then.
struct GdiFaceFileKEY {
  std::string file;
  std::int32_t index = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeSec = 0, mtimeNsec = 0;

  bool operator==(const GdiFaceFileKEY&) const = default;
};

struct GdiFaceCacheENTRY {
  GdiFaceFileKEY key;
  GdiFaceFacts facts;
};

// The key of a font file as it is now; false when it can't be read.
bool GdiFaceFileKey(const std::string& file, int index, GdiFaceFileKEY& key);

// The cache file's bytes for these entries, made by engine version `engine`.
std::vector<std::uint8_t> GdiEncodeFaceCache(const std::string& engine,
                                             const std::vector<GdiFaceCacheENTRY>& entries);
// The entries of a cache file made by `engine`; false (and no entries) when
// the bytes are not a whole, undamaged cache of this format and engine.
bool GdiDecodeFaceCache(const std::uint8_t* data, std::size_t size, const std::string& engine,
                        std::vector<GdiFaceCacheENTRY>& entries);

// The cache file's path, its folder made when missing; "" when there is no
// folder for it or it can't be written.
std::string GdiFaceCachePath();
// Reads the cache file (false: none, or not one to trust).
bool GdiReadFaceCache(const std::string& path, const std::string& engine,
                      std::vector<GdiFaceCacheENTRY>& entries);
// Writes it whole under a name of its own, then renames it into place.
bool GdiWriteFaceCache(const std::string& path, const std::string& engine,
                       const std::vector<GdiFaceCacheENTRY>& entries);
