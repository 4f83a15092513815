/*
 * Stamps font files, packs face facts into a checksummed byte image and back, and loads or
 * replaces that image on disk. LoadFaceFacts in Fonts.cpp shows the order: get the path, read the
 * old entries, compare their keys with fresh ones from GdiFaceFileKey, and write again only if
 * something differs. Encoder and decoder mirror each other step by step and share kFields and the
 * flag bits, so a layout change must be made on both sides. File trouble comes back as false or an
 * empty path, and faces can still be read through FreeType.
 */
#include "platform/gdi/FaceFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// "QZFACES" and the format's number: a file of another layout is not read.
// Format 3: the average width of a face with a version 3 OS/2 table is that
// of its lowercase letters, no longer the table's. Format 4: whether the
// face's byte codes are the Symbol encoding's.
constexpr char kMagic[8] = {'Q', 'Z', 'F', 'A', 'C', 'E', 'S', 4};
constexpr std::size_t kMostEntries = 65536;
constexpr std::size_t kMostPath = 4096;
constexpr std::size_t kMostFileBytes = 64u << 20;

enum : std::uint8_t { kOpens = 1, kOs2 = 2, kHhea = 4, kPost = 8, kSymbol = 16 };

// The 32-bit numbers of an entry in file order. Those from 16-bit fields of
// the face keep to 16-bit range in a file this program wrote.
struct FIELD {
  std::int32_t GdiFaceFacts::*member;
  bool wide;  // a bounding-box edge (any 32-bit value)
};
// The order here is the file's layout. Adding, removing or moving a row needs a new number in
// kMagic, because an old file would still pass its checksum. The 25 rows take 100 bytes, so an
// entry is 141 bytes plus its path.
constexpr FIELD kFields[] = {
    {&GdiFaceFacts::unitsPerEm, false},        {&GdiFaceFacts::ascender, false},
    {&GdiFaceFacts::descender, false},         {&GdiFaceFacts::bboxXMin, true},
    {&GdiFaceFacts::bboxYMin, true},           {&GdiFaceFacts::bboxXMax, true},
    {&GdiFaceFacts::bboxYMax, true},           {&GdiFaceFacts::winAscent, false},
    {&GdiFaceFacts::winDescent, false},        {&GdiFaceFacts::avgCharWidth, false},
    {&GdiFaceFacts::familyClass, false},       {&GdiFaceFacts::strikeoutSize, false},
    {&GdiFaceFacts::strikeoutPosition, false}, {&GdiFaceFacts::typoAscender, false},
    {&GdiFaceFacts::typoDescender, false},     {&GdiFaceFacts::typoLineGap, false},
    {&GdiFaceFacts::xHeight, false},           {&GdiFaceFacts::capHeight, false},
    {&GdiFaceFacts::fsSelection, false},       {&GdiFaceFacts::fsType, false},
    {&GdiFaceFacts::hheaAscender, false},      {&GdiFaceFacts::hheaDescender, false},
    {&GdiFaceFacts::hheaLineGap, false},       {&GdiFaceFacts::underlinePosition, false},
    {&GdiFaceFacts::underlineThickness, false},
};

