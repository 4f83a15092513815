/*
 * Chooses font entries by id from two tables, a directory searched by character and a vector list
 * searched by size bit. Registering a table keeps the caller's array, sorts it in place by id and
 * resets the remembered answer, so it must come before any lookup. Both searches try their last
 * answer first, then look for the exact id, and otherwise pick the closest one. Results point into
 * the registered arrays, which must therefore outlive their use here.
 */
#include "render/FontDirectory.h"

#include <algorithm>

#include "render/FontFiles.h"

namespace {

FontENTRY* g_dir = nullptr;
int g_dirCount = 0;
// Last answer of FindFontForChar, tried first on the next call. It points into g_dir, so it has to
// be replaced whenever the directory changes.
const FontENTRY* g_lastHit = nullptr;

VctFontENTRY* g_vct = nullptr;
int g_vctCount = 0;
// The entry for kNoFontId, kept outside g_vctCount so that sorting and ordinary steps do not touch
// it.
VctFontENTRY* g_vctNone = nullptr;

// The last request to SelectVectorFont and its answer. A null result never counts as a hit.
struct SelectCACHE {
  const VctFontENTRY* list = nullptr;
  DWORD fontId = 0;
  DWORD sizeBit = 0;
  VctFontENTRY* result = nullptr;
};
SelectCACHE g_select;

GdiHasCharFn g_hasChar = nullptr;

constexpr DWORD kFieldDivisors[8] = {0x10000000, 0x16F8000, 0x2DF000, 0x5BE00,
                                     0xD200,     0x1500,    0x180,    0x20};

// Tests whether the range holds 0x4E00, either directly or in its regrouped form:
// RowGroupCode(0x4E00) is 0x10E00.
bool IsCJKEntry(const FontENTRY* e) {
  if (e->firstCode == kWindowsFontKind) return true;
  if (e->firstCode <= 0x4E00 && e->lastCode >= 0x4E00) return true;
  return e->firstCode <= 0x10E00 && e->lastCode >= 0x10E00;
}

bool Accepts(const FontENTRY* e, DWORD code, DWORD fontId, FontAcceptFn accept) {
  if (!FontEntryCovers(e, code, fontId)) return false;
  return accept == nullptr || accept(e, code) != 0;
}

// An entry with the wanted id wins, in table order. Otherwise the nearest acceptable entry on each
// side is found, and IsCloserFontId decides between the two.
const FontENTRY* SearchNearest(DWORD wanted, DWORD code, FontAcceptFn accept) {
  // Entries with exactly the id, in order.
  FontENTRY* end = g_dir + g_dirCount;
  FontENTRY* pos = std::lower_bound(g_dir, end, wanted,
                                    [](const FontENTRY& e, DWORD id) { return e.fontId < id; });
  for (FontENTRY* e = pos; e < end && e->fontId == wanted; ++e) {
    if (Accepts(e, code, wanted, accept)) return e;
  }
  const FontENTRY* below = nullptr;
  for (FontENTRY* e = pos; e > g_dir;) {
    --e;
    if (Accepts(e, code, wanted, accept)) {
      below = e;
      break;
    }
  }
  const FontENTRY* above = nullptr;
  for (FontENTRY* e = pos; e < end; ++e) {
    // Entries with the wanted id were already refused by the first loop.
    if (e->fontId == wanted) continue;
    if (Accepts(e, code, wanted, accept)) {
      above = e;
      break;
    }
  }
  if (below == nullptr) return above;
  if (above == nullptr) return below;
  return IsCloserFontId(below->fontId, above->fontId, wanted) ? below : above;
}

// Above level 1 the top four bits are masked away, so the caller has to compare them itself. Equal
// quotients mean that both ids lie in the same block of d values. The level must be from 1 to 8 to
// stay within the table.
bool FieldMatches(DWORD id, DWORD wanted, int level) {
  if (level == 1) return (id >> 28) == (wanted >> 28);
  DWORD d = kFieldDivisors[level - 1];
  return (id & 0x0FFFFFFF) / d == (wanted & 0x0FFFFFFF) / d;
}

}  // namespace

