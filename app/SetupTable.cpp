#include "app/SetupTable.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/PathMap.h"
#include "text/MbString.h"

SetupSTRUCT* g_pSetup = nullptr;

SetupSTRUCT::~SetupSTRUCT() { FreeTexts(); }

void SetupSTRUCT::FreeTexts() {
  for (char** p : {&SetupTitleFile, &SetupImageFile, &SetupSoundFile, &SourceInstallPath}) {
    std::free(*p);
    *p = nullptr;
  }
}

char* SkipBlanks(char* text) {
  for (;;) {
    if (*text == ' ' || *text == '\t') {
      ++text;
    } else if (static_cast<BYTE>(text[0]) == 0x90 && static_cast<BYTE>(text[1]) == 0x21) {
      text += 2;
    } else {
      return text;
    }
  }
}

void TrimTrailingBlanks(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r'))
    text[--n] = 0;
}

namespace {

void StoreText(char*& field, const char* value) {
  // A key given twice keeps the later copy and frees the earlier one.
  char* copy = static_cast<char*>(std::malloc(std::strlen(value) + 1));
  if (!copy) return;
  std::strcpy(copy, value);
  std::free(field);
  field = copy;
}

void HandleLine(char* line, SetupSectionPROC sectionProc, SetupKeyPROC& keyProc, bool& stop) {
  char* rest = SkipBlanks(line);
  TrimTrailingBlanks(rest);
  if (!*rest) return;
  if (*rest == '[') {
    char* close = const_cast<char*>(MbStrChr(rest, ']'));
    if (!close || !sectionProc) return;
    *close = 0;
    char* name = SkipBlanks(rest + 1);
    TrimTrailingBlanks(name);
    keyProc = sectionProc(name);
    return;
  }
  if (!keyProc || *rest == ';') return;
  char* value = nullptr;
  if (char* eq = const_cast<char*>(MbStrChr(rest, '='))) {
    *eq = 0;
    value = SkipBlanks(eq + 1);
    TrimTrailingBlanks(value);
  }
  TrimTrailingBlanks(rest);
  if (!keyProc(rest, value)) stop = true;
}

// UTF-16 text (little- or big-endian units) as UTF-8; an unpaired
// surrogate becomes U+FFFD and a last odd byte is dropped.
std::string Utf16ToUtf8(const char* bytes, std::size_t size, bool bigEndian) {
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<BYTE>(bytes[i]), b = static_cast<BYTE>(bytes[i + 1]);
    return bigEndian ? static_cast<unsigned>(a << 8 | b) : static_cast<unsigned>(b << 8 | a);
  };
  std::string out;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    unsigned c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < size && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    qz::AppendUtf8(out, c);
  }
  return out;
}

// A file named by a Unicode table in characters the title encoding cannot
// hold: each such name of its path is the host's, and reaches the title as
// its alias, made from the whole host name of the file (a title's name with
// the ".qzr" start-up adds to it, so that the name plus ".qzr" is the alias).
std::string FileValueFromHost(const std::string& key, const std::string& utf8) {
  const bool title = strcasecmp(key.c_str(), "SetupTitleFile") == 0;
  std::string out;
  std::size_t from = 0;
  while (from <= utf8.size()) {
    std::size_t end = utf8.find_first_of("\\/", from);
    if (end == std::string::npos) end = utf8.size();
    const std::string name = utf8.substr(from, end - from);
    bool exact = false;
    std::string held = qz::Utf8ToAnsi(name, &exact);
    // Bytes that are no UTF-8 (text in the title encoding behind a mark)
    // name no host file: they stay as they are.
    if (!exact && qz::IsValidUtf8(name)) {
      const bool last = end == utf8.size();
      held = qz::WindowsNameOf(title && last ? name + ".qzr" : name);
      if (title && last) held.erase(held.size() - 4);
    }
    out += held;
    if (end < utf8.size()) out += utf8[end];
    from = end + 1;
  }
  return out;
}

