// Upkeep of the system font table that the player itself never calls: the
// font-id map (ids unique per name within the western and the CJK faces)
// and the per-face class baselines of an INI section.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <strings.h>

#include "text/SystemFontTable.h"

// Gives each name in the font table an id of its own within its flag, writes those ids into the
// registered font lists, and loads baselines from an INI section. BuildFontIdMap returns a map
// sorted by name; FindFontIdEntry searches by halving and so depends on that order, and
// ApplyFontIdMap looks up the record behind each registered entry through it.
// ReadWestFontBaselines is separate: it changes the table's records and leaves ids alone.
std::vector<FontIdMAPENTRY> BuildFontIdMap(const FontTABLE& table) {
  std::vector<FontIdMAPENTRY> map;
  map.reserve(table.records.size());
  for (const WinFontRECORD& r : table.records) {
    FontIdMAPENTRY e;
    e.id = r.fontId;
    e.flag = (r.flags & kFontWestern) ? 1 : 0;
    e.charset = r.logFont.lfCharSet;
    std::memcpy(e.name, r.displayName, sizeof e.name);
    e.name[sizeof e.name - 1] = 0;
    map.push_back(e);
  }
  // A stable sort keeps records of one name in table order, so which of them holds on to its id
  // does not vary between runs.
  std::stable_sort(map.begin(), map.end(), [](const FontIdMAPENTRY& a, const FontIdMAPENTRY& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  std::set<DWORD> used[2];
  // Each flag has its own set, so a western and a CJK entry may share an id. Within one flag, ids
  // 5, 5, 6 in name order become 5, 6, 7.
  for (FontIdMAPENTRY& e : map) {
    while (!used[e.flag].insert(e.id).second) ++e.id;
  }
  return map;
}

const FontIdMAPENTRY* FindFontIdEntry(const std::vector<FontIdMAPENTRY>& map, const char* name) {
  if (name == nullptr) return nullptr;
  auto it = std::lower_bound(map.begin(), map.end(), name, [](const FontIdMAPENTRY& e, const char* n) {
    return std::strcmp(e.name, n) < 0;
  });
  // lower_bound stops at the first entry not below the name, so a repeated name yields its first
  // entry.
  return it != map.end() && std::strcmp(it->name, name) == 0 ? &*it : nullptr;
}

namespace {

bool IsInstalledFaceKind(DWORD kind) { return ((kind >> 24) & 0x10) != 0; }

}  // namespace

int ApplyFontIdMap(const std::vector<FontIdMAPENTRY>& map, FontENTRY* directory, int directoryCount,
                   VctFontENTRY* western, int westernCount) {
  int changed = 0;
  for (int i = 0; directory != nullptr && i < directoryCount; ++i) {
    FontENTRY& e = directory[i];
    // The kind must be tested before the cast: only with bit 0x10 in the top byte is the file
    // pointer read as a WinFontRECORD.
    if (!IsInstalledFaceKind(e.flags) || e.file == nullptr) continue;
    const auto* r = reinterpret_cast<const WinFontRECORD*>(e.file);
    if (const FontIdMAPENTRY* m = FindFontIdEntry(map, r->displayName); m != nullptr && m->id != e.fontId) {
      e.fontId = m->id;
      ++changed;
    }
  }
  for (int i = 0; western != nullptr && i < westernCount; ++i) {
    VctFontENTRY& e = western[i];
    // Only entries from index 1024 on hold a Windows record; the list's end
    // record carries its name there instead.
    if (!IsInstalledFaceKind(e.word) || e.index < 1024 || e.record == nullptr) continue;
    const auto* r = static_cast<const WinFontRECORD*>(e.record);
    if (const FontIdMAPENTRY* m = FindFontIdEntry(map, r->displayName); m != nullptr && m->id != e.fontId) {
      e.fontId = m->id;
      ++changed;
    }
  }
  return changed;
}

int ReadWestFontBaselines(const std::string& iniPath, FontTABLE& table) {
  std::ifstream in(iniPath);
  if (!in) return 0;
  constexpr std::size_t kMaxLines = 100000;
  bool inSection = false;
  int set = 0;
  std::string line;
  for (std::size_t n = 0; n < kMaxLines && std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';') continue;
    if (line[start] == '[') {
      const std::size_t end = line.find(']', start);
      // Without a closing bracket the rest of the line is the section name.
      const std::string name = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
      inSection = strcasecmp(name.c_str(), "WestFont BaseLine") == 0;
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(start, eq - start);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    // Numbers the line leaves out keep the neutral 160.
    int v[4] = {160, 160, 160, 160};
    // "Name=90 150" reads two numbers and stores 100, 150, 160, 160 after clamping; a line with no
    // number is skipped.
    if (std::sscanf(line.c_str() + eq + 1, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) < 1) continue;
    for (WinFontRECORD& r : table.records) {
      // The name must match exactly, case included, and every record that bears it is set and
      // counted.
      if (key != r.displayName) continue;
      for (int k = 0; k < 4; ++k) r.classBaselines[k] = static_cast<BYTE>(std::clamp(v[k], 100, 200));
      ++set;
    }
  }
  return set;
}