void SetGdiHasCharHook(GdiHasCharFn hook) { g_hasChar = hook; }

// Reorders the 256 rows so that one first-to-last range can span rows that lie far apart. Rows
// 0x30-0x33, 0xFE, 0xFF and 0x4E-0x9F become groups 8 to 95 without a gap, and 0xFF01 becomes
// 0x10D01. Each row has its own group, and bits above the low 16 are dropped.
DWORD RowGroupCode(DWORD code) {
  DWORD hi = (code >> 8) & 0xFF;
  DWORD group;
  if (hi >= 0x20 && hi <= 0x27) group = 0x27 - hi;
  else if (hi >= 0x30 && hi <= 0x33) group = 8 + (hi - 0x30);
  else if (hi == 0xFE) group = 12;
  else if (hi == 0xFF) group = 13;
  else if (hi >= 0x4E && hi <= 0x9F) group = 14 + (hi - 0x4E);
  else if (hi <= 0x1F) group = 96 + hi;
  else if (hi >= 0x28 && hi <= 0x2F) group = 128 + (hi - 0x28);
  else if (hi >= 0x34 && hi <= 0x4D) group = 136 + (hi - 0x34);
  else group = 162 + (hi - 0xA0);
  return 0x10000 | group << 8 | (code & 0xFF);
}

bool FontEntryCovers(const FontENTRY* e, DWORD code, DWORD fontId) {
  if (e->firstCode == kWindowsFontKind) {
    return g_hasChar != nullptr && g_hasChar(e, code, fontId) != 0;
  }
  // These codes count as covered whatever the entry's range says; the range decides only for the
  // others.
  if (code < 0x2000 || (code >= 0x2100 && code <= 0x27FF)) return true;
  // A first code above 0xFFFF marks a range given in regrouped codes, so the character is
  // converted before the comparison.
  DWORD c = e->firstCode > 0xFFFF ? RowGroupCode(code) : code;
  return c >= e->firstCode && c <= e->lastCode;
}

void RegisterFontDirectory(FontENTRY* entries, int n) {
  if (entries == nullptr || n < 0) n = 0;
  g_dir = entries;
  g_dirCount = n;
  // The search needs ascending ids. A stable sort keeps entries of equal id in the caller's order,
  // which is their order of preference in SearchNearest.
  std::stable_sort(g_dir, g_dir + n,
                   [](const FontENTRY& a, const FontENTRY& b) { return a.fontId < b.fontId; });
  g_lastHit = n > 0 ? g_dir : nullptr;
  CloseEntryFontFiles();
}

void RegisterVectorFonts(VctFontENTRY* entries, int n) {
  if (entries == nullptr || n < 0) n = 0;
  g_vct = entries;
  g_vctNone = nullptr;
  // Split off before sorting and recognised only in the last position. It is not included in the
  // count that RegisteredVectorFonts reports.
  if (n > 0 && entries[n - 1].fontId == kNoFontId) {
    g_vctNone = &entries[n - 1];
    --n;
  }
  g_vctCount = n;
  std::stable_sort(g_vct, g_vct + n,
                   [](const VctFontENTRY& a, const VctFontENTRY& b) { return a.fontId < b.fontId; });
  g_select = SelectCACHE{};
  // The cache starts as if the first entry had just been selected for size bit 0x100.
  if (n > 0) {
    g_select.list = g_vct;
    g_select.fontId = g_vct[0].fontId;
    g_select.sizeBit = 0x100;
    g_select.result = g_vct;
  }
}

VctFontENTRY* RegisteredVectorFonts(int* count) {
  if (count != nullptr) *count = g_vctCount;
  return g_vct;
}

