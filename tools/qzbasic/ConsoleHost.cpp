/*
 * Runs script text output and line input over two C streams that it uses but never closes,
 * registering itself in the shared run state as the window that owns the script's files.
 */
#include "tools/qzbasic/ConsoleHost.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "script/CodeBuffer.h"
#include "script/builtins/BuiltinTable.h"
#include "script/builtins/RunState.h"
#include "script/builtins/ScriptFiles.h"

ConsoleHOST::ConsoleHOST(std::FILE* in, std::FILE* out) : TableHOST(0), m_in(in), m_out(out) {
  TheScriptRunState().window = Window();
}

ConsoleHOST::~ConsoleHOST() {
  CloseScriptFiles(Window(), 1);
  // Another host may have registered since, so only this object's own token is cleared.
  if (TheScriptRunState().window == Window()) TheScriptRunState().window = nullptr;
}

void ConsoleHOST::Print(const char* text, int newLine) {
  std::fputs(text, m_out);
  if (newLine) std::fputc('\n', m_out);
  std::fflush(m_out);
}

// One line of input per item; the end of the input cancels the statement.
int ConsoleHOST::Input(char** prompts, char** defaults, char** results, int count) {
  (void)defaults;
  for (int i = 0; i < count; ++i) {
    if (prompts[i]) {
      std::fputs(prompts[i], m_out);
      std::fflush(m_out);
    }
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(m_in)) != EOF) {
      any = true;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    // An empty line still sets any through its newline, so it yields "" rather than cancelling; an
    // unterminated last line counts too.
    if (!any) {
      // Frees the answers already stored, so a cancelled call hands back no allocations.
      for (int k = 0; k < i; ++k) {
        std::free(results[k]);
        results[k] = nullptr;
      }
      TheScriptRunState().inputFlag = 0;
      return 0;
    }
    // Input "abc\r\n" is stored as "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    results[i] = ScriptStrDup(line.c_str());
  }
  TheScriptRunState().inputFlag = 1;
  return 1;
}
