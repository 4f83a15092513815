// Everything the GDI answers about every installed face without drawing:
// the enumeration's records of every family, style and character set, and the
// text and outline metrics of each style realised at two sizes. Text lines in
// a stable order, so two answers compare as strings.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace facedump {

inline void Hex(std::string& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  char buf[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    out += buf;
  }
  out += '\n';
}

struct Collected {
  std::vector<std::pair<ENUMLOGFONTEXA, NEWTEXTMETRICEXA>> records;
};

inline int Collect(const LOGFONTA* font, const TEXTMETRICA* tm, DWORD, LPARAM data) {
  auto& c = *reinterpret_cast<Collected*>(data);
  c.records.emplace_back(*reinterpret_cast<const ENUMLOGFONTEXA*>(font),
                         *reinterpret_cast<const NEWTEXTMETRICEXA*>(tm));
  return 1;
}

inline std::string EveryFace(HDC dc) {
  Collected all;
  LOGFONTA any{};
  any.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExA(dc, &any, Collect, reinterpret_cast<LPARAM>(&all), 0);
  std::string out;
  for (const auto& family : all.records) {
    Collected styles;
    LOGFONTA named{};
    named.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(named.lfFaceName, family.first.elfLogFont.lfFaceName, LF_FACESIZE);
    EnumFontFamiliesExA(dc, &named, Collect, reinterpret_cast<LPARAM>(&styles), 0);
    for (const auto& [elf, ntm] : styles.records) {
      Hex(out, &elf, sizeof elf);
      Hex(out, &ntm, sizeof ntm);
      for (const LONG height : {-13L, 40L}) {
        LOGFONTA lf = elf.elfLogFont;
        lf.lfHeight = height;
        lf.lfWidth = 0;
        HFONT f = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        Hex(out, &tm, sizeof tm);
        const UINT need = GetOutlineTextMetricsA(dc, 0, nullptr);
        std::vector<BYTE> otm(need);
        if (need && GetOutlineTextMetricsA(dc, need, reinterpret_cast<OUTLINETEXTMETRICA*>(otm.data())))
          Hex(out, otm.data(), otm.size());
        SelectObject(dc, old);
        DeleteObject(f);
      }
    }
  }
  return out;
}

}  // namespace facedump
