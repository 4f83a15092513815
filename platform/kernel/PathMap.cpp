#include "platform/kernel/PathMap.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/afx/CodePage.h"

namespace {

std::mutex g_driveMutex;
bool g_drivesReady = false;
std::map<char, std::string> g_drives;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string StripTrailingSlashes(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void LoadDefaultsLocked() {
  g_drives.clear();
  g_drives['C'] = std::string(1, '/');
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string name = "QZ_DRIVE_";
    name.push_back(l);
    const char* v = std::getenv(name.c_str());
    if (v && *v == '/') g_drives[l] = StripTrailingSlashes(v);
  }
  g_drivesReady = true;
}

std::map<char, std::string> DrivesSnapshot() {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  if (!g_drivesReady) LoadDefaultsLocked();
  return g_drives;
}

std::string HostCwd() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return "/";
  return buf.data();
}

std::vector<std::string> SplitComponents(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The drive letter of the current directory, 0 when no drive holds it.
char CurrentDrive(const std::map<char, std::string>& drives, const std::string& cwd) {
  char best = 0;
  size_t bestLen = 0;
  for (const auto& [letter, root] : drives) {
    bool under = root == "/" || cwd == root || (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                                                cwd[root.size()] == '/');
    if (under && (best == 0 || root.size() > bestLen)) {
      best = letter;
      bestLen = root.size();
    }
  }
  return best;
}

bool StatPath(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Finds the entry of dir whose name equals want ignoring ASCII case.
bool FindEntryNoCase(const std::string& dir, const std::string& want, std::string& found) {
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (qz::NamesEqualNoCase(n, want)) matches.push_back(n);
  }
  closedir(d);
  if (matches.empty()) return false;
  std::sort(matches.begin(), matches.end());
  found = matches.front();
  return true;
}

qz::ResolvedPath ResolveUtf8(const std::string& path) {
  auto drives = DrivesSnapshot();
  std::string cwd = HostCwd();
  std::string root;
  std::vector<std::string> base;  // components below root that the path starts from
  std::string rest = path;

  auto rootOf = [&](char letter) -> std::string {
    auto it = drives.find(letter);
    return it == drives.end() ? std::string() : it->second;
  };
  auto cwdBelow = [&](const std::string& r) {
    if (r == "/") return SplitComponents(cwd);
    return SplitComponents(cwd.substr(std::min(cwd.size(), r.size())));
  };

  if (rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char letter = Upper(rest[0]);
    rest = rest.substr(2);
    root = rootOf(letter);
    if (root.empty()) {
      // An unmapped drive resolves to nothing that exists.
      root = "/nonexistent-drive-";
      root.push_back(letter);
    } else if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
      if (CurrentDrive(drives, cwd) == letter) base = cwdBelow(root);
    }
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    char cur = CurrentDrive(drives, cwd);
    root = cur ? rootOf(cur) : std::string(1, '/');
  } else {
    root.assign(1, '/');
    base = SplitComponents(cwd);
  }

  std::vector<std::string> comps = base;
  for (const auto& c : SplitComponents(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }

  qz::ResolvedPath r;
  std::string cur = root;
  bool found = true;
  struct stat st {};
  bool curIsDir = StatPath(cur, st) && S_ISDIR(st.st_mode);
  if (!curIsDir) found = false;
  for (size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    if (last) r.parentExists = found && curIsDir;
    if (found && curIsDir) {
      std::string exact = JoinHost(cur, comps[i]);
      std::string match;
      if (StatPath(exact, st)) {
        cur = exact;
      } else if (FindEntryNoCase(cur, comps[i], match)) {
        cur = JoinHost(cur, match);
        if (!StatPath(cur, st)) found = false;
      } else {
        cur = exact;
        found = false;
      }
      if (found) curIsDir = S_ISDIR(st.st_mode);
    } else {
      cur = JoinHost(cur, comps[i]);
      found = false;
    }
  }
  if (comps.empty()) r.parentExists = found;
  r.host = cur;
  r.exists = found;
  r.isDirectory = found && curIsDir;
  return r;
}

}  // namespace

namespace qz {

bool NamesEqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

ResolvedPath ResolveWindowsPath(LPCSTR winPath) {
  std::string raw = winPath ? winPath : "";
  std::string decoded = AnsiToUtf8(raw);
  ResolvedPath r = ResolveUtf8(decoded);
  if (!r.exists && decoded != raw && IsValidUtf8(raw)) {
    ResolvedPath alt = ResolveUtf8(raw);
    if (alt.exists || (alt.parentExists && !r.parentExists)) return alt;
  }
  return r;
}

std::string PathMapToHost(LPCSTR winPath) { return ResolveWindowsPath(winPath).host; }

std::string PathMapToWindows(const std::string& hostPath) {
  std::string abs = hostPath;
  if (abs.empty() || abs[0] != '/') abs = JoinHost(HostCwd(), abs);
  std::vector<std::string> comps;
  for (const auto& c : SplitComponents(abs)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }
  std::string norm = "/";
  for (size_t i = 0; i < comps.size(); ++i) norm += (i ? "/" : "") + comps[i];

  auto drives = DrivesSnapshot();
  char letter = CurrentDrive(drives, norm);
  std::string rest = norm;
  if (letter) {
    const std::string& root = drives[letter];
    rest = root == "/" ? norm : norm.substr(root.size());
  } else {
    letter = 'C';
  }
  std::string out(1, letter);
  out += ":";
  for (const auto& c : SplitComponents(rest)) out += "\\" + c;
  if (out.size() == 2) out += "\\";
  return Utf8ToAnsi(out);
}

void PathMapSetDrive(char letter, const std::string& hostRoot) {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  if (!g_drivesReady) LoadDefaultsLocked();
  letter = Upper(letter);
  if (hostRoot.empty()) {
    g_drives.erase(letter);
  } else {
    g_drives[letter] = StripTrailingSlashes(hostRoot);
  }
}

std::string PathMapGetDrive(char letter) {
  auto drives = DrivesSnapshot();
  auto it = drives.find(Upper(letter));
  return it == drives.end() ? std::string() : it->second;
}

void PathMapReset() {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  LoadDefaultsLocked();
}

}  // namespace qz
