/*
 * Reads the line-based text of a dialog resource into a DialogTemplate and derives a dialog's
 * pixel size and caption from it. ParseDialogTemplate cuts the data into lines and gives each to a
 * LineReader, whose position moves forward as words, numbers and quoted texts are taken. The first
 * bad line ends the parse. ReadDialogFrame finds the resource, runs the same parser and converts
 * the size.
 */
#include "platform/lexica/DialogTemplate.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel/ResourceLibrary.h"

namespace {

const char* const kKinds[] = {"LTEXT", "CTEXT", "RTEXT", "PUSHBUTTON", "DEFPUSHBUTTON",
                              "EDITTEXT", "PASSWORDTEXT", "GROUPBOX", "CHECKBOX", "ICON"};

// Keeps a reference, so the line must outlive the reader. The readers skip leading blanks and
// leave pos just behind what they took.
struct LineReader {
  const std::string& line;
  size_t pos = 0;

  void SkipBlanks() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  }
  // A quote also ends a word, so CAPTION"text" reads like CAPTION "text". Fails at the end of the
  // line or when a quote comes next.
  bool Word(std::string& out) {
    SkipBlanks();
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '"') ++pos;
    out = line.substr(start, pos - start);
    return !out.empty();
  }
  bool Number(int& out) {
    std::string w;
    if (!Word(w)) return false;
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    // The whole word must be a number, so "12a" fails. The 16-bit range also keeps the products in
    // the unit conversions far from overflowing an int.
    if (*end != '\0' || v < -32768 || v > 32767) return false;
    out = static_cast<int>(v);
    return true;
  }
  bool Quoted(std::string& out) {
    SkipBlanks();
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
      char c = line[pos++];
      if (c == '"') return true;
      if (c == '\\' && pos < line.size()) {
        char n = line[pos++];
        // Apart from n, an escaped character stands for itself, which covers \" and \\. An escaped
        // quote thus does not end the text.
        out.push_back(n == 'n' ? '\n' : n);
      } else {
        out.push_back(c);
      }
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos >= line.size();
  }
};

bool Fail(std::string* error, size_t lineNo, const char* why) {
  if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
  return false;
}

}  // namespace

namespace qz {

// out is cleared first and filled as lines are read, so after a failure it may hold part of the
// dialog.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string* error) {
  out = DialogTemplate{};
  if (!data && size) return Fail(error, 0, "no data");
  const char* p = static_cast<const char*>(data);
  size_t lineNo = 0;
  bool haveDialog = false;
  size_t i = 0;
  while (i < size) {
    size_t end = i;
    while (end < size && p[end] != '\n') ++end;
    std::string line(p + i, end - i);
    // Steps over the newline. A last line without one leaves i at size + 1, which ends the loop as
    // well.
    i = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LineReader r{line};
    // AtEnd has already skipped the blanks, so r.pos is at the first visible character and an
    // indented ';' line is a comment too.
    if (r.AtEnd() || line[r.pos] == ';') continue;
    std::string keyword;
    if (!r.Word(keyword)) return Fail(error, lineNo, "statement expected");
    if (!haveDialog && keyword != "DIALOG") return Fail(error, lineNo, "DIALOG must come first");
    if (keyword == "DIALOG") {
      if (haveDialog) return Fail(error, lineNo, "second DIALOG");
      if (!r.Number(out.x) || !r.Number(out.y) || !r.Number(out.cx) || !r.Number(out.cy))
        return Fail(error, lineNo, "DIALOG x y cx cy");
      haveDialog = true;
    } else if (keyword == "CAPTION") {
      if (!r.Quoted(out.caption)) return Fail(error, lineNo, "CAPTION \"text\"");
    } else if (keyword == "FONT") {
      if (!r.Number(out.fontSize) || !r.Quoted(out.fontName)) return Fail(error, lineNo, "FONT size \"face\"");
    } else if (keyword == "CONTROL") {
      if (out.items.size() >= kMaxDialogItems) return Fail(error, lineNo, "too many controls");
      DialogItemTemplate item;
      if (!r.Word(item.kind)) return Fail(error, lineNo, "control kind expected");
      bool known = false;
      for (const char* k : kKinds) known = known || item.kind == k;
      if (!known) return Fail(error, lineNo, "unknown control kind");
      if (!r.Number(item.id) || !r.Number(item.x) || !r.Number(item.y) || !r.Number(item.cx) ||
          !r.Number(item.cy) || !r.Quoted(item.text))
        return Fail(error, lineNo, "CONTROL kind id x y cx cy \"text\"");
      out.items.push_back(std::move(item));
    } else {
      return Fail(error, lineNo, "unknown statement");
    }
    // Statements take a fixed number of fields; anything left over rejects the description.
    if (!r.AtEnd()) return Fail(error, lineNo, "unexpected text at the end of the line");
  }
  if (!haveDialog) return Fail(error, lineNo, "no DIALOG statement");
  return true;
}

// Multiplying before dividing keeps the fraction until the end: 5 units give 30 / 4 = 7 pixels.
int DialogUnitsToPixelsX(int x) { return x * 6 / 4; }
int DialogUnitsToPixelsY(int y) { return y * 13 / 8; }

bool ReadDialogFrame(HINSTANCE resources, LPCSTR templateName, SIZE& size, CString& caption) {
  HRSRC r = FindResourceA(resources, templateName, RT_DIALOG);
  if (!r) return false;
  DialogTemplate t;
  // The text has no terminator, so its size goes along with it. The whole description must parse,
  // so a bad CONTROL line fails the frame too; size and caption are then left untouched.
  if (!ParseDialogTemplate(LockResource(LoadResource(resources, r)), SizeofResource(resources, r), t, nullptr))
    return false;
  size.cx = DialogUnitsToPixelsX(t.cx);
  size.cy = DialogUnitsToPixelsY(t.cy);
  caption = CString(t.caption.c_str());
  return true;
}

}  // namespace qz
