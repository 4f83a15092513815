// A stand-in for the script engine in player tests: programs are not run
// but counted by their text, and a condition's text is its answer ("0" or
// "1").
#pragma once

#include <map>
#include <string>

#include "player/Effects.h"
#include "script/CodeBuffer.h"

namespace qztest {

class CountingRUNNER : public ProgramRUNNER {
 public:
  int Compile(PlayFRAME*, const char* text, int, CodeBUFFER** code, int*) override {
    *code = new CodeBUFFER;
    texts[*code] = text ? text : "";
    return kScriptGoesOn;
  }
  int Run(PlayFRAME*, CodeBUFFER* code, PlayPAGE*, FeedbackSCRIPT*, int*) override {
    ++runs[texts[code]];
    return kScriptGoesOn;
  }
  int Evaluate(PlayFRAME*, CodeBUFFER* code, PlayPAGE*, int* result, int*) override {
    *result = texts[code] == "1" ? 1 : 0;
    return kScriptGoesOn;
  }
  std::map<CodeBUFFER*, std::string> texts;
  std::map<std::string, int> runs;
};

}  // namespace qztest
