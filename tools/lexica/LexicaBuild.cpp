// Builds a user-interface resource library (the format of
// platform/kernel/ResourceLibrary.h) from text sources:
//
//   qz_lexica_build --out FILE --codepage 936|1252 [--strings F]... [--dialogs F]...
//                   [--bitmaps F]... [--cursors F]...
//
// strings: one text a line, "<id> <text>", UTF-8; in the text \n, \t, \s
//   (space) and \\ are escapes; lines starting with '#' are comments.
// dialogs: "RESOURCE <id>" starts a dialog description (DialogTemplate.h of
//   the resource-library layer); its lines follow, UTF-8, up to "END".
// bitmaps: "BITMAP <id> mono <w> <h>" followed by h rows of w characters,
//   '#' black and '.' white, stored as a two-colour bitmap; or
//   "BITMAP <id> color <w> <h>", "PALETTE <char> <RRGGBB>" lines, then the
//   rows, stored as a 24-bit bitmap. "END" closes each bitmap.
// cursors: "CURSOR <id> <w> <h> <hot x> <hot y>" followed by h rows of w
//   characters, '.' transparent, '#' black, 'o' white, then "END".
// Texts are converted from UTF-8 to the code page; a text that the code
// page cannot hold stops the build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/lexica/DialogTemplate.h"

namespace {

struct Source {
  std::string path;
  std::vector<std::string> lines;
};

Source ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  Source s{path, {}};
  std::string line;
  while (std::getline(in, line)) {
    // One trailing CR is cut, so files with CRLF and LF line ends read alike; the exact
    // comparisons with END and the row widths rely on it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    s.lines.push_back(line);
  }
  return s;
}

// Takes a zero-based index and reports it counted from one. The exception ends the whole build in
// main, before the output file is touched.
[[noreturn]] void Fail(const Source& s, size_t lineIndex, const std::string& why) {
  throw std::runtime_error(s.path + ":" + std::to_string(lineIndex + 1) + ": " + why);
}

std::string ToCodePage(const Source& s, size_t lineIndex, const std::string& utf8, const char* codePageName) {
  std::string out;
  if (!qz::IsValidUtf8(utf8) || !qz::ConvertEncoding(utf8, "UTF-8", codePageName, out))
    Fail(s, lineIndex, "text does not convert to " + std::string(codePageName));
  return out;
}

UINT ParseId(const Source& s, size_t lineIndex, const std::string& word) {
  char* end = nullptr;
  unsigned long v = std::strtoul(word.c_str(), &end, 10);
  // Ids run from 1 to 65535; "12x" is refused because parsing stops at the x, not at the closing
  // zero.
  if (word.empty() || *end != '\0' || v == 0 || v > 0xFFFF) Fail(s, lineIndex, "bad id '" + word + "'");
  return static_cast<UINT>(v);
}

// Applied between entries only: inside bitmap rows a leading '#' is a black pixel, and dialog
// bodies keep their blank and '#' lines.
bool IsBlankOrComment(const std::string& line) {
  size_t p = line.find_first_not_of(" \t");
  return p == std::string::npos || line[p] == '#';
}

void PutU16(std::vector<BYTE>& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
void PutU32(std::vector<BYTE>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

std::vector<BYTE> DibHeader(int w, int h, int bpp, int colours) {
  std::vector<BYTE> b;
  // A 40-byte BITMAPINFOHEADER with one plane. The positive height means that rows are stored
  // bottom up, which is why AddBitmaps walks from the last row to the first.
  PutU32(b, 40);
  PutU32(b, static_cast<std::uint32_t>(w));
  PutU32(b, static_cast<std::uint32_t>(h));
  PutU16(b, 1);
  PutU16(b, static_cast<unsigned>(bpp));
  PutU32(b, 0);  // BI_RGB
  // Rows are padded to whole 32-bit words: width 10 takes 4 bytes at 1 bit (41 / 32 = 1 word) and
  // 32 bytes at 24 bits (271 / 32 = 8 words). AddBitmaps repeats this sum and must stay in step.
  std::uint32_t stride = static_cast<std::uint32_t>(((w * bpp + 31) / 32) * 4);
  PutU32(b, stride * static_cast<std::uint32_t>(h));
  PutU32(b, 2835);
  PutU32(b, 2835);
  PutU32(b, static_cast<std::uint32_t>(colours));
  PutU32(b, 0);
  return b;
}

// main passes one seen map for all string files, so an id repeated in another file is caught as
// well as one in the same file.
void AddStrings(ResourceLibraryWriter& w, const Source& s, const char* cp, std::map<UINT, size_t>& seen) {
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const std::string& line = s.lines[i];
    if (IsBlankOrComment(line)) continue;
    size_t sp = line.find_first_of(" \t");
    std::string idWord = line.substr(0, sp);
    UINT id = ParseId(s, i, idWord);
    std::string raw;
    if (sp != std::string::npos) {
      // All blanks after the id are skipped, so a text that starts with a space has to write it as
      // \s. An id with nothing behind it gives an empty text.
      size_t start = line.find_first_not_of(" \t", sp);
      if (start != std::string::npos) raw = line.substr(start);
    }
    std::string text;
    // Escapes are resolved while the text is still UTF-8, where the byte 0x5C is always a
    // backslash. In GBK it can also be the second byte of a character, so doing this after the
    // conversion would damage such characters.
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size()) {
        char n = raw[++k];
        text.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n == 's' ? ' ' : n);
      } else {
        text.push_back(raw[k]);
      }
    }
    if (seen.count(id)) Fail(s, i, "string " + std::to_string(id) + " given twice");
    seen[id] = i;
    w.Add(6, id, ToCodePage(s, i, text, cp));
  }
}