// The table is 8-bit text in the title encoding. Text editors may save it
// as Unicode behind a byte-order mark instead; such a table is read as the
// same text in the title encoding (a character the encoding cannot hold
// becomes '?', except in the files a line names, see FileValueFromHost).
void DecodeMarkedText(std::vector<char>& text) {
  auto starts = [&](std::initializer_list<BYTE> mark) {
    if (text.size() < mark.size()) return false;
    std::size_t i = 0;
    for (BYTE b : mark)
      if (static_cast<BYTE>(text[i++]) != b) return false;
    return true;
  };
  std::string utf8;
  if (starts({0xEF, 0xBB, 0xBF})) {
    utf8.assign(text.begin() + 3, text.end());
  } else if (starts({0xFF, 0xFE})) {
    utf8 = Utf16ToUtf8(text.data() + 2, text.size() - 2, false);
  } else if (starts({0xFE, 0xFF})) {
    utf8 = Utf16ToUtf8(text.data() + 2, text.size() - 2, true);
  } else {
    return;
  }
  std::string ansi;
  for (std::size_t start = 0; start < utf8.size();) {
    std::size_t end = utf8.find('\n', start);
    end = end == std::string::npos ? utf8.size() : end + 1;
    const std::string line = utf8.substr(start, end - start);
    start = end;
    // key = value, blanks around either; the line end is kept as it is.
    const std::size_t eq = line.find('=');
    const std::size_t keyFrom = line.find_first_not_of(" \t");
    if (eq != std::string::npos && keyFrom < eq && line[keyFrom] != ';') {
      const std::string key = line.substr(keyFrom, line.find_last_not_of(" \t", eq - 1) + 1 - keyFrom);
      const std::size_t valueFrom = line.find_first_not_of(" \t", eq + 1);
      const std::size_t valueEnd = line.find_last_not_of(" \t\r\n");
      const bool file = strcasecmp(key.c_str(), "SetupTitleFile") == 0 || strcasecmp(key.c_str(), "SetupImageFile") == 0 ||
                        strcasecmp(key.c_str(), "SetupSoundFile") == 0 || strcasecmp(key.c_str(), "SourceInstallPath") == 0;
      if (file && valueFrom != std::string::npos && valueEnd != std::string::npos && valueEnd >= valueFrom) {
        ansi += qz::Utf8ToAnsi(line.substr(0, valueFrom));
        ansi += FileValueFromHost(key, line.substr(valueFrom, valueEnd + 1 - valueFrom));
        ansi += qz::Utf8ToAnsi(line.substr(valueEnd + 1));
        continue;
      }
    }
    ansi += qz::Utf8ToAnsi(line);
  }
  text.assign(ansi.begin(), ansi.end());
}

}  // namespace

void ReadSetupTable(const char* fileName, SetupSectionPROC sectionProc, SetupKeyPROC keyProc) {
  CFile file;
  if (!fileName || !file.Open(fileName, CFile::modeRead | CFile::shareDenyWrite)) return;
  std::vector<char> text;
  try {
    // A start-up table is a few lines; a file this large is not one.
    DWORD length = file.GetLength();
    if (length > (16u << 20)) return;
    text.resize(length);
    text.resize(file.Read(text.data(), length));
  } catch (CException* e) {
    e->Delete();
    return;
  }
  DecodeMarkedText(text);
  // Whole lines, however long.
  bool stop = false;
  std::size_t start = 0;
  while (start < text.size() && !stop) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n') ++end;
    std::string line(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(end));
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    // Bytes after a NUL inside a line are not part of it.
    HandleLine(buffer.data(), sectionProc, keyProc, stop);
    start = end + 1;
  }
}

SetupKeyPROC OnSetupSection(const char* name) {
  return strcasecmp(name, "COMMON") == 0 ? &OnSetupKey : nullptr;
}

int OnSetupKey(const char* key, const char* value) {
  if (!value || !g_pSetup) return 1;
  SetupSTRUCT& s = *g_pSetup;
  if (strcasecmp(key, "SetupTitleFile") == 0) {
    StoreText(s.SetupTitleFile, value);
  } else if (strcasecmp(key, "NeedSetupImage") == 0) {
    s.NeedSetupImage = (strcasecmp(value, "TRUE") == 0 || std::strcmp(value, "1") == 0) ? 1 : 0;
  } else if (strcasecmp(key, "SetupImageFile") == 0) {
    StoreText(s.SetupImageFile, value);
  } else if (strcasecmp(key, "SetupSoundFile") == 0) {
    StoreText(s.SetupSoundFile, value);
  } else if (strcasecmp(key, "SetupPauseTime") == 0) {
    s.SetupPauseTime = static_cast<int>(std::strtol(value, nullptr, 10));
  } else if (strcasecmp(key, "SourceInstallPath") == 0) {
    StoreText(s.SourceInstallPath, value);
  }
  return 1;
}