const FontENTRY* NextCJKFont(const FontENTRY* entry) {
  if (g_dir == nullptr) return nullptr;
  const FontENTRY* e = entry == nullptr ? g_dir : entry + 1;
  for (; e < g_dir + g_dirCount; ++e) {
    if (IsCJKEntry(e)) return e;
  }
  return nullptr;
}

const FontENTRY* NextWesternFont(const FontENTRY* entry) {
  if (g_dir == nullptr) return nullptr;
  const FontENTRY* e = entry == nullptr ? g_dir : entry + 1;
  for (; e < g_dir + g_dirCount; ++e) {
    // IsCJKEntry also accepts entries of kind kWindowsFontKind, so they need their own test here
    // and turn up in both walks.
    if (e->firstCode == kWindowsFontKind || !IsCJKEntry(e)) return e;
  }
  return nullptr;
}

VctFontENTRY* NextVectorFont(VctFontENTRY* entry) {
  if (g_vct == nullptr) return nullptr;
  // The special entry is handed out last. Without this test, stepping on from it would return it
  // again and a caller's loop would not end.
  if (entry != nullptr && entry == g_vctNone) return nullptr;
  for (VctFontENTRY* e = entry == nullptr ? g_vct : entry + 1; e < g_vct + g_vctCount; ++e)
    if ((e->index & kVectorFontIdOnly) == 0) return e;
  return g_vctNone;
}

const FontENTRY* FindFontForChar(DWORD fontId, DWORD code, FontAcceptFn accept) {
  if (fontId == 0) fontId = kDefaultDirectoryFontId;
  if (g_dirCount == 0) return nullptr;
  // Coverage and the callback are checked again, because the character may differ from the one
  // that led to this answer.
  if (g_lastHit != nullptr && g_lastHit->fontId == fontId && Accepts(g_lastHit, code, fontId, accept)) {
    return g_lastHit;
  }
  const FontENTRY* hit = SearchNearest(fontId, code, accept);
  // Applies to ids from 0x60000000 up whose answer came from another family. The search is
  // repeated with the family bits replaced by 0x50000000, and the first answer stays if that finds
  // nothing.
  if (hit != nullptr && fontId > 0x5FFFFFFF && (hit->fontId & kFontFamilyMask) != (fontId & kFontFamilyMask)) {
    DWORD retry = 0x50000000u | (fontId & ~kFontFamilyMask);
    const FontENTRY* again = SearchNearest(retry, code, accept);
    if (again != nullptr) hit = again;
  }
  g_lastHit = hit;
  return hit;
}