// Stores the description as text, not in a compiled form: the converted bytes are parsed only to
// find mistakes at build time, and the parsed template is dropped.
void AddDialogs(ResourceLibraryWriter& w, const Source& s, const char* cp) {
  for (size_t i = 0; i < s.lines.size(); ++i) {
    if (IsBlankOrComment(s.lines[i])) continue;
    std::istringstream head(s.lines[i]);
    std::string kw, idWord;
    head >> kw >> idWord;
    if (kw != "RESOURCE") Fail(s, i, "RESOURCE <id> expected");
    UINT id = ParseId(s, i, idWord);
    size_t start = i;
    std::string body;
    // Leaves i on the END line, so the outer loop goes on behind it. END has to be the entire
    // line, with no blanks around it.
    for (++i; i < s.lines.size() && s.lines[i] != "END"; ++i) body += s.lines[i] + "\n";
    if (i >= s.lines.size()) Fail(s, start, "dialog without END");
    std::string encoded = ToCodePage(s, start, body, cp);
    DialogTemplate t;
    std::string error;
    if (!qz::ParseDialogTemplate(encoded.data(), encoded.size(), t, &error))
      Fail(s, start, "dialog " + std::to_string(id) + ": " + error);
    w.Add(5, id, encoded);
  }
}

// Reads h rows of exactly w characters after line i; answers them.
std::vector<std::string> ReadRows(const Source& s, size_t& i, int wdt, int hgt) {
  // i comes in on the line before the first row and goes out on END, so the caller's loop steps to
  // the next entry. Width is counted in bytes.
  std::vector<std::string> rows;
  for (int r = 0; r < hgt; ++r) {
    ++i;
    if (i >= s.lines.size()) Fail(s, i - 1, "missing rows");
    if (static_cast<int>(s.lines[i].size()) != wdt) Fail(s, i, "row width is not " + std::to_string(wdt));
    rows.push_back(s.lines[i]);
  }
  ++i;
  if (i >= s.lines.size() || s.lines[i] != "END") Fail(s, i, "END expected");
  return rows;
}

