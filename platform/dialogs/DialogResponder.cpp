/*
 * Answers dialog questions from a queue of scripted answers and keeps a log of the questions with
 * what each was told. Answer text is parsed line by line and joins the queue only when the whole
 * text is good; loading a file hands its content to the same parser. A question takes the first
 * waiting answer that fits it out of the queue, or else gets a default. Queue and log share one
 * static state, so answers must be queued before their question comes.
 */
#include "platform/dialogs/DialogResponder.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/backend/Backend.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/kernel/PathMap.h"

namespace {

struct ResponderState {
  std::deque<DialogAnswer> answers;
  std::vector<DialogQuestion> log;
};

ResponderState& State() {
  static ResponderState s;
  return s;
}

bool CodeFromWord(const std::string& w, int& code) {
  static const struct {
    const char* name;
    int code;
  } kWords[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},      {"no", IDNO},
                {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE}};
  for (const auto& k : kWords) {
    if (strcasecmp(w.c_str(), k.name) == 0) {
      code = k.code;
      return true;
    }
  }
  char* end = nullptr;
  long n = std::strtol(w.c_str(), &end, 10);
  // The empty check is needed because strtol on "" also stops at the ending NUL. Trailing
  // characters such as "12x" are refused, and the range keeps the cast to int lossless.
  if (!w.empty() && end && *end == '\0' && n >= -1000000 && n <= 1000000) {
    code = static_cast<int>(n);
    return true;
  }
  return false;
}

const char* CodeName(int code) {
  switch (code) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "a number";
  }
}

// The answer when none was given: the refusing button the box has.
int DefaultCode(const DialogQuestion& q) {
  if (q.kind != DialogKind::MessageBox) return IDCANCEL;
  // The mask drops icon and default-button bits: MB_YESNO with MB_ICONQUESTION is 0x24, masked to
  // 4, so the answer is IDNO.
  switch (q.type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
  }
}

std::string Trim(const std::string& s) {
  // The '\r' is trimmed too, since getline leaves it on lines that end in CR LF.
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

void DialogResponderPush(const DialogAnswer& answer) { State().answers.push_back(answer); }

void DialogResponderReset() {
  State().answers.clear();
  State().log.clear();
}

// Refers to the live log: the next question may move its entries and a reset drops them, so copy
// what must last.
const std::vector<DialogQuestion>& DialogResponderLog() { return State().log; }

bool DialogResponderParse(const std::string& text, std::string& error) {
  // A byte-order mark that an editor put before the first line is no part
  // of it.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  std::istringstream lines(text.rfind(kByteOrderMark, 0) == 0 ? text.substr(3) : text);
  std::string line;
  int number = 0;
  // Answers gather here first, so a bad line leaves the queue as it was.
  std::vector<DialogAnswer> parsed;
  while (std::getline(lines, line)) {
    ++number;
    std::size_t hash = line.find('#');
    // The '#' counts anywhere in the line, so a path or text cannot hold one.
    if (hash != std::string::npos) line.resize(hash);
    line = Trim(line);
    if (line.empty()) continue;
    std::size_t sp = line.find_first_of(" \t");
    std::string word = line.substr(0, sp);
    // A lone word has no rest; substr at npos would throw.
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    DialogAnswer a;
    if (strcasecmp(word.c_str(), "messagebox") == 0) {
      a.kind = DialogKind::MessageBox;
      if (!CodeFromWord(rest, a.code)) return fail("unknown answer \"" + rest + "\"");
    } else if (strcasecmp(word.c_str(), "open") == 0 || strcasecmp(word.c_str(), "save") == 0) {
      // Only "open" or "save" in any letter case gets here, so the first letter decides.
      a.kind = word[0] == 'o' || word[0] == 'O' ? DialogKind::OpenFile : DialogKind::SaveFile;
      a.code = rest.empty() ? IDCANCEL : IDOK;
      a.text = Utf8ToTitleBytes(rest);
    } else if (strcasecmp(word.c_str(), "folder") == 0) {
      a.kind = DialogKind::Folder;
      a.code = rest.empty() ? IDCANCEL : IDOK;
      a.text = Utf8ToTitleBytes(rest);
    } else if (strcasecmp(word.c_str(), "dialog") == 0) {
      a.kind = DialogKind::Dialog;
      std::istringstream words(rest);
      std::string id, code;
      words >> id >> code;
      if (id == "*") {
        // Since -1 stands for any dialog, a negative id in the text is refused below.
        a.dialogId = -1;
      } else if (!CodeFromWord(id, a.dialogId) || a.dialogId < 0) {
        return fail("dialog needs a template id or *");
      }
      if (!CodeFromWord(code, a.code)) return fail("dialog needs an answer");
      std::string tail;
      // Takes what follows the code, inner spaces kept; with nothing left, tail stays empty.
      std::getline(words, tail);
      a.text = Utf8ToTitleBytes(Trim(tail));
    } else {
      return fail("unknown question kind \"" + word + "\"");
    }
    parsed.push_back(a);
  }
  for (const DialogAnswer& a : parsed) DialogResponderPush(a);
  return true;
}

bool DialogResponderLoad(const std::string& path, std::string& error) {
  // A folder opens but reads as nothing: it is refused as a file that
  // cannot be read, not taken as no answers.
  std::error_code folderError;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, folderError)) {
    error = path + ": cannot read";
    return false;
  }
  std::stringstream text;
  // An empty file puts nothing in, yet str() still gives "", which parses as no answers.
  text << in.rdbuf();
  if (!DialogResponderParse(text.str(), error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

DialogAnswer DialogResponderAnswer(const DialogQuestion& question) {
  // An answer stands for a person's: it takes them a tenth of a second at
  // the least.
  qz::CountHostWork(100000);
  ResponderState& s = State();
  DialogQuestion q = question;
  DialogAnswer answer;
  answer.kind = q.kind;
  bool found = false;
  for (auto it = s.answers.begin(); it != s.answers.end(); ++it) {
    if (it->kind != q.kind) continue;
    // An answer for another template id is passed over but stays queued: with "dialog 100 ok" and
    // "dialog * cancel" waiting, dialog 200 takes the second.
    if (q.kind == DialogKind::Dialog && it->dialogId >= 0 && it->dialogId != q.dialogId) continue;
    answer = *it;
    // Erasing ends the iterator's validity, so the answer is copied before and the loop left
    // after.
    s.answers.erase(it);
    found = true;
    break;
  }
  if (!found) {
    answer.code = DefaultCode(q);
    const char* what = q.kind == DialogKind::MessageBox ? "message box"
                       : q.kind == DialogKind::OpenFile ? "open dialog"
                       : q.kind == DialogKind::SaveFile ? "save dialog"
                       : q.kind == DialogKind::Folder   ? "folder dialog"
                                                        : "dialog";
    std::string caption = TitleBytesToUtf8(q.caption);
    std::string text = TitleBytesToUtf8(q.text);
    if (q.kind == DialogKind::Dialog) {
      std::fprintf(stderr, "qzplayer: %s %d \"%s\" answered %s\n", what, q.dialogId, caption.c_str(),
                   CodeName(answer.code));
    } else {
      std::fprintf(stderr, "qzplayer: %s \"%s\": %s -> answered %s\n", what, caption.c_str(), text.c_str(),
                   CodeName(answer.code));
    }
  }
  // The log gets the copy with the outcome filled in; the caller's question is not changed.
  q.answered = found;
  q.code = answer.code;
  s.log.push_back(q);
  return answer;
}
