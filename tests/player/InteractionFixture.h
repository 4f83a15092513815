// A play view driven by injected input, with a program runner that stands
// in for the script engine: a response program's text is logged when it
// runs, and "page" ends it as a page change, "fail" with an error. The
// pages are built in memory from rectangles with responses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/backend/VirtualKeys.h"
#include "platform/user/Input.h"
#include "player/Effects.h"
#include "script/CodeBuffer.h"
#include "tests/player/PlayViewFixture.h"

namespace qztest {

class FakeRUNNER : public ProgramRUNNER {
 public:
  int Compile(PlayFRAME*, const char* text, int, CodeBUFFER** code, int* line) override {
    *line = 1;
    if (std::string(text) == "syntax") return 0x4005;
    *code = new CodeBUFFER;
    texts[*code] = text;
    return 0x4000;
  }
  int Run(PlayFRAME* view, CodeBUFFER* code, PlayPAGE*, FeedbackSCRIPT*, int* line) override {
    *line = 1;
    const std::string& text = texts[code];
    log.push_back(text);
    eventsSeen.push_back(view->m_bEventsEnabled);
    if (onRun) onRun(text);
    if (text == "page") return 0x4001;
    if (text == "fail") return 0x4005;
    return 0x4000;
  }
  int Evaluate(PlayFRAME*, CodeBUFFER* code, PlayPAGE*, int* result, int* line) override {
    *line = 1;
    *result = conditions.count(texts[code]) ? conditions[texts[code]] : 1;
    return 0x4000;
  }
  std::map<CodeBUFFER*, std::string> texts;
  std::vector<std::string> log;
  std::vector<int> eventsSeen;
  std::map<std::string, int> conditions;
  std::function<void(const std::string&)> onRun;
};

// A response whose program logs its name.
inline FeedbackSCRIPT* Program(const char* text) {
  auto* r = new FeedbackSCRIPT;
  r->ProgramText = text;
  return r;
}

inline LinkSCRIPT* LinkTo(const char* page) {
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = page;
  return link;
}

class InteractionFIXTURE : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    SetProgramRunner(&runner);
    FeedbackSCRIPT::s_pfnFreeCode = [](CodeBUFFER* code) { delete code; };
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    SetProgramRunner(nullptr);
  }
  ObjectSCRIPT* SettingsOf(ObjectNODE* o) { return o->GetObjectScript(); }
  PlayNODE* NodeOf(ObjectNODE* object) { return view->FindPlayNode(object, 0); }
  PageNODE* ShownPage() {
    PlayPAGE* layer = view->m_pLayers->GetHeadNode();
    return layer ? layer->m_pPage : nullptr;
  }

  // Input as the backend delivers it, then the view's messages.
  void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (view && m.hwnd == hwnd && view->PreTranslateMessage(&m)) continue;
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
  }
  void Mouse(BackendEvent::Kind kind, int x, int y, int button = 1) {
    BackendEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = kind == BackendEvent::Kind::MouseMove ? 0 : button;
    backend->Inject(e);
    Pump();
  }
  void MoveTo(int x, int y) { Mouse(BackendEvent::Kind::MouseMove, x, y); }
  void Click(int x, int y) {
    MoveTo(x, y);
    Mouse(BackendEvent::Kind::MouseDown, x, y);
    Mouse(BackendEvent::Kind::MouseUp, x, y);
  }
  void Key(unsigned vk, bool down) {
    BackendEvent e;
    e.kind = down ? BackendEvent::Kind::KeyDown : BackendEvent::Kind::KeyUp;
    e.vk = vk;
    backend->Inject(e);
    Pump();
  }
  void Press(unsigned vk) {
    Key(vk, true);
    Key(vk, false);
  }

  FakeRUNNER runner;
};

}  // namespace qztest