// Both first and last belong to the list, which must be in ascending id order because the scan
// stops at the first larger id. Bit 0 of coverage serves as a scratch mark, so entries must be
// writable and sizeBit must not be that bit.
VctFontENTRY* SelectVectorFont(DWORD fontId, DWORD sizeBit, VctFontENTRY* first, VctFontENTRY* last) {
  if (first == nullptr || last == nullptr || last < first) return nullptr;
  if (g_select.list == first && g_select.result != nullptr &&
      ((g_select.fontId == fontId && g_select.sizeBit == sizeBit) ||
       (g_select.result->fontId == fontId && (g_select.result->coverage & sizeBit) != 0))) {
    return g_select.result;
  }
  // The substitute id is kept apart from fontId, since the cache has to remember the id that was
  // asked for.
  DWORD wanted = fontId;
  if (fontId == kNoFontId) {
    if (first == g_vct && g_vctNone != nullptr) return g_vctNone;
    wanted = kDefaultWesternFontId;
  } else if (fontId == 0) {
    wanted = kDefaultWesternFontId;
  }
  VctFontENTRY* lower = nullptr;
  VctFontENTRY* upper = nullptr;
  VctFontENTRY* answer = nullptr;
  for (VctFontENTRY* r = first; r <= last; ++r) {
    if ((r->coverage & sizeBit) == 0) continue;
    if (r->fontId == wanted) {
      answer = r;
      break;
    }
    if (r->fontId > wanted) {
      upper = r;
      break;
    }
    lower = r;
  }
  if (answer == nullptr) {
    // If only one side has an entry of this size, it stands for both, which leads to the equal
    // case below. With none at all the answer is null and the cache stays as it was.
    if (upper == nullptr) upper = lower;
    if (upper == nullptr) return nullptr;
    if (lower == nullptr) lower = upper;
    int lv = FontIdSimilarity(lower->fontId, wanted);
    int uv = FontIdSimilarity(upper->fontId, wanted);
    VctFontENTRY* chosen;
    VctFontENTRY* lo = first;
    VctFontENTRY* hi = last;
    int level;
    if (lv > uv) {
      chosen = lower;
      hi = lower;
      level = lv;
    } else if (uv > lv) {
      chosen = upper;
      lo = upper;
      level = uv;
    } else {
      chosen = upper;
      level = uv;
    }
    // Widens from the chosen entry over neighbours that agree with the wanted id at this level, so
    // the field comparison sees only that group.
    if (level > 0 && hi > lo) {
      auto keep = [&](const VctFontENTRY* r) {
        if (level >= 2 && (r->fontId >> 28) != (wanted >> 28)) return false;
        return FieldMatches(r->fontId, wanted, level);
      };
      VctFontENTRY* a = chosen;
      VctFontENTRY* b = chosen;
      while (a > lo && keep(a - 1)) --a;
      while (b < hi && keep(b + 1)) ++b;
      lo = a;
      hi = b;
    }
    for (VctFontENTRY* r = lo; r <= hi; ++r) {
      if (r->coverage & sizeBit) r->coverage |= 1;
      else r->coverage &= ~1u;
    }
    // Each pass keeps the marked entries whose field is nearest to the wanted one and unmarks the
    // rest. For a wanted 5, fields 3, 4 and 7 leave only the 4, while 4 and 6 would both stay for
    // the next field.
    for (int field = level; field <= 9; ++field) {
      int want = FontIdField(wanted, field);
      int best = -1;
      for (VctFontENTRY* r = lo; r <= hi; ++r) {
        if ((r->coverage & 1) == 0) continue;
        int d = FontIdField(r->fontId, field) - want;
        if (d < 0) d = -d;
        if (best < 0 || d < best) best = d;
        if (best == 0) break;
      }
      if (best < 0) break;
      VctFontENTRY* nlo = nullptr;
      VctFontENTRY* nhi = nullptr;
      for (VctFontENTRY* r = lo; r <= hi; ++r) {
        if ((r->coverage & 1) == 0) continue;
        int d = FontIdField(r->fontId, field) - want;
        if (d < 0) d = -d;
        if (d == best) {
          if (nlo == nullptr) nlo = r;
          nhi = r;
        } else {
          r->coverage &= ~1u;
        }
      }
      lo = nlo;
      hi = nhi;
    }
    // If several entries are still marked, the first in table order wins, which is the one with
    // the lowest id.
    for (VctFontENTRY* r = lo; r <= hi; ++r) {
      if (r->coverage & 1) {
        answer = r;
        break;
      }
    }
    for (VctFontENTRY* r = first; r <= last; ++r) r->coverage &= ~1u;
  }
  g_select.list = first;
  g_select.fontId = fontId;
  g_select.sizeBit = sizeBit;
  g_select.result = answer;
  return answer;
}

// Forgets the arrays without freeing them, as they belong to the caller. The character hook is
// dropped too and has to be set again.
void ResetFontDirectory() {
  g_dir = nullptr;
  g_dirCount = 0;
  g_lastHit = nullptr;
  g_vct = nullptr;
  g_vctCount = 0;
  g_vctNone = nullptr;
  g_select = SelectCACHE{};
  g_hasChar = nullptr;
}
