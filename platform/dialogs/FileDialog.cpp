/*
 * Runs the open and save dialogs through one shared routine, which asks GTK when it can be used
 * and the dialog responder otherwise. The chosen path, or several paths of one folder, is then
 * written into the caller's record with its offsets. Each run first clears a shared error code,
 * which is set again only when the caller's buffer is too small, so a caller must read it before
 * the next dialog.
 */
#include "platform/dialogs/FileDialog.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/GtkDialogs.h"
#include "platform/kernel/PathMap.h"
#include "platform/user/MessageCodes.h"

namespace {

DWORD g_lastError = 0;

// Each step skips a text and its NUL: "Text\0*.txt\0\0" gives the one pair ("Text", "*.txt"). A
// null filter gives no pairs.
std::vector<std::pair<std::string, std::string>> SplitFilter(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  // Pairs of NUL-ended texts; an empty text ends the list.
  for (LPCSTR p = filter; *p;) {
    std::string name = p;
    p += name.size() + 1;
    // A description without patterns ends the list and is dropped.
    if (!*p) break;
    std::string patterns = p;
    p += patterns.size() + 1;
    out.emplace_back(name, patterns);
  }
  return out;
}

std::string FilterText(LPCSTR filter) {
  std::string s;
  for (const auto& [name, patterns] : SplitFilter(filter)) {
    if (!s.empty()) s += "|";
    s += name + "|" + patterns;
  }
  return s;
}

// Stores the chosen path (title encoding) in the caller's record.
BOOL Deliver(LPOPENFILENAMEA ofn, std::string path) {
  // A dot counts as an extension only after the last slash: "C:\a.b\demo" with default "txt"
  // becomes "C:\a.b\demo.txt".
  if (ofn->lpstrDefExt && *ofn->lpstrDefExt) {
    std::size_t slash = path.find_last_of("/\\");
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
      path += ".";
      path += ofn->lpstrDefExt;
    }
  }
  // The buffer must hold the path and its NUL, so a size equal to the path's length is already too
  // small.
  if (!ofn->lpstrFile || ofn->nMaxFile <= path.size()) {
    g_lastError = FNERR_BUFFERTOOSMALL;
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      // The first two bytes tell the size needed.
      std::size_t need = path.size() + 1;
      // Low byte first: a need of 300 (0x12C) is stored as 0x2C, 0x01.
      ofn->lpstrFile[0] = static_cast<char>(need & 0xFF);
      ofn->lpstrFile[1] = static_cast<char>((need >> 8) & 0xFF);
    }
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  // A second NUL ends the list of a multiple selection of one file.
  if (ofn->nMaxFile > path.size() + 1) ofn->lpstrFile[path.size() + 1] = '\0';
  // Searched again because the extension may have been added above. For "C:\titles\demo.qzr" the
  // name offset is 10 and the extension offset 15; without an extension the latter points at the
  // ending NUL.
  std::size_t slash = path.find_last_of("/\\");
  std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find_last_of('.');
  ofn->nFileOffset = static_cast<WORD>(nameAt);
  ofn->nFileExtension =
      static_cast<WORD>(dot == std::string::npos || dot < nameAt ? path.size() : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    std::string name = path.substr(nameAt);
    // A long name is cut to leave room for the NUL: "demo.qzr" in 8 bytes becomes "demo.qz".
    std::size_t n = std::min<std::size_t>(name.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, name.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  return TRUE;
}

// Several files of one folder: the folder, then each name, NUL-ended, and
// a final NUL.
BOOL DeliverMany(LPOPENFILENAMEA ofn, const std::vector<std::string>& paths) {
  // The list must not be empty; both callers pass at least two paths. The folder comes from the
  // first path alone.
  const std::string& first = paths.front();
  std::size_t slash = first.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : first.substr(0, slash);
  std::string block = folder;
  block += '\0';
  for (const std::string& p : paths) {
    std::size_t cut = p.find_last_of("/\\");
    block += p.substr(cut == std::string::npos ? 0 : cut + 1);
    block += '\0';
  }
  block += '\0';
  // The block's size already counts its NULs, so an equal size fits. "C:\t\a.txt" and "C:\t\b.txt"
  // need 4+1+5+1+5+1+1 = 18 bytes, with the first name at offset 5.
  if (!ofn->lpstrFile || ofn->nMaxFile < block.size()) {
    g_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, block.data(), block.size());
  ofn->nFileOffset = static_cast<WORD>(folder.size() + 1);
  ofn->nFileExtension = 0;
  return TRUE;
}

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
  const bool multiple = !save && (ofn ? (ofn->Flags & OFN_ALLOWMULTISELECT) != 0 : false);
  // Cleared before any return, so a cancel or a null record reads as 0.
  g_lastError = 0;
  if (!ofn) return FALSE;
  if (DialogsUseGtk()) {
    std::string initial = ofn->lpstrFile ? TitleBytesToUtf8(ofn->lpstrFile) : "";
    std::string title = ofn->lpstrTitle ? TitleBytesToUtf8(ofn->lpstrTitle) : (save ? "Save As" : "Open");
    std::vector<std::pair<std::string, std::string>> filters;
    for (auto& [name, patterns] : SplitFilter(ofn->lpstrFilter)) {
      filters.emplace_back(TitleBytesToUtf8(name), TitleBytesToUtf8(patterns));
    }
    std::string path;
    std::vector<std::string> many;
    if (!GtkFileDialog(save, title, initial, filters, static_cast<int>(ofn->nFilterIndex),
                       (ofn->Flags & OFN_OVERWRITEPROMPT) != 0, path, multiple ? &many : nullptr)) {
      return FALSE;
    }
    // The dialog answers host paths; the program takes Windows paths.
    if (many.size() > 1) {
      for (std::string& p : many) p = qz::PathMapToWindows(p);
      return DeliverMany(ofn, many);
    }
    return Deliver(ofn, qz::PathMapToWindows(path));
  }
  DialogsSayNotShown(save ? "save dialog" : "open dialog");
  DialogQuestion q;
  q.kind = save ? DialogKind::SaveFile : DialogKind::OpenFile;
  q.text = FilterText(ofn->lpstrFilter);
  q.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  DialogAnswer a = DialogResponderAnswer(q);
  // An OK without a path counts as a cancel.
  if (a.code != IDOK || a.text.empty()) return FALSE;
  if (multiple && a.text.find('|') != std::string::npos) {
    std::vector<std::string> many;
    // The last piece has no bar after it and ends the loop: "a|b" gives "a", then "b" from
    // position 2.
    for (std::size_t start = 0;;) {
      std::size_t bar = a.text.find('|', start);
      many.push_back(a.text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return DeliverMany(ofn, many);
  }
  // The responder's text is already in the title encoding, so it is delivered without path
  // mapping.
  return Deliver(ofn, a.text);
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return Run(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return Run(ofn, true); }
DWORD CommDlgExtendedError() { return g_lastError; }