std::uint32_t Checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Lowest byte first on every host: Put(out, 0x1234, 2) appends 0x34, then 0x12.
void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Little-endian reads that fail, never overrun, at the end of the bytes.
struct READER {
  const std::uint8_t* p;
  std::size_t left;
  // Once a read fails this stays false and later reads give 0 or empty text, so the decoder can
  // read many fields before checking it.
  bool ok = true;
  std::uint64_t Get(int bytes) {
    if (!ok || left < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    p += bytes;
    left -= static_cast<std::size_t>(bytes);
    return v;
  }
  std::string Text(std::size_t n) {
    if (!ok || left < n) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
};

}  // namespace

bool GdiFaceFileKey(const std::string& file, int index, GdiFaceFileKEY& key) {
  struct stat st {};
  // stat follows symbolic links, so size and time are the target's. Anything but a regular file
  // gives false and leaves key untouched.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  key.file = file;
  key.index = index;
  key.size = static_cast<std::uint64_t>(st.st_size);
  key.mtimeSec = st.st_mtim.tv_sec;
  key.mtimeNsec = st.st_mtim.tv_nsec;
  return true;
}

std::vector<std::uint8_t> GdiEncodeFaceCache(const std::string& engine,
                                             const std::vector<GdiFaceCacheENTRY>& entries) {
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  Put(out, engine.size(), 2);
  out.insert(out.end(), engine.begin(), engine.end());
  Put(out, entries.size(), 4);
  for (const GdiFaceCacheENTRY& e : entries) {
    Put(out, e.key.file.size(), 2);
    out.insert(out.end(), e.key.file.begin(), e.key.file.end());
    Put(out, static_cast<std::uint32_t>(e.key.index), 4);
    Put(out, e.key.size, 8);
    Put(out, static_cast<std::uint64_t>(e.key.mtimeSec), 8);
    Put(out, static_cast<std::uint64_t>(e.key.mtimeNsec), 8);
    const GdiFaceFacts& f = e.facts;
    Put(out, (f.opens ? kOpens : 0) | (f.hasOs2 ? kOs2 : 0) |
                 (f.hasHhea ? kHhea : 0) | (f.hasPost ? kPost : 0) | (f.symbolEncoded ? kSymbol : 0), 1);
    out.insert(out.end(), f.panose, f.panose + 10);
    for (const FIELD& field : kFields) Put(out, static_cast<std::uint32_t>(f.*field.member), 4);
  }
  // Must come last: it covers all the bytes before it, the magic included.
  Put(out, Checksum(out.data(), out.size()), 4);
  return out;
}

bool GdiDecodeFaceCache(const std::uint8_t* data, std::size_t size, const std::string& engine,
                        std::vector<GdiFaceCacheENTRY>& entries) {
  entries.clear();
  // The least size is 12 bytes, 8 of magic and 4 of checksum, which keeps the subtractions below
  // from wrapping.
  if (!data || size < sizeof kMagic + 4 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  READER sum{data + size - 4, 4};
  if (Checksum(data, size - 4) != sum.Get(4)) return false;
  READER r{data + sizeof kMagic, size - sizeof kMagic - 4};
  // ok is tested too, since a failed read returns empty text that could equal an empty engine
  // name.
  if (r.Text(r.Get(2)) != engine || !r.ok) return false;
  const std::size_t count = r.Get(4);
  if (count > kMostEntries) return false;
  // Entries gather here and reach the caller only after the last check, so a file rejected halfway
  // yields none.
  std::vector<GdiFaceCacheENTRY> got;
  for (std::size_t i = 0; i < count && r.ok; ++i) {
    GdiFaceCacheENTRY e;
    const std::size_t pathLength = r.Get(2);
    if (pathLength == 0 || pathLength > kMostPath) return false;
    e.key.file = r.Text(pathLength);
    e.key.index = static_cast<std::int32_t>(r.Get(4));
    e.key.size = r.Get(8);
    e.key.mtimeSec = static_cast<std::int64_t>(r.Get(8));
    e.key.mtimeNsec = static_cast<std::int64_t>(r.Get(8));
    const auto flags = static_cast<std::uint8_t>(r.Get(1));
    if (flags & ~(kOpens | kOs2 | kHhea | kPost | kSymbol)) return false;
    GdiFaceFacts& f = e.facts;
    f.opens = flags & kOpens;
    f.hasOs2 = flags & kOs2;
    f.hasHhea = flags & kHhea;
    f.hasPost = flags & kPost;
    f.symbolEncoded = flags & kSymbol;
    for (std::uint8_t& b : f.panose) b = static_cast<std::uint8_t>(r.Get(1));
    for (const FIELD& field : kFields) {
      const auto v = static_cast<std::int32_t>(r.Get(4));
      // The range joins signed and unsigned 16-bit values: -200 and 60000 pass, 70000 rejects the
      // whole file.
      if (!field.wide && (v < -32768 || v > 65535)) return false;
      f.*field.member = v;
    }
    if (f.opens && f.unitsPerEm < 0) return false;
    got.push_back(std::move(e));
  }
  // Bytes left over mean the count and the contents disagree, so that is refused like a short
  // file.
  if (!r.ok || r.left != 0) return false;
  entries = std::move(got);
  return true;
}

std::string GdiFaceCachePath() {
  std::string dir;
  // A relative path is ignored, as it would depend on the working directory; HOME is tried next.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') {
    dir = x;
  } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
    dir = std::string(h) + "/.cache";
  } else {
    return {};
  }
  for (const char* part : {"", "/qzplayer"}) {
    dir += part;
    // mkdir makes one level only, so a missing parent gives an empty path. A folder that already
    // exists counts as success.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) return {};
  return dir + "/faces";
}

bool GdiReadFaceCache(const std::string& path, const std::string& engine,
                      std::vector<GdiFaceCacheENTRY>& entries) {
  entries.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  // Checked on the open descriptor, so a rename over the path meanwhile can't swap the file. The
  // size limit comes before the allocation.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMostFileBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t at = 0;
    // read may return less than asked, so it is repeated. If it stops early, the shortened bytes
    // go to the decoder, which checks them as usual.
    while (at < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    bytes.resize(at);
  }
  close(fd);
  return ok && GdiDecodeFaceCache(bytes.data(), bytes.size(), engine, entries);
}

bool GdiWriteFaceCache(const std::string& path, const std::string& engine,
                       const std::vector<GdiFaceCacheENTRY>& entries) {
  const std::vector<std::uint8_t> bytes = GdiEncodeFaceCache(engine, entries);
  // The temporary file sits beside the target because rename replaces atomically only within one
  // file system. mkostemp writes the chosen name into temp.
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so that a crash doesn't leave the final name on a
  // half-written file.
  const bool written = at == bytes.size() && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write; rename is reached only when
  // everything before it succeeded.
  if (close(fd) != 0 || !written || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}