void AddBitmaps(ResourceLibraryWriter& w, const Source& s) {
  for (size_t i = 0; i < s.lines.size(); ++i) {
    if (IsBlankOrComment(s.lines[i])) continue;
    std::istringstream head(s.lines[i]);
    std::string kw, idWord, kind;
    int wdt = 0, hgt = 0;
    head >> kw >> idWord >> kind >> wdt >> hgt;
    // Missing sizes keep the zeros from above and fail here.
    if (kw != "BITMAP" || (kind != "mono" && kind != "color") || wdt <= 0 || hgt <= 0 || wdt > 1024 || hgt > 1024)
      Fail(s, i, "BITMAP <id> mono|color <w> <h> expected");
    UINT id = ParseId(s, i, idWord);
    std::map<char, std::uint32_t> palette;
    if (kind == "color") {
      // Looks one line ahead, so i stays on the last line used, as ReadRows expects.
      while (i + 1 < s.lines.size() && s.lines[i + 1].rfind("PALETTE ", 0) == 0) {
        ++i;
        const std::string& l = s.lines[i];
        // Fixed columns: the character at 8, a blank at 9, six hex digits from 10. "PALETTE r
        // FF8000" maps r to 0xFF8000, stored below as the bytes 00 80 FF. A second line for the
        // same character replaces the first.
        if (l.size() != 16 || l[9] != ' ') Fail(s, i, "PALETTE <char> <RRGGBB> expected");
        palette[l[8]] = static_cast<std::uint32_t>(std::strtoul(l.substr(10, 6).c_str(), nullptr, 16));
      }
    }
    std::vector<std::string> rows = ReadRows(s, i, wdt, hgt);
    std::vector<BYTE> dib;
    if (kind == "mono") {
      dib = DibHeader(wdt, hgt, 1, 2);
      PutU32(dib, 0x00000000);  // index 0 black
      PutU32(dib, 0x00FFFFFF);  // index 1 white
      size_t stride = static_cast<size_t>(((wdt + 31) / 32) * 4);
      for (int y = hgt - 1; y >= 0; --y) {
        std::vector<BYTE> row(stride, 0);
        for (int x = 0; x < wdt; ++x) {
          char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
          if (c != '#' && c != '.') Fail(s, i, "mono rows use '#' and '.'");
          // The leftmost pixel is the high bit: a '.' at x 3 sets 0x10 in byte 0. '#' needs
          // nothing, as the row starts as zeros and index 0 is black.
          if (c == '.') row[static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        dib.insert(dib.end(), row.begin(), row.end());
      }
    } else {
      dib = DibHeader(wdt, hgt, 24, 0);
      size_t stride = static_cast<size_t>(((wdt * 24 + 31) / 32) * 4);
      for (int y = hgt - 1; y >= 0; --y) {
        std::vector<BYTE> row(stride, 0);
        for (int x = 0; x < wdt; ++x) {
          char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
          auto it = palette.find(c);
          if (it == palette.end()) Fail(s, i, std::string("colour '") + c + "' has no PALETTE line");
          row[static_cast<size_t>(x) * 3 + 0] = static_cast<BYTE>(it->second);        // blue
          row[static_cast<size_t>(x) * 3 + 1] = static_cast<BYTE>(it->second >> 8);   // green
          row[static_cast<size_t>(x) * 3 + 2] = static_cast<BYTE>(it->second >> 16);  // red
        }
        dib.insert(dib.end(), row.begin(), row.end());
      }
    }
    w.Add(2, id, dib.data(), dib.size());
  }
}

void AddCursors(ResourceLibraryWriter& w, const Source& s) {
  for (size_t i = 0; i < s.lines.size(); ++i) {
    if (IsBlankOrComment(s.lines[i])) continue;
    std::istringstream head(s.lines[i]);
    std::string kw, idWord;
    // The hot spot starts at -1 because 0 is a valid position: when the line leaves it out, the
    // check below still fails.
    int wdt = 0, hgt = 0, hx = -1, hy = -1;
    head >> kw >> idWord >> wdt >> hgt >> hx >> hy;
    if (kw != "CURSOR" || wdt <= 0 || hgt <= 0 || wdt > 256 || hgt > 256 || hx < 0 || hy < 0 || hx >= wdt ||
        hy >= hgt)
      Fail(s, i, "CURSOR <id> <w> <h> <hot x> <hot y> expected");
    UINT id = ParseId(s, i, idWord);
    std::vector<std::string> rows = ReadRows(s, i, wdt, hgt);
    // Four 16-bit words, then one byte a pixel, top row first and without padding, unlike the
    // bitmaps: 16 by 16 gives 8 + 256 = 264 bytes.
    std::vector<BYTE> data;
    PutU16(data, static_cast<unsigned>(wdt));
    PutU16(data, static_cast<unsigned>(hgt));
    PutU16(data, static_cast<unsigned>(hx));
    PutU16(data, static_cast<unsigned>(hy));
    for (const auto& row : rows) {
      for (char c : row) {
        if (c == '.') data.push_back(0);
        else if (c == '#') data.push_back(1);
        else if (c == 'o') data.push_back(2);
        else Fail(s, i, "cursor rows use '.', '#' and 'o'");
      }
    }
    w.Add(1, id, data.data(), data.size());
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: qz_lexica_build --out FILE --codepage 936|1252 [--strings F] [--dialogs F] "
               "[--bitmaps F] [--cursors F]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  UINT codePage = 0;
  std::vector<std::pair<std::string, std::string>> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Each option takes a value, so an argument left alone at the end is a usage error whatever it
    // is.
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--out") out = v;
    else if (a == "--codepage") codePage = static_cast<UINT>(std::strtoul(v.c_str(), nullptr, 10));
    else if (a == "--strings" || a == "--dialogs" || a == "--bitmaps" || a == "--cursors") inputs.emplace_back(a, v);
    else return Usage();
  }
  if (out.empty() || (codePage != 936 && codePage != 1252)) return Usage();
  const char* cpName = codePage == 936 ? "GBK" : "WINDOWS-1252";
  try {
    ResourceLibraryWriter w;
    std::map<UINT, size_t> seenStrings;
    // Inputs are read only after the whole command line, so --codepage may stand behind them; they
    // keep their given order.
    for (const auto& [kind, path] : inputs) {
      Source s = ReadSource(path);
      if (kind == "--strings") AddStrings(w, s, cpName, seenStrings);
      else if (kind == "--dialogs") AddDialogs(w, s, cpName);
      else if (kind == "--bitmaps") AddBitmaps(w, s);
      else AddCursors(w, s);
    }
    std::vector<BYTE> image = w.Build(codePage);
    // Written under a temporary name and renamed at the end, so a build that fails in the sources
    // leaves an earlier output file in place. The inner block closes the stream before the rename.
    std::string tmp = out + ".tmp";
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      if (!f) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) throw std::runtime_error("cannot rename to " + out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qz_lexica_build: %s\n", e.what());
    return 1;
  }
  return 0;
}
