/*
 * Opens font files behind small integer handles and answers glyph records, advances and kerning
 * from them. For westfont.vct, LoadWestFontVct checks the directory and copies each font's index,
 * advance and kerning tables into g_west, so later look-ups need the file only for glyph records.
 * For VCT3 files, OpenVctFile parses the header into a VctFILE, and LoadVctGlyph leaves its result
 * in shared buffers that the next call overwrites, so a caller has to take what it needs before
 * loading another glyph. Both paths keep the bytes they read in bounded caches, and the cache of a
 * VCT3 file goes when its handle closes.
 */
#include "render/FontFiles.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "platform/kernel/FileApi.h"
#include "render/GlyphDecode.h"
#include "render/ScratchArena.h"

// ---- file layer ----
// Font files go through the platform's file calls, which resolve Windows
// names (folders, backslashes, any letter case). The readers keep small
// integer handles: indexes into this table of open files.

namespace {

// A handle is a position in this vector, so entries are never erased: a closed one holds
// INVALID_HANDLE_VALUE until FontFileOpen reuses it.
std::vector<HANDLE>& OpenFiles() {
  static std::vector<HANDLE> files;
  return files;
}

// ---- glyph-record cache ----
// Glyph records as they came from the file, kept per font so that a page of
// text reads each record once. Each font's records are bounded in bytes; the
// oldest go first when a new one would pass the bound.
std::size_t g_glyphCacheLimit = kGlyphCacheBytes;

// order_ lists the keys of records_ once each, oldest first, and bytes_ is the sum of their sizes.
// A hit does not move a key, so eviction goes by age and not by use.
class GlyphRecordCACHE {
 public:
  struct RECORD {
    DWORD index[2] = {0, 0};   // index entries that led to the record (VCT3 files)
    std::vector<BYTE> bytes;   // what the file gave, without the zero fill behind it
  };
  // The pointer leads into the map and holds only until that record is evicted or cleared, so
  // callers copy the bytes out before the next Add.
  const RECORD* Find(std::uint64_t key) const {
    auto it = records_.find(key);
    return it == records_.end() ? nullptr : &it->second;
  }
  void Add(std::uint64_t key, RECORD record) {
    // Counting the RECORD itself gives empty records a cost too, so they cannot pile up past the
    // bound.
    const std::size_t size = record.bytes.size() + sizeof(RECORD);
    // A record larger than the whole bound would empty the cache for nothing, and a second copy of
    // a key would put it into order_ twice, after which the eviction below would look up a record
    // already gone.
    if (size > g_glyphCacheLimit || records_.count(key) != 0) return;
    // With a bound of 1000, 900 bytes held and a new record of 200, the oldest records go until at
    // most 800 bytes remain.
    while (bytes_ + size > g_glyphCacheLimit && !order_.empty()) {
      auto it = records_.find(order_.front());
      bytes_ -= it->second.bytes.size() + sizeof(RECORD);
      records_.erase(it);
      order_.pop_front();
    }
    records_.emplace(key, std::move(record));
    order_.push_back(key);
    bytes_ += size;
  }
  void Clear() {
    records_.clear();
    order_.clear();
    bytes_ = 0;
  }
  std::size_t Bytes() const { return bytes_; }

 private:
  std::unordered_map<std::uint64_t, RECORD> records_;
  std::deque<std::uint64_t> order_;
  std::size_t bytes_ = 0;
};

// Records of the open VCT3 files, by file handle (forgotten when it closes).
std::unordered_map<int, GlyphRecordCACHE> g_vctCaches;

// Negative, too large and closed handles all give INVALID_HANDLE_VALUE, so callers need a single
// check.
HANDLE FileOf(int handle) {
  auto& files = OpenFiles();
  if (handle < 0 || static_cast<std::size_t>(handle) >= files.size()) return INVALID_HANDLE_VALUE;
  return files[static_cast<std::size_t>(handle)];
}

}  // namespace

int FontFileOpen(const char* name) {
  if (name == nullptr || *name == 0) return -1;
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  auto& files = OpenFiles();
  // The lowest free position is taken first: after handle 1 of 0 to 2 is closed, the next file
  // opened gets 1 again.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i] == INVALID_HANDLE_VALUE) {
      files[i] = h;
      return static_cast<int>(i);
    }
  }
  files.push_back(h);
  return static_cast<int>(files.size() - 1);
}

std::int64_t FontFileSize(int handle) {
  HANDLE h = FileOf(handle);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  // 0xFFFFFFFF is also a possible low half of a larger size, so it counts as a failure only while
  // the high half is 0. The size is then 0, and InFile refuses every non-empty range.
  if (low == INVALID_FILE_SIZE && high == 0) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
}

namespace {
// Counts read requests that reach an open file, not the ReadFile calls each one takes. A glyph
// served from a cache leaves it unchanged.
std::uint64_t g_fileReads = 0;
}  // namespace

std::uint64_t FontFileReadCount() { return g_fileReads; }

std::size_t FontFileRead(int handle, std::uint64_t offset, void* buffer, std::size_t n) {
  HANDLE h = FileOf(handle);
  if (h == INVALID_HANDLE_VALUE || n == 0) return 0;
  ++g_fileReads;
  LONG high = static_cast<LONG>(offset >> 32);
  if (SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      high == -1) {
    return 0;
  }
  std::size_t done = 0;
  auto* out = static_cast<BYTE*>(buffer);
  // ReadFile takes a 32-bit count, so long reads go in pieces of at most 1 GiB. A piece of 0 bytes
  // is the end of the file; the loop then stops and the caller gets the short count.
  while (done < n) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, out + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

void FontFileClose(int handle) {
  HANDLE h = FileOf(handle);
  if (h == INVALID_HANDLE_VALUE) return;
  CloseHandle(h);
  OpenFiles()[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
  // The handle number can go to another file at the next open, which would otherwise be served
  // this file's glyphs.
  g_vctCaches.erase(handle);
}

namespace {

// Building the value from single bytes makes it independent of the machine's byte order and of the
// pointer's alignment.
DWORD U32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

// A request for 0 bytes succeeds, so a font without kerning pairs does not fail the load.
bool ReadExact(int h, std::uint64_t off, void* buf, std::size_t n) {
  return FontFileRead(h, off, buf, n) == n;
}

// True when [off, off + len) lies inside a file of the given size.
bool InFile(std::int64_t fileSize, std::uint64_t off, std::uint64_t len) {
  // The length is compared with the room left after off instead of adding the two, which could
  // wrap around. In a file of 1000 bytes, offset 990 with length 20 fails because only 10 bytes
  // are left.
  return off <= static_cast<std::uint64_t>(fileSize) && len <= static_cast<std::uint64_t>(fileSize) - off;
}

// The font loaders' failures go to the shared loader error record with the
// code of their kind, so that start-up finds the text whatever code was
// there before.
void SetLoaderMessage(std::int32_t code, const char* text) { SetLoaderError(code, text); }

// ---- westfont.vct state ----
constexpr int kMaxWestFonts = 256;
// WestGlyphIndex turns U+2FFF into 12287 - 6432 = 5855, so 5856 entries reach the last code below
// U+3000.
constexpr int kWesternIndexCount = 0x3000 - 6432;  // codes below U+3000

struct KernPAIR {
  WORD key;  // left | right << 8
  SHORT amount;
};

struct WestFONT {
  VctFontRECORD record;
  std::vector<DWORD> index;
  std::vector<WORD> advance;
  std::vector<KernPAIR> kerning;
  GlyphRecordCACHE cache;
};

int g_westHandle = -1;
std::int64_t g_westSize = 0;
// The entries of g_westEntries point to the records inside this vector, so it must not be resized
// while they are in use.
std::vector<WestFONT> g_west;
std::vector<VctFontENTRY> g_westEntries;
std::vector<DWORD> g_kernLookup[4];

// ---- "VCT3" state ----
VctFILE g_spc;
VctFILE g_entryFile[2];
const FontENTRY* g_entryOf[2] = {nullptr, nullptr};
BYTE g_record[kGlyphRecordSize];
int g_recordLength = 0;
DWORD g_indexEntry[2] = {0, 0};
DWORD g_lastFlags = 0;
BYTE g_components[kComponentTableSize];
DWORD g_componentSize = 0;
DWORD g_componentCount = 0;
std::string g_componentFile;

// Answers false so that the reader can return it directly. Dropping the fonts already read makes
// the load all or nothing: after a bad font in the middle, WestFontCount is 0.
bool FailWest(const char* text) {
  FontFileClose(g_westHandle);
  g_westHandle = -1;
  g_west.clear();
  g_westEntries.clear();
  SetLoaderMessage(kLoaderErrorFormat, text);
  return false;
}

// Works in two passes over the directory. The first fills g_west with the checked tables, the
// second builds the list entries, which can point into g_west because its size no longer changes.
bool ReadWestDirectory() {
  static const char* kBad = "Illegal file format: WESTFONT.VCT!";
  BYTE head[12];
  if (!ReadExact(g_westHandle, 0, head, sizeof head)) return FailWest(kBad);
  if (U32(head) != kWestFontSignature) return FailWest(kBad);
  DWORD dirOffset = U32(head + 4);
  DWORD n = U32(head + 8);
  if (n == 0 || n > kMaxWestFonts) return FailWest(kBad);
  if (!InFile(g_westSize, dirOffset, static_cast<std::uint64_t>(n) * kWestDirectoryRecord)) {
    return FailWest(kBad);
  }
  std::vector<BYTE> dir(static_cast<std::size_t>(n) * kWestDirectoryRecord);
  if (!ReadExact(g_westHandle, dirOffset, dir.data(), dir.size())) return FailWest(kBad);
  g_west.assign(n, WestFONT{});
  for (DWORD i = 0; i < n; ++i) {
    // Of the 192 bytes, the descriptive part is taken from 64 to 127, the FontID from 140 and the
    // 40 metric bytes from 144.
    const BYTE* r = dir.data() + static_cast<std::size_t>(i) * kWestDirectoryRecord;
    WestFONT& f = g_west[i];
    std::memcpy(f.record.descriptive, r + 64, 64);
    const BYTE* m = r + 144;
    VctFontMETRIC& mt = f.record.metric;
    mt.word = U32(m);
    mt.coverage = U32(m + 4);
    mt.firstCode = U32(m + 8);
    mt.unused = U32(m + 12);
    mt.indexOffset = U32(m + 16);
    mt.advanceOffset = U32(m + 20);
    mt.kernCount = U32(m + 24);
    mt.kernOffset = U32(m + 28);
    std::memcpy(mt.params, m + 32, 4);
    mt.recordSize = U32(m + 36);
    // ReadWestGlyphRecord reads this many bytes into a buffer of kGlyphRecordSize, so a larger
    // value would write past its end.
    if (mt.recordSize > kGlyphRecordSize) return FailWest(kBad);
    if (!InFile(g_westSize, mt.indexOffset, 4) || !InFile(g_westSize, mt.advanceOffset, 2)) {
      return FailWest(kBad);
    }
    if (!InFile(g_westSize, mt.kernOffset, static_cast<std::uint64_t>(mt.kernCount) * 4)) {
      return FailWest(kBad);
    }
    // The largest index the font's codes can reach. A first code of 0x2000 gives 0x10000 - 0x2000
    // = 57344 entries, a lower one the fixed 5856, and one above 0xFFFF none, which also keeps the
    // subtraction from wrapping.
    std::uint64_t maxCount =
        mt.firstCode >= 0x2000 ? (mt.firstCode > 0xFFFF ? 0 : 0x10000 - mt.firstCode) : kWesternIndexCount;
    // No table length is read from the directory, so the table is taken as long as the codes could
    // need, cut to the whole entries that fit before the end of the file.
    std::uint64_t count = std::min<std::uint64_t>(maxCount, (g_westSize - mt.indexOffset) / 4);
    std::vector<BYTE> raw(count * 4);
    if (!ReadExact(g_westHandle, mt.indexOffset, raw.data(), raw.size())) return FailWest(kBad);
    f.index.resize(count);
    for (std::size_t k = 0; k < count; ++k) f.index[k] = U32(raw.data() + 4 * k);
    count = std::min<std::uint64_t>(maxCount, (g_westSize - mt.advanceOffset) / 2);
    raw.resize(count * 2);
    if (!ReadExact(g_westHandle, mt.advanceOffset, raw.data(), raw.size())) return FailWest(kBad);
    f.advance.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      f.advance[k] = static_cast<WORD>(raw[2 * k] | raw[2 * k + 1] << 8);
    }
    raw.resize(static_cast<std::size_t>(mt.kernCount) * 4);
    if (!ReadExact(g_westHandle, mt.kernOffset, raw.data(), raw.size())) return FailWest(kBad);
    f.kerning.resize(mt.kernCount);
    for (std::size_t k = 0; k < mt.kernCount; ++k) {
      const BYTE* p = raw.data() + 4 * k;
      f.kerning[k].key = static_cast<WORD>(p[0] | p[1] << 8);
      f.kerning[k].amount = static_cast<SHORT>(p[2] | p[3] << 8);
    }
    // The search needs the pairs in key order; a file out of order is sorted
    // rather than searched wrongly.
    std::stable_sort(f.kerning.begin(), f.kerning.end(),
                     [](const KernPAIR& a, const KernPAIR& b) { return a.key < b.key; });
  }
  g_westEntries.resize(n);
  DWORD maxKern = 0;
  for (DWORD i = 0; i < n; ++i) {
    const BYTE* r = dir.data() + static_cast<std::size_t>(i) * kWestDirectoryRecord;
    VctFontENTRY& e = g_westEntries[i];
    e.fontId = U32(r + 140);
    e.word = g_west[i].record.metric.word;
    e.record = &g_west[i].record;
    // The directory position, which is what the font argument of WestAdvance, WestKerning and the
    // others means. The sort below changes an entry's place in the list but not this number.
    e.index = i;
    // The font search uses bit 0 as its own mark, so a value from the file must not get into it.
    e.coverage = g_west[i].record.metric.coverage & ~1u;
    maxKern = std::max(maxKern, g_west[i].record.metric.kernCount);
  }
  std::stable_sort(g_westEntries.begin(), g_westEntries.end(),
                   [](const VctFontENTRY& a, const VctFontENTRY& b) { return a.fontId < b.fontId; });
  // Sized for the font with the most pairs, so one set of arrays serves every font. When no font
  // has pairs they stay empty and WestKernLookup answers null.
  for (auto& v : g_kernLookup) v.assign(maxKern, 0);
  return true;
}

// A first code above 0xFFFF means that the file's index runs over row-group codes, so the
// character has to be converted before it is compared with the file's range.
int RowGroupOrCode(const VctFILE* f, DWORD code) {
  return static_cast<int>(f->firstCode > 0xFFFF ? RowGroupCode(code) : code);
}

// Slot s is flagged by bit 19 + s. Flags 0x01400000 have bits 24 and 22, slots 5 and 3, and 5 wins
// because it stands earlier in the order. Without any flag the answer is 1.
int FirstPresentSlot(DWORD flags) {
  static const int kOrder[5] = {1, 2, 5, 3, 4};
  for (int s : kOrder) {
    if (flags & (1u << (19 + s))) return s;
  }
  return 1;
}

DWORD SlotTable(const VctFILE* f, int slot) {
  if (slot >= 1 && slot <= 4) return f->slotOffset[slot - 1];
  if (slot == 5) return f->slot5Offset;
  return 0;
}

constexpr DWORD kSlotFlags = 0x1Fu << 20;

// A slot the file has: flagged in bits 20-24, or, in a file that flags none,
// one with an index table.
bool HasSlot(const VctFILE* f, int slot) {
  if (slot < 1 || slot > 5) return false;
  if (f->flags & kSlotFlags) return (f->flags & (1u << (19 + slot))) != 0;
  // OpenVctFile fills an empty slot 5 offset from slot 2, so in a file without flags slot 5 is
  // present whenever slot 2 is.
  return SlotTable(f, slot) != 0;
}

// Only a font that starts at U+4E00 and has a component table replaces the shared one; opening
// another file leaves the last table in place.
void LoadComponents(const VctFILE* f, const char* name) {
  if (f->firstCode != 0x4E00 || f->componentSize == 0) return;
  if (g_componentFile == name) return;
  // The name is kept and the sizes cleared before the checks. A refused table is thus not tried
  // again at each opening, and the previous font's components are not used for this one.
  g_componentFile = name;
  g_componentSize = 0;
  g_componentCount = 0;
  // A table larger than its buffer, or not inside the file, is not loaded:
  // the font's composite glyphs then draw nothing.
  if (f->componentSize > kComponentTableSize || !InFile(f->fileSize, f->componentOffset, f->componentSize)) {
    return;
  }
  if (!ReadExact(f->handle, f->componentOffset, g_components, f->componentSize)) return;
  g_componentSize = f->componentSize;
  g_componentCount = CountComponents(g_components, g_componentSize);
}

}  // namespace

int LoadWestFontVct() {
  if (g_westHandle >= 0) FreeWestFontVct();
  g_westHandle = FontFileOpen("westfont.vct");
  if (g_westHandle < 0) {
    SetLoaderMessage(kLoaderErrorOpen, "Unable to open file WESTFONT.VCT !");
    return 0;
  }
  g_westSize = FontFileSize(g_westHandle);
  if (!ReadWestDirectory()) return 0;
  // The result is not checked: without spc.vct the load still answers 1, and LoadVctGlyph answers
  // 0 for that file because its handle stays -1.
  if (g_spc.handle < 0) OpenVctFile("spc.vct", &g_spc);
  return 1;
}

// Pointers from WestFontEntries, WestFontRecord and WestKernLookup end here, and the glyph caches
// go with g_west. spc.vct stays open. Without a loaded file the call does nothing harmful, since
// FontFileClose ignores -1.
void FreeWestFontVct() {
  FontFileClose(g_westHandle);
  g_westHandle = -1;
  g_westSize = 0;
  g_west.clear();
  g_westEntries.clear();
  for (auto& v : g_kernLookup) v.clear();
}

int WestFontCount() { return static_cast<int>(g_west.size()); }

VctFontENTRY* WestFontEntries() { return g_westEntries.empty() ? nullptr : g_westEntries.data(); }

const VctFontRECORD* WestFontRecord(int font) {
  if (font < 0 || font >= WestFontCount()) return nullptr;
  return &g_west[static_cast<std::size_t>(font)].record;
}

// The -1 that WestGlyphIndex gives for a code without an index answers 0 here, as does an index
// past the table, and ReadWestGlyphRecord refuses an entry of 0.
DWORD WestIndexEntry(int font, int glyphIndex) {
  if (font < 0 || font >= WestFontCount() || glyphIndex < 0) return 0;
  const auto& idx = g_west[static_cast<std::size_t>(font)].index;
  return static_cast<std::size_t>(glyphIndex) < idx.size() ? idx[static_cast<std::size_t>(glyphIndex)] : 0;
}

int WestAdvance(int font, int glyphIndex) {
  if (font < 0 || font >= WestFontCount() || glyphIndex < 0) return 0;
  const auto& adv = g_west[static_cast<std::size_t>(font)].advance;
  return static_cast<std::size_t>(glyphIndex) < adv.size() ? adv[static_cast<std::size_t>(glyphIndex)] : 0;
}

// A key has one byte for each character, so larger codes answer 0 instead of being cut down to
// some other pair. Left 0x41 and right 0x56 make 0x5641, which the binary search needs in sorted
// order.
int WestKerning(int font, DWORD left, DWORD right) {
  if (font < 0 || font >= WestFontCount() || left > 0xFF || right > 0xFF) return 0;
  const auto& k = g_west[static_cast<std::size_t>(font)].kerning;
  WORD key = static_cast<WORD>(left | right << 8);
  auto it = std::lower_bound(k.begin(), k.end(), key, [](const KernPAIR& p, WORD v) { return p.key < v; });
  return (it != k.end() && it->key == key) ? it->amount : 0;
}

int ReadWestGlyphRecord(int font, DWORD indexEntry, BYTE* buffer) {
  if (font < 0 || font >= WestFontCount() || indexEntry == 0 || g_westHandle < 0) return 0;
  // The low 24 bits are the file offset: entry 0x05001200 reads at 0x1200. The offset alone is the
  // cache key, so entries that differ only in the top byte share one record.
  DWORD off = indexEntry & 0xFFFFFF;
  if (static_cast<std::int64_t>(off) >= g_westSize) return 0;
  WestFONT& f = g_west[static_cast<std::size_t>(font)];
  // Clearing comes before the cache look-up so that both paths leave zeros behind a short record.
  // The early returns above leave the buffer untouched.
  std::memset(buffer, 0, kGlyphRecordSize);
  if (const auto* hit = f.cache.Find(off)) {
    if (!hit->bytes.empty()) std::memcpy(buffer, hit->bytes.data(), hit->bytes.size());
    return static_cast<int>(hit->bytes.size());
  }
  const std::size_t got = FontFileRead(g_westHandle, off, buffer, f.record.metric.recordSize);
  GlyphRecordCACHE::RECORD r;
  // The cache gets its own copy, so a caller may change the buffer in place without altering what
  // the next hit returns.
  r.bytes.assign(buffer, buffer + got);
  f.cache.Add(off, std::move(r));
  return static_cast<int>(got);
}

DWORD* WestKernLookup(int which) {
  if (which < 0 || which > 3 || g_kernLookup[which].empty()) return nullptr;
  return g_kernLookup[which].data();
}

int WestKernLookupSize() { return static_cast<int>(g_kernLookup[0].size()); }

// The struct is reset without closing a handle it may hold, so an open file has to go through
// CloseVctFile first. On failure it is left with handle -1.
int OpenVctFile(const char* name, VctFILE* file) {
  if (file == nullptr) return -1;
  *file = VctFILE{};
  int h = FontFileOpen(name);
  if (h < 0) return -1;
  std::int64_t size = FontFileSize(h);
  BYTE sig[4];
  // The signature stands either at the start or 256 bytes before the end. In a file of 100000
  // bytes the second case gives base 99744, and the header fields are read from 99872.
  std::int64_t base = -1;
  if (ReadExact(h, 0, sig, 4) && std::memcmp(sig, "VCT3", 4) == 0) {
    base = 0;
  } else if (size >= 256 && ReadExact(h, static_cast<std::uint64_t>(size - 256), sig, 4) &&
             std::memcmp(sig, "VCT3", 4) == 0) {
    base = size - 256;
  }
  BYTE head[48];
  if (base < 0 || !ReadExact(h, static_cast<std::uint64_t>(base + 128), head, sizeof head)) {
    FontFileClose(h);
    return -1;
  }
  file->handle = h;
  file->fileSize = size;
  file->firstCode = U32(head);
  file->lastCode = U32(head + 4);
  if (file->lastCode == kVctLastCodeQuirk) file->lastCode = kVctLastCodeQuirk - 1;
  file->componentOffset = U32(head + 8);
  file->componentSize = U32(head + 12);
  for (int i = 0; i < 4; ++i) file->slotOffset[i] = U32(head + 16 + 4 * i);
  file->unused[0] = U32(head + 32);
  file->unused[1] = U32(head + 36);
  file->flags = U32(head + 40);
  file->slot5Offset = U32(head + 44);
  if (file->slot5Offset == 0) file->slot5Offset = file->slotOffset[1];
  // Comes last because it needs the handle, the file size and the component fields set above.
  LoadComponents(file, name);
  return h;
}

// Only the handle is reset, and closing -1 does nothing, so a second call has no effect.
void CloseVctFile(VctFILE* file) {
  if (file == nullptr) return;
  FontFileClose(file->handle);
  file->handle = -1;
}

int VctSlotFor(const VctFILE* file, int wanted) {
  if (file == nullptr) return 0;
  return HasSlot(file, wanted) ? wanted : FirstPresentSlot(file->flags);
}

int LoadVctGlyph(VctFILE* file, DWORD code, int slot) {
  // A call that fails leaves the length at 0, but the record buffer and index entries may still
  // belong to an earlier glyph, so the return value has to be checked.
  g_recordLength = 0;
  if (file == nullptr || file->handle < 0) return 0;
  DWORD c = static_cast<DWORD>(RowGroupOrCode(file, code));
  if (c < file->firstCode || c > file->lastCode) return 0;
  // A slot the file lacks has no index table: its glyphs come from the slot
  // that the file would take by itself.
  DWORD table = SlotTable(file, VctSlotFor(file, slot));
  // Records are cached by size slot and code: the index entries and the bytes.
  GlyphRecordCACHE& cache = g_vctCaches[file->handle];
  // The key holds the table's offset and not the slot number, so slots that share a table also
  // share cached records.
  const std::uint64_t key = static_cast<std::uint64_t>(table) << 32 | c;
  if (const auto* hit = cache.Find(key)) {
    // A hit restores the same shared state that a read from the file sets, so callers cannot tell
    // the two apart.
    g_indexEntry[0] = hit->index[0];
    g_indexEntry[1] = hit->index[1];
    g_lastFlags = file->flags;
    std::memset(g_record, 0, sizeof g_record);
    if (!hit->bytes.empty()) std::memcpy(g_record, hit->bytes.data(), hit->bytes.size());
    g_recordLength = static_cast<int>(hit->bytes.size());
    return 1;
  }
  // With the table at 0x1000 and first code 0x4E00, code 0x4E02 has its entry at 0x1008. The range
  // check above keeps the difference from going below 0.
  std::uint64_t at = static_cast<std::uint64_t>(table) + static_cast<std::uint64_t>(c - file->firstCode) * 4;
  BYTE words[8] = {};
  bool isLast = c == file->lastCode;
  // The following entry tells where the record ends; the last code has none, so only its own entry
  // is read.
  std::size_t want = isLast ? 4 : 8;
  if (!InFile(file->fileSize, at, 4)) return 0;
  std::size_t got = FontFileRead(file->handle, at, words, want);
  if (got < 4) return 0;
  g_indexEntry[0] = U32(words);
  g_indexEntry[1] = got >= 8 ? U32(words + 4) : 0;
  // An entry of 0 means no glyph for this code. That answer is not cached, so asking again reads
  // the index again.
  if (g_indexEntry[0] == 0) return 0;
  g_lastFlags = file->flags;
  std::int64_t off = g_indexEntry[0] & 0xFFFFFF;
  // Entries 0x01002000 and 0x01002180 give 0x180 = 384 bytes. For the last code, or when the next
  // entry is 0, lower or too far away, the full buffer size is read instead.
  std::int64_t len = static_cast<std::int64_t>(g_indexEntry[1] & 0xFFFFFF) - off;
  if (isLast || len <= 0 || len > kGlyphRecordSize) len = kGlyphRecordSize;
  if (off >= file->fileSize) return 0;
  std::memset(g_record, 0, sizeof g_record);
  g_recordLength = static_cast<int>(FontFileRead(file->handle, static_cast<std::uint64_t>(off), g_record,
                                                 static_cast<std::size_t>(len)));
  GlyphRecordCACHE::RECORD r;
  r.index[0] = g_indexEntry[0];
  r.index[1] = g_indexEntry[1];
  r.bytes.assign(g_record, g_record + g_recordLength);
  cache.Add(key, std::move(r));
  return 1;
}

BYTE* VctGlyphRecord() { return g_record; }
int VctGlyphRecordLength() { return g_recordLength; }
DWORD VctIndexEntry(int which) { return (which == 0 || which == 1) ? g_indexEntry[which] : 0; }
DWORD VctLastFlags() { return g_lastFlags; }

const BYTE* VctComponentTable(DWORD* size, DWORD* count) {
  if (size != nullptr) *size = g_componentSize;
  if (count != nullptr) *count = g_componentCount;
  return g_componentSize != 0 ? g_components : nullptr;
}

VctFILE* SpcVctFile() { return &g_spc; }

// Keeps one ideograph file and one other file open, so text that mixes the two does not reopen a
// file at every change. The answer points to a shared VctFILE, which a different entry of the same
// kind replaces.
VctFILE* OpenEntryFontFile(const FontENTRY* entry) {
  if (entry == nullptr || entry->file == nullptr || entry->firstCode == kWindowsFontKind) return nullptr;
  // A range counts as ideographic when it contains U+4E00 (19968) or, in row-group codes, 0x10E00
  // (69120).
  bool cjk = (entry->firstCode <= 19968 && entry->lastCode > 19967) ||
             (entry->firstCode <= 69120 && entry->lastCode > 69119);
  int slot = cjk ? 0 : 1;
  if (g_entryOf[slot] != entry || g_entryFile[slot].handle < 0) {
    CloseVctFile(&g_entryFile[slot]);
    // Forgotten before the new file is opened, so after a failure the next call tries again.
    g_entryOf[slot] = nullptr;
    if (OpenVctFile(entry->file, &g_entryFile[slot]) < 0) return nullptr;
    g_entryOf[slot] = entry;
  }
  return &g_entryFile[slot];
}

void CloseEntryFontFiles() {
  for (int i = 0; i < 2; ++i) {
    CloseVctFile(&g_entryFile[i]);
    g_entryOf[i] = nullptr;
  }
}

void SetGlyphCacheLimit(std::size_t bytes) {
  g_glyphCacheLimit = bytes;
  // Add makes room only when a new record comes, so a cache would stay above a lowered bound until
  // then; emptying them applies it at once.
  for (auto& f : g_west) f.cache.Clear();
  for (auto& [handle, cache] : g_vctCaches) cache.Clear();
}

std::size_t GlyphCacheBytes(int font) {
  return font >= 0 && font < WestFontCount() ? g_west[static_cast<std::size_t>(font)].cache.Bytes() : 0;
}

// The read counter is not reset, so a test has to compare its values before and after.
void ResetFontFiles() {
  FreeWestFontVct();
  CloseVctFile(&g_spc);
  CloseEntryFontFiles();
  g_recordLength = 0;
  g_indexEntry[0] = g_indexEntry[1] = 0;
  g_lastFlags = 0;
  g_componentSize = 0;
  g_componentCount = 0;
  g_componentFile.clear();
  g_vctCaches.clear();
  g_glyphCacheLimit = kGlyphCacheBytes;
}
